// What the module prepares at load: the message texts and the set-up functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "util/message_texts.h"
#include "module/module_setup.h"
#include "support/test_env.h"

namespace {

// Restores an environment variable when the test ends.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        m_had = std::getenv(name) != nullptr;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

  private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

TEST(Messages, CompiledTextsByIdentifier) {
    EXPECT_EQ(std::u16string(MessageText(kMsgReady)), u"WCSServer is ready.");
    EXPECT_EQ(std::u16string(MessageText(12004)),
              u"Specified CRS is wrong, coverage can't be projected.");
    EXPECT_EQ(std::u16string(MessageText(12022)), u"Written response to output stream.");
    EXPECT_EQ(std::u16string(MessageText(12009)), u"") << "no such message";
}

TEST(Messages, ALocalizedTableReplacesTheTextsItHolds) {
    auto root = wcstest::MakeTempDir("locale");
    std::filesystem::create_directories(root / "de");
    std::ofstream(root / "de" / "libwcsserver.msg") << "# German\n12008 WCSServer ist bereit.\n";
    ScopedEnv localeDir("WCSD_LOCALE_DIR", root.string());
    ScopedEnv locale("LC_ALL", "de_DE.UTF-8");

    LoadLocalizedMessages("/opt/wcs/lib/libwcsserver.so");
    EXPECT_EQ(std::u16string(MessageText(kMsgReady)), u"WCSServer ist bereit.");
    EXPECT_EQ(std::u16string(MessageText(kMsgWrongCrs)),
              u"Specified CRS is wrong, coverage can't be projected.");
    UnloadLocalizedMessages();
    EXPECT_EQ(std::u16string(MessageText(kMsgReady)), u"WCSServer is ready.");
}

int g_setupRuns = 0;
void CountSetup() {
    ++g_setupRuns;
}
const ModuleSetupRegistrar g_registeredAtLoad(&CountSetup);

TEST(ModuleSetup, RunsEachFunctionOnceFromLoadOn) {
    EXPECT_EQ(g_setupRuns, 1) << "registered by a static initialiser, run at load";
    RunModuleSetup();
    EXPECT_EQ(g_setupRuns, 1);
    RegisterModuleSetup(&CountSetup);
    EXPECT_EQ(g_setupRuns, 2) << "a late registration runs at once";
}

}  // namespace
