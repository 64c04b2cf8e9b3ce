#pragma once
// The descriptions of a multidimensional image service: its variables become the range fields
// and its dimensions extra axes of the one coverage.

#include <string>
#include <string_view>

#include "host/com/com.h"

class ResponseWriter;
class WCSImageServer;

HRESULT DescribeMultidimensional11(WCSImageServer& server, LONG coverage, ResponseWriter& out);
HRESULT DescribeMultidimensional201(WCSImageServer& server, LONG coverage, ResponseWriter& out);
