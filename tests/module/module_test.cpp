// Class factories, module lifetime and registration, in process.
#include <gtest/gtest.h>

#include <string>

#include "host/core/class_registry.h"
#include "host/core/registry.h"
#include "module/class_table.h"
#include "server/module_objects.h"
#include "module/registration.h"
#include "sources/wcs_image_server.h"
#include "sources/wcs_server.h"

extern "C" {
HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object);
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
HRESULT tolvDllRegisterServer();
HRESULT tolvDllUnregisterServer();
}

namespace {

ComPtr<IClassFactory> FactoryOf(REFCLSID clsid) {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(DllGetClassObject(clsid, IClassFactory::Iid, factory.OutVoid()), S_OK);
    return factory;
}

std::string Value(const RegistryTree& tree, const std::string& key, const std::string& name = "") {
    return tree.GetValue(std::string(kClassesRoot) + "\\" + key, name).value_or("<missing>");
}

RegistryTree ReadRegistry() {
    RegistryTree tree;
    EXPECT_EQ(RegistryRead(&tree), S_OK);
    return tree;
}

TEST(ClassFactory, CreatesBothClassesAndRefusesOthers) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(GUID_NULL, IClassFactory::Iid, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(DllGetClassObject(CLSID_WCSServer, IClassFactory::Iid, nullptr), E_POINTER);
    EXPECT_EQ(DllGetClassObject(CLSID_WCSServer, IWCSServer::Iid, &object), E_NOINTERFACE);

    for (const CLSID* clsid : {&CLSID_WCSServer, &CLSID_WCSImageServer}) {
        auto factory = FactoryOf(*clsid);
        ASSERT_TRUE(factory);
        ComPtr<IWebRequestHandler2> handler;
        ASSERT_EQ(factory->CreateInstance(nullptr, IWebRequestHandler2::Iid, handler.OutVoid()),
                  S_OK);
        auto classId = handler.As<IClassID>();
        ASSERT_TRUE(classId);
        CLSID created = GUID_NULL;
        classId->GetCLSID(&created);
        EXPECT_EQ(created, *clsid);
        EXPECT_EQ(factory->CreateInstance(nullptr, IWCSServer::Iid, nullptr), E_POINTER);
    }
}

TEST(ClassFactory, AFailedQueryDestroysTheNewObject) {
    auto factory = FactoryOf(CLSID_WCSServer);
    LONG before = ModuleObjectCount();
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IClassFactory::Iid, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(ModuleObjectCount(), before);
}

// An outer object that counts the calls its inner object delegates to it.
class Outer : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        ++queries;
        if (riid == IUnknown::Iid) {
            *object = this;
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(riid, object) : E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count; }
    ULONG Release() override { return --count; }
    ComPtr<IUnknown> inner;
    ULONG count = 1;
    int queries = 0;
};

TEST(ClassFactory, AggregatesOnlyAsIUnknown) {
    auto factory = FactoryOf(CLSID_WCSImageServer);
    Outer outer;
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(&outer, IWCSServer::Iid, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);

    IUnknown* inner = nullptr;
    ASSERT_EQ(factory->CreateInstance(&outer, IUnknown::Iid, reinterpret_cast<void**>(&inner)),
              S_OK);
    outer.inner = ComPtr<IUnknown>::Attach(inner);
    // The sub-objects delegate to the outer object.
    ComPtr<IWCSServer> server;
    ASSERT_EQ(outer.inner->QueryInterface(IWCSServer::Iid, server.OutVoid()), S_OK);
    ULONG outerCount = outer.count;
    ComPtr<IUnknown> identity;
    ASSERT_EQ(server->QueryInterface(IUnknown::Iid, identity.OutVoid()), S_OK);
    EXPECT_EQ(identity.Get(), &outer);
    EXPECT_EQ(outer.count, outerCount + 1);
    identity.Reset();
    server.Reset();
    EXPECT_EQ(outer.count, 1u);
    outer.inner.Reset();
}

TEST(Module, CanUnloadOnlyWithoutObjectsOrLocks) {
    ASSERT_EQ(ModuleObjectCount(), 0);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    auto factory = FactoryOf(CLSID_WCSServer);
    EXPECT_EQ(factory->LockServer(1), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(0), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    {
        ComPtr<IUnknown> object;
        ASSERT_EQ(factory->CreateInstance(nullptr, IUnknown::Iid, object.OutVoid()), S_OK);
        EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(factory->QueryInterface(IUnknown::Iid, unknown.OutVoid()), S_OK);
    EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(factory.Get()));
}

class Registration : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(RegistryUpdate([](RegistryTree& tree) {
                      tree = RegistryTree();
                      return true;
                  }),
                  S_OK);
    }
};

TEST_F(Registration, OrdinaryEntryPointsLeaveTheRegistryAlone) {
    EXPECT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(ReadRegistry().Serialize(), RegistryTree().Serialize());
}

