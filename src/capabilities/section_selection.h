#pragma once
// The section names of the 1.1.x and 2.0.1 capabilities requests: their check, their choice and
// their collection from an XML request.

#include <string>
#include <string_view>

class ResponseWriter;
class WCSBaseServer;
struct IXmlReader;

enum class SectionsKind { Wcs11, Wcs201 };

// Every ","-separated name must be one of the version's section names (letter case ignored;
// empty names are skipped). At the first other name writes the version's exception report
// (InvalidParameterValue, locator SECTIONS) and returns true.
bool ValidateSections(WCSBaseServer& server, std::u16string_view sections, SectionsKind kind,
                      ResponseWriter& out);

// The 1.1.x choice: every section for an empty text or "All" (any letter case), otherwise the
// sections whose name the text contains (letter case respected).
bool SectionSelected11(std::u16string_view sections, std::u16string_view name);

// The texts of every "Section" element (any letter case) that follows the element named exactly
// "Sections" in document order, joined with ","; empty when there is no "Sections" element.
std::u16string CollectXmlSections(IXmlReader* reader);
