#pragma once
// The protocol versions the service answers in, and the negotiation of the version of a request.

#include <string>
#include <string_view>

inline constexpr std::u16string_view kVersion100 = u"1.0.0";
inline constexpr std::u16string_view kVersion110 = u"1.1.0";
inline constexpr std::u16string_view kVersion111 = u"1.1.1";
inline constexpr std::u16string_view kVersion112 = u"1.1.2";
inline constexpr std::u16string_view kVersion201 = u"2.0.1";

// One of the five served versions (letter case ignored).
bool IsServedVersion(std::u16string_view version);
// "1.1.0", "1.1.1" or "1.1.2" (letter case ignored).
bool IsVersion11(std::u16string_view version);

// The three exception-report generations.
enum class ReportGeneration { Wcs100, Wcs11, Wcs201 };
// The generation of a version text: 1.0.0, any 1.1 value, and 2.0.1 for everything else.
ReportGeneration ReportGenerationOf(std::u16string_view version);

// True when every "."-separated part begins with a decimal integer (optional sign, digits);
// true for an empty text.
bool IsNumericVersion(std::u16string_view version);

// Settles the version of a GetCapabilities request (other requests keep theirs). A version that
// does not begin with "1.1" maps to 1.0.0 below 1.1.0 and to 2.0.1 above; otherwise the
// AcceptVersions list decides (its greatest 1.0/1.1/2.0 entry, "0.0.0" when none qualifies), or,
// when it is empty, the configured default version (1.1.2 when none is configured).
void NegotiateVersion(std::u16string_view request, std::u16string& version,
                      std::u16string_view acceptVersions, std::u16string_view defaultVersion);
