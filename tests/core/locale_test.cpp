// The per-thread C numeric guard, the process locale name and localized message tables.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "host/core/narrow_format.h"
#include "host/core/zo_locale.h"
#include "support/test_env.h"

namespace {

// Sets an environment variable for the life of the guard.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_hadOld = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_hadOld)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

  private:
    std::string m_name, m_old;
    bool m_hadOld = false;
};

// A locale whose decimal separator is ",": an installed one, or one compiled into a private
// folder with localedef (found through LOCPATH). Empty when neither works.
std::string CommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        if (locale_t probe = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr))) {
            freelocale(probe);
            return name;
        }
    }
    auto dir = wcstest::MakeTempDir("locales");
    std::string command =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 && !std::filesystem::exists(dir / "de_DE.UTF-8"))
        return {};
    setenv("LOCPATH", dir.c_str(), 1);
    if (locale_t probe =
            newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr))) {
        freelocale(probe);
        return "de_DE.UTF-8";
    }
    return {};
}

}  // namespace

namespace {
// Checks run in a child process: loading a locale through LOCPATH leaves a small cache in the C
// library that the leak checker would report at exit. Exit code 0 passed, 77 skipped, 1 failed.
constexpr int kSkipped = 77;

int g_failures = 0;
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        ++g_failures;
    }
}

int RunCommaLocaleChecks() {
    std::string comma = CommaLocale();
    if (comma.empty() || std::setlocale(LC_ALL, comma.c_str()) == nullptr) return kSkipped;
    Check(FormatNarrowText("%.1f", 1.5) == "1,5", "the global locale writes a comma");
    {
        LocaleC guard;
        Check(FormatNarrowText("%.1f", 1.5) == "1.5", "the guard writes a point");
        {
            LocaleC nested;
            Check(FormatNarrowText("%.1f", 0.5) == "0.5", "a nested guard writes a point");
        }
        Check(FormatNarrowText("%.1f", 0.5) == "0.5", "the outer guard survives a nested one");
        std::string other;
        std::thread([&] { other = FormatNarrowText("%.1f", 1.5); }).join();
        Check(other == "1,5", "another thread keeps the process conventions");
    }
    Check(FormatNarrowText("%.1f", 1.5) == "1,5", "the conventions return after the guard");
    return g_failures == 0 ? 0 : 1;
}
}  // namespace

TEST(LocaleC, GivesTheCallingThreadCNumbersUnderACommaGlobalLocale) {
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(RunCommaLocaleChecks());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kSkipped)
        GTEST_SKIP() << "no locale with a decimal comma is installed or can be built";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the failed checks above";
}

TEST(TOLVLocale, NamesTheMessageLocaleWithoutEncoding) {
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "C"},
        {nullptr, nullptr, "de_DE.UTF-8", "de_DE"},
        {nullptr, "fr_CA.UTF-8@euro", "de_DE.UTF-8", "fr_CA"},
        {"POSIX", "fr_CA", "de_DE", "C"},
        {nullptr, nullptr, "../../etc", "C"},
    };
    for (const Case& c : cases) {
        ScopedEnv all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages), lang("LANG", c.lang);
        EXPECT_EQ(zo::TOLVLocale::GetLocale(), c.expected);
    }
}

TEST(TOLVLocale, LoadsTheInstalledTableOfTheLocaleOrLanguage) {
    auto root = wcstest::MakeTempDir("msg");
    std::filesystem::create_directories(root / "de");
    std::ofstream(root / "de" / "libwcsserver.msg")
        << "# German messages\n12008 WCSServer ist bereit.\n\n12022\tZeile\\neins\nbad line\n";
    ScopedEnv dir("WCSD_LOCALE_DIR", root.c_str());
    ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr);
    {
        ScopedEnv lang("LANG", "de_AT.UTF-8");
        auto table = zo::TOLVLocale::LoadLocalizedRes("/opt/x/libwcsserver.so");
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->Count(), 2u);
        EXPECT_EQ(table->Find(12008).value_or(u"?"), u"WCSServer ist bereit.");
        EXPECT_EQ(table->Find(12022).value_or(u"?"), u"Zeile\neins");
        EXPECT_FALSE(table->Find(12004).has_value());
    }
    {
        ScopedEnv lang("LANG", "fr_FR.UTF-8");
        EXPECT_EQ(zo::TOLVLocale::LoadLocalizedRes("/opt/x/libwcsserver.so"), nullptr);
    }
    {
        ScopedEnv lang("LANG", "C.UTF-8");
        EXPECT_EQ(zo::TOLVLocale::LoadLocalizedRes("/opt/x/libwcsserver.so"), nullptr);
    }
}
