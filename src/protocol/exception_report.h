#pragma once
// The exception reports of the three protocol generations. Each writes the whole document from
// the problems of the request and returns true, or returns false and writes nothing
// when there are none.

#include "server/problems.h"

class ResponseWriter;

// OGC service exception report 1.2.0 (WCS 1.0.0).
bool WriteExceptionReport10(const Problems& problems, ResponseWriter& out);
// OWS 1.1 exception report (WCS 1.1.x).
bool WriteExceptionReport11(const Problems& problems, ResponseWriter& out);
// OWS 2.0 exception report (WCS 2.0.1).
bool WriteExceptionReport201(const Problems& problems, ResponseWriter& out);
