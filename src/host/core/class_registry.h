#pragma once
// COM class lookups over the registry (registry.h), HKEY_CLASSES_ROOT as Windows lays it out:
// "<ProgID>\CLSID", "CLSID\{clsid}\ProgID", "CLSID\{clsid}\InprocServer32".

#include <string>
#include <string_view>

#include "host/com/bstr.h"
#include "host/com/types.h"

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hexadecimal.
std::string StringFromGUID(REFGUID guid);
std::u16string WideStringFromGUID(REFGUID guid);
// Reads the braced form (either case); false for anything else.
bool GUIDFromString(std::string_view text, GUID* guid);
bool GUIDFromString(std::u16string_view text, GUID* guid);

// The class registered under a ProgID: CO_E_CLASSSTRING when the ProgID is not registered or
// its CLSID value is malformed, E_POINTER, E_FAIL when the registry cannot be read.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// The ProgID registered for a class (a new BSTR): REGDB_E_CLASSNOTREG when there is none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, BSTR* progId);
// The module file registered under InprocServer32: REGDB_E_CLASSNOTREG when there is none.
HRESULT GetInprocServerPath(REFCLSID clsid, std::string* modulePath);
