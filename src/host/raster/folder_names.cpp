#include "host/raster/folder_names.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Folded(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

FolderNames::FolderNames(const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        std::error_code statError;
        const bool regular = it->is_regular_file(statError);
        m_names.push_back({Folded(name), std::move(name), regular});
    }
    std::sort(m_names.begin(), m_names.end(), [](const Name& a, const Name& b) { return a.folded < b.folded; });
}

bool FolderNames::HasFile(const std::string& fileName) const {
    const std::string folded = Folded(fileName);
    auto first = std::lower_bound(m_names.begin(), m_names.end(), folded,
                                  [](const Name& name, const std::string& key) { return name.folded < key; });
    for (auto it = first; it != m_names.end() && it->folded == folded; ++it)
        if (it->listed == fileName && it->regularFile) return true;
    return false;
}

CPLStringList FolderNames::SiblingsOf(const std::string& fileName) const {
    CPLStringList siblings;
    siblings.AddString(fileName.c_str());
    const std::size_t dot = fileName.rfind('.');
    const std::string stem = Folded(dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot));
    auto it = std::lower_bound(m_names.begin(), m_names.end(), stem,
                               [](const Name& name, const std::string& key) { return name.folded < key; });
    for (; it != m_names.end() && it->folded.compare(0, stem.size(), stem) == 0; ++it)
        if (it->listed != fileName) siblings.AddString(it->listed.c_str());
    return siblings;
}
