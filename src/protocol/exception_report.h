#pragma once
// The exception reports of the three protocol generations. Each writes the whole document from
// the parallel code and locator lists and returns true, or returns false and writes nothing
// when the locator list is empty (or missing).

#include "host/core/interfaces.h"

class ResponseWriter;

// OGC service exception report 1.2.0 (WCS 1.0.0).
bool WriteExceptionReport10(IStringList* codes, IStringList* locators, ResponseWriter& out);
// OWS 1.1 exception report (WCS 1.1.x).
bool WriteExceptionReport11(IStringList* codes, IStringList* locators, ResponseWriter& out);
// OWS 2.0 exception report (WCS 2.0.1).
bool WriteExceptionReport201(IStringList* codes, IStringList* locators, ResponseWriter& out);
