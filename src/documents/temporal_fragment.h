#pragma once
// The time texts of the documents: the service's time extent as the 1.x temporal domain, as a
// GML time period or time instant, and the begin and end positions of a GML period.
//
// Only image services carry time; for every other service the fragments are empty and the
// documents leave their temporal parts out.

#include <optional>
#include <string>
#include <string_view>

#include "host/com/com.h"

class WCSBaseServer;
struct ITime;

enum class TemporalKind {
    Domain = 0,   // TemporalDomain / TimePeriod with the TimeResolution of 1.0.0 and 1.1.x
    Period = 1,   // gml:TimePeriod with id "tp_" + suffix
    Instant = 2,  // gml:TimeInstant with id "ti_" + suffix, at the end of the extent
};

// The pattern of every date text.
inline constexpr std::u16string_view kDateTextPattern = u"yyyy-MM-ddTHH:mm:ssZ";

// The service time extent ready for the fragments.
struct ServiceTimeTexts {
    std::string start;     // date text, UTF-8
    std::string end;       // date text, UTF-8
    std::string duration;  // ISO 8601 step; empty when the service has none
};

// The date text of a time object, or of an OLE date through a new host time object; empty when
// it cannot be formatted.
std::string DateText(ITime* time);
std::string DateText(DATE date);

// The time description of the image service behind serverObject; nothing when serverObject is
// not an image service or the service has no time, no extent or an open end.
std::optional<ServiceTimeTexts> ReadServiceTime(IUnknown* serverObject);

// The fragment for the version text of a request (element names lower-cased for "1.0.0", and
// the positions also for "2.0.1"). Every line ends with a line feed.
std::string BuildTemporalFragment(const ServiceTimeTexts& time, TemporalKind kind,
                                  std::u16string_view idSuffix, std::u16string_view version);

// The fragment of the service being asked, in the request's version; empty without time.
std::string TemporalFragment(const WCSBaseServer& server, TemporalKind kind,
                             std::u16string_view idSuffix);

// The two position lines of a GML 3.2 period (8 blanks of indentation each).
std::string TimePositions(DATE begin, DATE end);