TEST_F(Registration, WritesClassProgIdsAndCategory) {
    ASSERT_EQ(tolvDllRegisterServer(), S_OK);
    RegistryTree tree = ReadRegistry();
    const std::string module = ModuleFile().string();
    struct Class {
        const CLSID& clsid;
        std::string progId;
    };
    for (const Class& c : {Class{CLSID_WCSServer, "tolvCarto.WCSServer"},
                           Class{CLSID_WCSImageServer, "tolvCarto.WCSImageServer"}}) {
        SCOPED_TRACE(c.progId);
        const std::string id = StringFromGUID(c.clsid);
        const std::string key = "CLSID\\" + id;
        EXPECT_EQ(Value(tree, key), c.progId);
        EXPECT_EQ(Value(tree, key + "\\InprocServer32"), module);
        EXPECT_EQ(Value(tree, key + "\\InprocServer32", "ThreadingModel"), "Apartment");
        EXPECT_EQ(Value(tree, key + "\\VersionIndependentProgID"), c.progId);
        EXPECT_EQ(Value(tree, key + "\\ProgID"), c.progId + ".1");
        EXPECT_EQ(Value(tree, key + "\\TypeLib"), StringFromGUID(LIBID_WCSServerLib));
        EXPECT_TRUE(tree.HasKey(std::string(kClassesRoot) + "\\" + key +
                                "\\Implemented Categories\\" +
                                StringFromGUID(CATID_ServerObjectExtensions)));
        EXPECT_EQ(Value(tree, c.progId), c.progId);
        EXPECT_EQ(Value(tree, c.progId + "\\CLSID"), id);
        EXPECT_EQ(Value(tree, c.progId + "\\CurVer"), c.progId + ".1");
        EXPECT_EQ(Value(tree, c.progId + ".1"), c.progId);
        EXPECT_EQ(Value(tree, c.progId + ".1\\CLSID"), id);

        CLSID found = GUID_NULL;
        EXPECT_EQ(CLSIDFromProgID(zo::String::FromUtf8(c.progId).c_str(), &found), S_OK);
        EXPECT_EQ(found, c.clsid);
    }
    EXPECT_EQ(
        Value(tree, "Component Categories\\" + StringFromGUID(CATID_ServerObjectExtensions), "409"),
        "Server Object Extensions");

    // The ProgID of a created object comes from the registration.
    auto factory = FactoryOf(CLSID_WCSImageServer);
    ComPtr<IClassID> classId;
    ASSERT_EQ(factory->CreateInstance(nullptr, IClassID::Iid, classId.OutVoid()), S_OK);
    zo::BString progId;
    EXPECT_EQ(classId->GetProgID(progId.Out()), S_OK);
    EXPECT_EQ(progId.View(), u"tolvCarto.WCSImageServer.1");
}

TEST_F(Registration, ReRegistrationReplacesAnEarlierPrefixAndUnregisterRemovesAll) {
    const std::string id = StringFromGUID(CLSID_WCSServer);
    const std::string root = std::string(kClassesRoot) + "\\";
    ASSERT_EQ(RegistryUpdate([&](RegistryTree& tree) {
                  tree.SetValue(root + "CLSID\\" + id, "", "oldCarto.WCSServer");
                  tree.SetValue(root + "CLSID\\" + id + "\\ProgID", "", "oldCarto.WCSServer.1");
                  tree.SetValue(root + "CLSID\\" + id + "\\Stale", "", "x");
                  tree.SetValue(root + "oldCarto.WCSServer\\CLSID", "", id);
                  tree.SetValue(root + "oldCarto.WCSServer.1\\CLSID", "", id);
                  tree.SetValue(root + "oldCarto.Other", "", "kept");
                  return true;
              }),
              S_OK);
    ASSERT_EQ(tolvDllRegisterServer(), S_OK);
    ASSERT_EQ(tolvDllRegisterServer(), S_OK);
    RegistryTree tree = ReadRegistry();
    EXPECT_FALSE(tree.HasKey(root + "oldCarto.WCSServer"));
    EXPECT_FALSE(tree.HasKey(root + "oldCarto.WCSServer.1"));
    EXPECT_FALSE(tree.HasKey(root + "CLSID\\" + id + "\\Stale"));
    EXPECT_TRUE(tree.HasKey(root + "oldCarto.Other"));
    EXPECT_EQ(Value(tree, "CLSID\\" + id + "\\ProgID"), "tolvCarto.WCSServer.1");

    ASSERT_EQ(tolvDllUnregisterServer(), S_OK);
    tree = ReadRegistry();
    for (const std::string& key :
         {"CLSID\\" + id, std::string("tolvCarto.WCSServer"), std::string("tolvCarto.WCSServer.1"),
          std::string("tolvCarto.WCSImageServer"),
          "CLSID\\" + StringFromGUID(CLSID_WCSImageServer)})
        EXPECT_FALSE(tree.HasKey(root + key)) << key;
    CLSID found = GUID_NULL;
    EXPECT_EQ(CLSIDFromProgID(u"tolvCarto.WCSServer", &found), CO_E_CLASSSTRING);
    EXPECT_EQ(tolvDllUnregisterServer(), S_OK) << "nothing left to remove";
}

}  // namespace
