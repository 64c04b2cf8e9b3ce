// LazyBstr: one BSTR per constant, however many threads ask first.
#include "util/lazy_bstr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "util/constant_texts.h"

namespace {
// The module pointer is read as the text itself, and an id other than 12008 gives null, which the
// test below expects Get() to report as std::bad_alloc.
BSTR LoadFromTable(const void* module, std::uint32_t id) {
    if (module == nullptr || id != 12008) return nullptr;
    return SysAllocString(static_cast<const char16_t*>(module));
}
const void* g_resourceModule = u"WCSServer is ready.";
}  // namespace

TEST(LazyBstr, ConcurrentFirstUsesReceiveTheSameBstr) {
    // A race may not show in one run, so each round builds a fresh LazyBstr and makes its first
    // use contested again.
    for (int round = 0; round < 20; ++round) {
        LazyBstr text(u"MissingParameterValue");
        constexpr int kThreads = 8;
        std::vector<BSTR> seen(kThreads);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                ++ready;
                // Holds every thread until all eight have counted themselves in; otherwise an
                // early thread could finish Get() before the later ones start.
                while (ready.load() < kThreads) {
                }
                // Each thread writes only its own element of the presized vector, so no lock is
                // needed, and the joins make the writes visible to the checks.
                seen[t] = text.Get();
            });
        }
        for (auto& thread : threads) thread.join();
        for (BSTR b : seen) EXPECT_EQ(b, seen[0]);
        EXPECT_EQ(BstrView(seen[0]), u"MissingParameterValue");
        text.Free();
    }
}

TEST(LazyBstr, ResourcesAndModuleUnload) {
    LazyBstr fromResource(12008, &g_resourceModule, LoadFromTable);
    EXPECT_EQ(BstrView(fromResource.Get()), u"WCSServer is ready.");
    LazyBstr missing(12999, &g_resourceModule, LoadFromTable);
    EXPECT_THROW(missing.Get(), std::bad_alloc);

    BSTR before = config_key::Fees.Get();
    EXPECT_EQ(BstrView(before), u"Fees");
    // Compares pointers, not text: a repeated Get() must return the same BSTR.
    EXPECT_EQ(config_key::Fees.Get(), before);
    // The pointer in before must not be used past this call.
    FreeLazyBstrs();
    // After an unload the constants are rebuilt on their next use.
    EXPECT_EQ(BstrView(config_key::Fees.Get()), u"Fees");
    EXPECT_EQ(BstrView(fromResource.Get()), u"WCSServer is ready.");
    FreeLazyBstrs();
}

TEST(ConstantTexts, AreTheExactKeysAndCodes) {
    struct Case {
        // A reference, so Get() acts on the shared constant itself and not on a copy.
        LazyBstr& constant;
        const char16_t* text;
    };
    const Case cases[] = {
        {config_key::Abstraction, u"Abstraction"},
        {config_key::MaxInMemoryImageSize, u"MaxInMemoryImageSize"},
        {config_key::SupportEOProfile, u"SupportEOProfile"},
        {config_key::Zipcode, u"Zipcode"},
        {exception_code::UnSupportedCombination, u"UnSupportedCombination"},
        {exception_code::InvalidParameterValue, u"InvalidParameterValue"},
        {property_name::StartTimeFieldName, u"StartTimeFieldName"},
        {property_name::Unit, u"unit"},
    };
    for (const Case& c : cases) EXPECT_EQ(BstrView(c.constant.Get()), c.text);
    FreeLazyBstrs();
}
