#pragma once
// The host's time object classes, for the other time files and for hosts that make them
// directly; everyone else creates them through ZoCreateInstance.

#include <optional>

#include "host/time/interfaces.h"

// A new time object holding date (which must be valid), or null when memory is exhausted.
ComPtr<ITime> MakeTime(DATE date);
// A new extent over two optional dates, or null when memory is exhausted.
ComPtr<ITimeExtent> MakeTimeExtent(std::optional<DATE> start, std::optional<DATE> end);

HRESULT CreateTime(REFIID riid, void** object);
HRESULT CreateTimeInstant(REFIID riid, void** object);
HRESULT CreateTimeExtent(REFIID riid, void** object);
HRESULT CreateTimeReference(REFIID riid, void** object);
HRESULT CreateServiceTime(REFIID riid, void** object);
