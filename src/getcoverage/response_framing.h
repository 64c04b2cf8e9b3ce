#pragma once
// The MIME framing of the 1.1.x and 2.0.1 GetCoverage answers, as byte texts. The boundary is
// "wcs"; lines end with a line feed only.

#include <string>
#include <string_view>

constexpr std::string_view kMultipartClose = "\n--wcs--\n";

// 1.1.x: the head of the XML part that carries the Coverages manifest.
std::string ManifestPartHead11();
// 1.1.x: the head of the coverage part, after the manifest; the image bytes follow it.
std::string CoveragePartHead11(std::string_view extension, std::string_view mimeType);
// 1.1.x: the manifest's reference to the coverage part, "cid:coverage/wcs.<extension>".
std::string CoverageReference11(std::string_view extension);

struct GmlFraming201 {
    bool inlineData = false;  // BIP and JPEG: one GML document, no MIME parts
    bool eoProfile = false;   // root wcseo:RectifiedDataset instead of gmlcov:RectifiedGridCoverage
};

// The part head (multipart only), XML declaration and root start tag with gml:id.
std::string GmlPartStart201(const GmlFraming201& framing, std::string_view gmlId);
// After the body: the root end tag and the image part head (multipart), or the start of the
// inline tuple list.
std::string DataPartStart201(const GmlFraming201& framing, std::string_view contentId,
                             std::string_view mimeType);
// After the data: the closing boundary (multipart), or the end of the tuple list and the root.
std::string GmlPartEnd201(const GmlFraming201& framing);
