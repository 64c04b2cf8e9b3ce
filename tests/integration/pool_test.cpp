// The instance pools: exclusive borrowing, no mixing of answers, 503 when busy, no stall with
// more clients than HTTP workers, and graceful shutdown.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "fake_service.h"

namespace wcstest {
namespace {

using namespace std::chrono_literals;

TEST(PoolTest, ConcurrentRequestsOnTwoInstancesGetTheirOwnAnswers) {
    FakeSetup setup = MakeFakeSetup(2);
    WcsdProcess server({"--config", setup.Write().string()});
    ASSERT_TRUE(server.Started()) << server.Stderr();

    constexpr int kClients = 8;
    constexpr int kRequests = 6;
    std::atomic<int> mismatches{0}, failures{0};
    std::mutex lock;
    std::set<std::string> instances;
    int maxConcurrent = 0;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            auto client = server.Client();
            for (int r = 0; r < kRequests; ++r) {
                const std::string token = std::to_string(c) + "-" + std::to_string(r);
                auto res = client->Get("/wcs/svc?fake=sleep&ms=20&token=" + token);
                if (!res || res->status != 200) {
                    ++failures;
                    continue;
                }
                auto report = ParseReport(res->body);
                if (report["query"] != "fake=sleep&ms=20&token=" + token || report["active"] != "1") ++mismatches;
                std::lock_guard guard(lock);
                instances.insert(report["instance"]);
                maxConcurrent = std::max(maxConcurrent, std::stoi(report["maxConcurrent"]));
            }
        });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(instances.size(), 2u);
    EXPECT_LE(maxConcurrent, 2);  // one request per instance at a time
}

TEST(PoolTest, MoreClientsThanWorkersDoNotStall) {
    FakeSetup setup = MakeFakeSetup(1);
    setup.config["http"] = {{"threads", 3}, {"keep_alive_seconds", 1}};
    WcsdProcess server({"--config", setup.Write().string()});
    ASSERT_TRUE(server.Started()) << server.Stderr();

    constexpr int kClients = 12;
    std::atomic<int> answered{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            auto client = server.Client();
            client->set_keep_alive(true);
            for (int r = 0; r < 3; ++r) {
                auto res = client->Get("/wcs/svc?fake=echo");
                if (res && res->status == 200) ++answered;
            }
        });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(answered, kClients * 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 45s);
}

TEST(PoolTest, ARequestThatWaitsTooLongForABusyPoolGets503) {
    FakeSetup setup = MakeFakeSetup(1);
    setup.config["http"] = {{"request_timeout_seconds", 1}};
    WcsdProcess server({"--config", setup.Write().string()});
    ASSERT_TRUE(server.Started()) << server.Stderr();

    std::thread slow([&] {
        auto res = server.Client()->Get("/wcs/svc?fake=sleep&ms=3000");
        EXPECT_TRUE(res && res->status == 200);
    });
    std::this_thread::sleep_for(500ms);
    auto busy = server.Client()->Get("/wcs/svc?fake=echo");
    slow.join();
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503);
    EXPECT_TRUE(busy->has_header("Retry-After"));
    auto after = server.Client()->Get("/wcs/svc?fake=echo");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

TEST(ShutdownTest, SigtermLetsTheInFlightRequestFinishThenReleasesEveryInstance) {
    FakeSetup setup = MakeFakeSetup(2);
    WcsdProcess server({"--config", setup.Write().string()});
    ASSERT_TRUE(server.Started()) << server.Stderr();

    std::optional<int> status;
    std::string body;
    std::thread inFlight([&] {
        auto res = server.Client()->Get("/wcs/svc?fake=sleep&ms=1500");
        if (res) {
            status = res->status;
            body = res->body;
        }
    });
    std::this_thread::sleep_for(400ms);
    const int exitCode = server.Terminate(30s);
    inFlight.join();
    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 200);
    EXPECT_NE(body.find("fake=sleep&ms=1500"), std::string::npos);

    const std::string log = server.Stderr();
    const auto lastDetach = log.rfind("fake: detach");
    EXPECT_NE(log.find("fake: detach 1"), std::string::npos) << log;
    EXPECT_NE(log.find("fake: detach 2"), std::string::npos) << log;
    // Every instance is released before the module is asked whether it can be unloaded.
    const auto unload = log.find("fake: can-unload");
    ASSERT_NE(unload, std::string::npos) << log;
    EXPECT_GT(unload, lastDetach);
}

TEST(ShutdownTest, SigintStopsTheServerToo) {
    FakeSetup setup = MakeFakeSetup(1);
    WcsdProcess server({"--config", setup.Write().string()});
    ASSERT_TRUE(server.Started()) << server.Stderr();
    kill(server.Pid(), SIGINT);
    // Terminate sends SIGTERM as well; the server stops on the first signal.
    EXPECT_EQ(server.Terminate(30s), 0);
}

}  // namespace
}  // namespace wcstest
