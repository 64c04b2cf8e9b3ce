#include "host/core/zo_locale.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <vector>

#include "host/com/utf.h"

namespace zo {
namespace {
std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[++i];
            out.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next);
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

const char* FirstSetVariable(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != 0) return value;
    }
    return nullptr;
}
}  // namespace

std::unique_ptr<MessageTable> MessageTable::Parse(std::string_view content) {
    auto table = std::make_unique<MessageTable>();
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        std::string_view line =
            content.substr(start, end == content.npos ? content.npos : end - start);
        start = end == content.npos ? content.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        std::size_t digits = 0;
        std::uint64_t id = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9' &&
               id <= 0xFFFFFFFFu)
            id = id * 10 + std::uint64_t(line[digits++] - '0');
        if (digits == 0 || id > 0xFFFFFFFFu || digits >= line.size() ||
            (line[digits] != ' ' && line[digits] != '\t'))
            continue;
        table->m_texts[std::uint32_t(id)] = Utf8ToUtf16(Unescape(line.substr(digits + 1)));
    }
    return table;
}

std::unique_ptr<MessageTable> MessageTable::LoadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return nullptr;
    return Parse(content.str());
}

std::optional<std::u16string_view> MessageTable::Find(std::uint32_t id) const {
    auto found = m_texts.find(id);
    if (found == m_texts.end()) return std::nullopt;
    return std::u16string_view(found->second);
}

std::string TOLVLocale::GetLocale() {
    const char* value = FirstSetVariable({"LC_ALL", "LC_MESSAGES", "LANG"});
    if (value == nullptr) return "C";
    std::string name(value);
    std::size_t cut = name.find_first_of(".@");
    if (cut != name.npos) name.resize(cut);
    if (name.empty() || name == "C" || name == "POSIX") return "C";
    // Only letters, digits and "_" form a locale name, so it can name a folder safely.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return "C";
    return name;
}

std::unique_ptr<MessageTable> TOLVLocale::LoadLocalizedRes(
    const std::filesystem::path& moduleFile) {
    std::string locale = GetLocale();
    if (locale == "C") return nullptr;
    std::filesystem::path root;
    if (const char* dir = FirstSetVariable({"WCSD_LOCALE_DIR"}))
        root = dir;
    else
        root = moduleFile.parent_path() / "locale";
    std::string fileName = moduleFile.stem().string() + ".msg";
    std::vector<std::string> candidates{locale};
    std::size_t underscore = locale.find('_');
    if (underscore != locale.npos) candidates.push_back(locale.substr(0, underscore));
    for (const std::string& name : candidates) {
        std::error_code error;
        std::filesystem::path file = root / name / fileName;
        if (std::filesystem::is_regular_file(file, error))
            if (auto table = MessageTable::LoadFile(file)) return table;
    }
    return nullptr;
}

}  // namespace zo

LocaleC::LocaleC() {
    m_previous = uselocale(static_cast<locale_t>(nullptr));
    locale_t base = duplocale(m_previous);
    if (base == static_cast<locale_t>(nullptr)) return;
    m_numericC = newlocale(LC_NUMERIC_MASK, "C", base);
    if (m_numericC == static_cast<locale_t>(nullptr)) {
        freelocale(base);
        return;
    }
    uselocale(m_numericC);
}

LocaleC::~LocaleC() {
    if (m_numericC == static_cast<locale_t>(nullptr)) return;
    uselocale(m_previous);
    freelocale(m_numericC);
}
