#pragma once
// The namespace declarations and schema location that open the root element of every response
// document except the exception reports.

#include <string>
#include <string_view>

class ResponseWriter;
class WCSBaseServer;

enum class DocumentKind { DescribeCoverage, Capabilities, Coverages, EOCoverageSetDescription };

// The declaration block for a version text (2.0.1, 1.1.0, 1.1.1, 1.1.2, letter case ignored;
// anything else reads as 1.0.0) and a kind: one " xmlns..." line per namespace, then
// " xsi:schemaLocation="..."" without a line end. The EO switch adds the Earth-observation
// namespaces of the 2.0.1 capabilities and descriptions. Pairs that no document uses (1.0.0
// Coverages, EO coverage sets before 2.0.1) give an empty text.
std::u16string BuildNamespacePrologue(std::u16string_view version, bool supportEOProfile, DocumentKind kind);

// The same for the request being answered: the service's negotiated version and EO switch.
std::u16string BuildNamespacePrologue(const WCSBaseServer& server, DocumentKind kind);

// "<name", the prologue's declaration lines and end, as the root element of a document starts
// (nothing when the prologue is empty).
void WriteRootStart(ResponseWriter& out, std::string_view name, const std::u16string& prologue,
                    std::string_view end);

// " version="text"" for a root element; text is written as it stands.
std::string VersionAttribute(std::string_view text);

// The whole 1.1.x coverages manifest of a stored result; reference is its URL or a "cid:"
// content identifier of a multipart part (then without the coverage role).
void WriteCoveragesManifest(const WCSBaseServer& server, ResponseWriter& out, std::u16string_view reference);
void WriteCoveragesManifest(std::u16string_view version, ResponseWriter& out, std::u16string_view reference);
