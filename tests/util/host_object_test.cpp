// Creation of host objects through the object table, and the child-interface query.
#include "util/host_object.h"

#include <gtest/gtest.h>

#include "host/core/class_ids.h"

namespace {

// The interfaces of these tests need distinct Iids, because queries tell them apart by these
// values alone.
struct IChild : IUnknown {
    static constexpr GUID Iid = {0x11111111, 0x2222, 0x3333, {1, 1, 1, 1, 1, 1, 1, 1}};
};
struct IChildDetail : IUnknown {
    static constexpr GUID Iid = {0x11111111, 0x2222, 0x3333, {2, 2, 2, 2, 2, 2, 2, 2}};
    virtual int Value() = 0;
};
struct IParent : IUnknown {
    static constexpr GUID Iid = {0x11111111, 0x2222, 0x3333, {3, 3, 3, 3, 3, 3, 3, 3}};
    virtual HRESULT get_Child(IChild** child) = 0;
};

// Answers both child interfaces, so a query from IChild to IChildDetail succeeds.
class Child final : public ComObject<IChild, IChildDetail> {
  public:
    int Value() override { return 7; }
};
// Lacks IChildDetail, for the case where a child exists but the wanted interface does not.
class BareChild final : public ComObject<IChild> {};

// Hands out the child it was built with, which may be null.
class Parent final : public ComObject<IParent> {
  public:
    explicit Parent(ComPtr<IChild> child) : m_child(std::move(child)) {}
    HRESULT get_Child(IChild** child) override { return m_child.CopyTo(child); }

  private:
    ComPtr<IChild> m_child;
};

}  // namespace

TEST(CreateHostObject, GivesTheInterfaceOrNull) {
    ComPtr<IMemoryStream> stream = CreateHostObject<IMemoryStream>(CLSID_MemoryStream);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Write("x", 1, nullptr), S_OK);
    // An object that lacks the interface and an unknown class id both give null.
    EXPECT_FALSE(CreateHostObject<IPropertySet>(CLSID_MemoryStream));
    EXPECT_FALSE(CreateHostObject<IMemoryStream>(GUID_NULL));
}

TEST(ReleaseAndClear, ReleasesOnceAndClears) {
    // Detach passes the reference to the raw pointer, so ReleaseAndClear has to release it.
    IStringList* list = CreateHostObject<IStringList>(CLSID_StringList).Detach();
    ASSERT_NE(list, nullptr);
    ReleaseAndClear(list);
    EXPECT_EQ(list, nullptr);
    // The pointer is null by now, and a second call must accept that.
    ReleaseAndClear(list);
    ComPtr<ILongList> held = CreateHostObject<ILongList>(CLSID_LongList);
    ReleaseAndClear(held);
    EXPECT_FALSE(held);
}

TEST(EndTiming, EndsTheCookieAndReleasesTheTimer) {
    ComPtr<ITimer> timer = CreateHostObject<ITimer>(CLSID_Timer);
    ASSERT_TRUE(timer);
    // This second reference keeps the timer alive once EndTiming has cleared the first, so its
    // state can still be asked.
    ComPtr<ITimer> observer = timer;
    LONG cookie = 0;
    ASSERT_EQ(timer->StartTiming(&cookie), S_OK);
    EndTiming(cookie, timer);
    EXPECT_FALSE(timer);
    double elapsed = 0;
    // The ended cookie is no longer valid for the timer.
    EXPECT_EQ(observer->get_Elapsed(cookie, &elapsed), E_INVALIDARG);
    EndTiming(cookie, timer);  // a null timer is left alone
}

TEST(QueryChild, FollowsTheChildOrSaysWhyNot) {
    ComPtr<IChildDetail> detail;
    auto parent = MakeComInterface<IParent, Parent>(MakeComInterface<IChild, Child>());
    ASSERT_EQ(QueryChild(parent.Get(), &IParent::get_Child, &detail), S_OK);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->Value(), 7);

    // A null parent is no error. The detail still held from the query above must be cleared.
    EXPECT_EQ(QueryChild(nullptr, &IParent::get_Child, &detail), S_OK);
    EXPECT_FALSE(detail);
    auto notAParent = MakeComInterface<IChild, Child>();
    // This object is not an IParent, so the query fails before the getter can be called.
    EXPECT_EQ(QueryChild(notAParent.Get(), &IParent::get_Child, &detail), E_NOINTERFACE);
    auto orphan = MakeComInterface<IParent, Parent>(nullptr);
    // A parent without a child gives E_FAIL, which sets it apart from a child without the
    // interface.
    EXPECT_EQ(QueryChild(orphan.Get(), &IParent::get_Child, &detail), E_FAIL);
    auto bare = MakeComInterface<IParent, Parent>(MakeComInterface<IChild, BareChild>());
    EXPECT_EQ(QueryChild(bare.Get(), &IParent::get_Child, &detail), E_NOINTERFACE);
    EXPECT_FALSE(detail);
}
