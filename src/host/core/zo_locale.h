#pragma once
// Locale services: the process locale name, localized message tables, and the per-thread C
// numeric conventions guard.

#include <locale.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zo {

// Message texts by identifier, read from a localized message table file. The file holds UTF-8
// lines "<identifier> <text>"; lines starting with "#" and blank lines are skipped; in the
// text, "\n" stands for a line feed, "\t" for a tab and "\\" for a backslash.
class MessageTable {
  public:
    // Null when the file cannot be read.
    static std::unique_ptr<MessageTable> LoadFile(const std::filesystem::path& file);
    static std::unique_ptr<MessageTable> Parse(std::string_view content);

    std::optional<std::u16string_view> Find(std::uint32_t id) const;
    std::size_t Count() const { return m_texts.size(); }

  private:
    std::map<std::uint32_t, std::u16string> m_texts;
};

class TOLVLocale {
  public:
    // The locale of the process's messages as "ll" or "ll_CC" (from LC_ALL, LC_MESSAGES, LANG
    // in that order, without encoding or modifier); "C" when none is set or it is C/POSIX.
    static std::string GetLocale();

    // Finds the localized message table installed for a module. For the module file
    // /dir/libname.so it looks for "<root>/<locale>/libname.msg" and then
    // "<root>/<language>/libname.msg", where root is $WCSD_LOCALE_DIR when set, else
    // /dir/locale. Null when the locale is C or no table is installed.
    static std::unique_ptr<MessageTable> LoadLocalizedRes(const std::filesystem::path& moduleFile);
};

}  // namespace zo

// Puts the C numeric conventions ("." as decimal separator) in force for the calling thread
// while the guard lives, keeping the thread's other locale categories. Per-thread
// (uselocale), so other threads of the process are not affected; guards may nest.
class LocaleC {
  public:
    LocaleC();
    ~LocaleC();
    LocaleC(const LocaleC&) = delete;
    LocaleC& operator=(const LocaleC&) = delete;

  private:
    locale_t m_previous = nullptr;
    locale_t m_numericC = nullptr;
};
