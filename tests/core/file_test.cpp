// Unique output file names and the small file helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "host/com/utf.h"
#include "host/core/zo_file.h"
#include "support/test_env.h"

namespace {
std::u16string Wide(const std::filesystem::path& path) {
    return Utf8ToUtf16(path.string());
}
}  // namespace

TEST(GenerateFileName, CreatesAnEmptyFileWithPrefixRandomPartAndExtension) {
    auto dir = wcstest::MakeTempDir("out");
    struct Case {
        std::u16string directory, extension, suffix;
    };
    const Case cases[] = {
        {Wide(dir), u"tif", u".tif"},
        {Wide(dir) + u"/", u".png", u".png"},
        {Wide(dir), u"", u""},
    };
    for (const Case& c : cases) {
        zo::String path;
        ASSERT_EQ(zo::GenerateFileName(c.directory, u"_qmx_", c.extension, &path), S_OK);
        std::filesystem::path file(path.ToUtf8());
        EXPECT_EQ(file.parent_path(), dir);
        std::string name = file.filename().string();
        std::string suffix = Utf16ToUtf8(c.suffix);
        ASSERT_EQ(name.size(), 5 + 32 + suffix.size()) << name;
        EXPECT_EQ(name.substr(0, 5), "_qmx_");
        EXPECT_EQ(name.substr(37), suffix);
        EXPECT_EQ(name.substr(5, 32).find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
        EXPECT_EQ(std::filesystem::file_size(file), 0u);
    }
}

TEST(GenerateFileName, ThreadsAndProcessesSharingAFolderNeverCollide) {
    auto dir = wcstest::MakeTempDir("shared");
    constexpr int kThreads = 4, kPerThread = 200, kProcesses = 3;
    std::mutex lock;
    std::set<std::u16string> names;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            zo::String path;
            for (int i = 0; i < kPerThread; ++i)
                if (zo::GenerateFileName(Wide(dir), u"_qmx_", u"jpg", &path) != S_OK) _exit(1);
            _exit(0);
        }
        children.push_back(child);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                zo::String path;
                ASSERT_EQ(zo::GenerateFileName(Wide(dir), u"_qmx_", u"jpg", &path), S_OK);
                std::lock_guard guard(lock);
                EXPECT_TRUE(names.insert(path).second);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto count = std::distance(std::filesystem::directory_iterator(dir), {});
    EXPECT_EQ(count, (kThreads + kProcesses) * kPerThread);
}

TEST(GenerateFileName, RefusesPathsInNamePartsAndMissingFolders) {
    auto dir = wcstest::MakeTempDir("bad");
    zo::String path = u"stale";
    EXPECT_EQ(zo::GenerateFileName(Wide(dir), u"../_qmx_", u"tif", &path), E_INVALIDARG);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(zo::GenerateFileName(Wide(dir), u"_qmx_", u"x/../../tif", &path), E_INVALIDARG);
    EXPECT_EQ(zo::GenerateFileName(u"", u"_qmx_", u"tif", &path), E_INVALIDARG);
    EXPECT_EQ(zo::GenerateFileName(Wide(dir / "missing"), u"_qmx_", u"tif", &path), E_FAIL);
    EXPECT_EQ(zo::GenerateFileName(Wide(dir), u"_qmx_", u"tif", nullptr), E_POINTER);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(File, ReadsWritesAndRemoves) {
    auto dir = wcstest::MakeTempDir("files");
    std::u16string file = Wide(dir / "caps_1.0.0.xml");
    EXPECT_FALSE(zo::File::Exists(file));
    EXPECT_EQ(zo::File::Size(file), -1);
    std::string binary("a\0b\xFF", 4);
    ASSERT_TRUE(zo::File::WriteAll(file, binary));
    EXPECT_TRUE(zo::File::Exists(file));
    EXPECT_EQ(zo::File::Size(file), 4);
    std::string read;
    ASSERT_TRUE(zo::File::ReadAll(file, &read));
    EXPECT_EQ(read, binary);

    zo::File stream;
    ASSERT_TRUE(stream.Open(file, "rb"));
    char chunk[3];
    EXPECT_EQ(stream.Read(chunk, 3), 3u);
    EXPECT_EQ(stream.Read(chunk, 3), 1u);
    EXPECT_TRUE(stream.AtEnd());
    EXPECT_FALSE(stream.HasError());
    stream.Close();

    EXPECT_TRUE(zo::File::Remove(file));
    EXPECT_FALSE(zo::File::Remove(file));
    EXPECT_FALSE(zo::File::ReadAll(file, &read));
    EXPECT_FALSE(stream.Open(u"", "rb"));
}

TEST(TolvOSDir, FollowsTmpdir) {
    std::string old = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", "/var/tmp/", 1);
    EXPECT_EQ(zo::TolvOSDir::GetTempDir(), u"/var/tmp");
    unsetenv("TMPDIR");
    EXPECT_EQ(zo::TolvOSDir::GetTempDir(), u"/tmp");
    if (!old.empty()) setenv("TMPDIR", old.c_str(), 1);
}
