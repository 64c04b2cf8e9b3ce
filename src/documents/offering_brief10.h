#pragma once
// The elements a WCS 1.0.0 coverage offering shares with its capabilities brief, and the
// metadata link of the 1.0.0 documents.

#include <string_view>

#include "host/com/com.h"

class WCSBaseServer;
class XmlWriter;
struct CoverageBox;

// "<metadataLink about=".." metadataType="other"/>" when ProviderWebsite is set.
void WriteMetadataLink10(WCSBaseServer& server, XmlWriter& xml);

// The metadata link, the description (when not empty), the coverage's identifier as name, the
// label and the longitude/latitude envelope.
void WriteOfferingBriefElements(WCSBaseServer& server, LONG coverage, std::u16string_view label,
                                std::u16string_view description, const CoverageBox& lonLat,
                                XmlWriter& xml);
