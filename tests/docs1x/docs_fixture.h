#pragma once
// The service of the 1.0.0 and 1.1.x document tests (whose catalog fills in the "Name" and
// "Title" defaults) and the calls that answer its capabilities and description requests.

#include <filesystem>
#include <string>
#include <vector>

#include "host/com/com.h"
#include "support/docs_service.h"

namespace docs1x {

using wcstest::RasterSpec;

// The five coverages of the description tests: geographic, projected with no-data, multi-band,
// paletted, and Float32 with no-data and statistics.
std::vector<RasterSpec> FiveCoverages();

using wcstest::Config;

// A configuration with every service value set, markup characters included.
Config FullConfig();

struct Answer {
    HRESULT hr = E_FAIL;
    std::string bytes;
};

class DocsService : public wcstest::DocsService {
  public:
    DocsService(const std::vector<RasterSpec>& rasters, const Config& config);

    // The operations for the version text given, as the dispatchers call them.
    Answer Capabilities10(const std::u16string& sections);
    Answer Capabilities11(const std::u16string& version, const std::u16string& sections);
    Answer Capabilities11Xml(const std::u16string& version, const std::string& document);
    Answer Describe10(const std::u16string& coverage);
    Answer Describe10Xml(const std::string& document);
    Answer Describe11(const std::u16string& version, const std::u16string& identifiers);
    Answer Describe11Xml(const std::u16string& version, const std::string& document);
};

// The whole text of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace docs1x
