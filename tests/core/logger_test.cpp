// ServerLogger entries, the level filter and the line formats of the host log.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "host/core/server_logger.h"
#include "support/test_env.h"

TEST(ServerLogger, KeepsEntriesUpToTheConfiguredLevel) {
    ScopedLogCapture capture(kLogLevelDebug);
    ServerLogger logger;
    logger.LogMessage(3, u"WCSServer.Construct", 81003, u"WCSServer is ready.");
    logger.LogMessage(5, "GetCoverage", 15020, "Written response to output stream.", 12.5);
    logger.LogMessage(100, u"WCSServer.GetData", 10, u"service=WCS");
    logger.LogRequest(u"GetCapabilities", u"service=WCS&request=GetCapabilities");
    SAFEARRAY* response = SafeArrayCreateVector(VT_UI1, 0, 1234);
    logger.LogResponse(u"GetCapabilities", response, 3.0);
    SafeArrayDestroy(response);
    logger.LogResponse(static_cast<const char16_t*>(nullptr),
                       static_cast<const SAFEARRAY*>(nullptr), -1);

    auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 4u);  // the trace-level message and request are filtered out
    EXPECT_EQ(entries[0].kind, LogEntry::Kind::Message);
    EXPECT_EQ(entries[0].source, "WCSServer.Construct");
    EXPECT_EQ(entries[0].code, 81003);
    EXPECT_EQ(entries[0].text, "WCSServer is ready.");
    EXPECT_LT(entries[0].elapsedMs, 0);
    EXPECT_EQ(entries[1].level, 5);
    EXPECT_EQ(entries[1].elapsedMs, 12.5);
    EXPECT_EQ(entries[2].kind, LogEntry::Kind::Response);
    EXPECT_EQ(entries[2].responseSize, 1234u);
    EXPECT_TRUE(entries[2].text.empty());
    EXPECT_EQ(entries[3].responseSize, 0u);

    SetLogLevel(kLogLevelTrace);
    logger.LogRequest(u"GetCoverage", u"coverage=1");
    ASSERT_EQ(capture.Entries().size(), 5u);
    EXPECT_EQ(capture.Entries().back().kind, LogEntry::Kind::Request);
    EXPECT_EQ(capture.Entries().back().text, "coverage=1");
}

TEST(ServerLogger, CaptureRestoresThePreviousSinkAndLevel) {
    int level = GetLogLevel();
    auto sink = GetLogSink();
    {
        ScopedLogCapture capture(kLogLevelTrace);
        EXPECT_EQ(GetLogLevel(), kLogLevelTrace);
        EXPECT_NE(GetLogSink(), sink);
    }
    EXPECT_EQ(GetLogLevel(), level);
    EXPECT_EQ(GetLogSink(), sink);
}

TEST(LogLines, ControlCharactersNeverBreakALine) {
    LogEntry entry;
    entry.kind = LogEntry::Kind::Request;
    entry.level = 100;
    entry.source = "GetCoverage";
    entry.text = "a\nb\r\x01\x7F\tc\\";
    std::string text = FormatLogLine(entry, LogFormat::Text);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find("request GetCoverage: a\\nb\\r\\x01\\x7F\\tc\\\\"), std::string::npos)
        << text;

    std::string json = FormatLogLine(entry, LogFormat::JsonLines);
    EXPECT_EQ(json.find('\n'), std::string::npos);
    auto parsed = nlohmann::json::parse(json);
    EXPECT_EQ(parsed["kind"], "request");
    EXPECT_EQ(parsed["request"], "GetCoverage");
    EXPECT_EQ(parsed["text"], entry.text);
    EXPECT_EQ(parsed["level"], 100);
}

TEST(LogLines, FileSinkAppendsJsonLines) {
    auto file = wcstest::MakeTempDir("log") / "wcsd.log";
    auto sink = StreamLogSink::OpenFile(file, LogFormat::JsonLines);
    ASSERT_NE(sink, nullptr);
    LogEntry entry;
    entry.source = "WCSServer.Construct";
    entry.code = 3;
    entry.text = "WCSServer is ready.";
    sink->Write(entry);
    entry.kind = LogEntry::Kind::Response;
    entry.responseSize = 77;
    entry.elapsedMs = 1.5;
    sink->Write(entry);
    sink.reset();
    std::ifstream in(file);
    std::string line;
    std::vector<nlohmann::json> lines;
    while (std::getline(in, line)) lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["code"], 3);
    EXPECT_EQ(lines[0]["message"], "WCSServer is ready.");
    EXPECT_EQ(lines[1]["bytes"], 77);
    EXPECT_EQ(lines[1]["elapsed_ms"], 1.5);
    EXPECT_EQ(StreamLogSink::OpenFile(file.parent_path() / "missing" / "x.log", LogFormat::Text),
              nullptr);
}
