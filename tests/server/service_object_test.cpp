// Interfaces, tear-offs and lifecycle of the service object.
#include <gtest/gtest.h>

#include "host/core/zo_file.h"
#include "server/module_objects.h"
#include "server/service_fakes.h"
#include "sources/wcs_image_server.h"
#include "sources/wcs_server.h"
#include "support/test_env.h"

namespace {

// A bare service object, as the base class alone answers.
class BareServer : public WCSBaseServer {};

template <class T>
ComPtr<T> Make() {
    T* object = new T();
    return ComPtr<T>::Attach(object);
}

template <class I, class T>
ComPtr<I> Query(const ComPtr<T>& object) {
    ComPtr<I> result;
    EXPECT_EQ(object->NonDelegatingUnknown()->QueryInterface(I::Iid, result.OutVoid()), S_OK);
    return result;
}

TEST(ServiceObject, AnswersItsInterfacesWithTheirSubObjects) {
    auto server = Make<WCSServer>();
    IUnknown* identity = server->NonDelegatingUnknown();
    EXPECT_EQ(Query<IWCSServer>(server).Get(), static_cast<IWCSServer*>(server.Get()));
    EXPECT_EQ(Query<IServerObjectExtension>(server).Get(),
              static_cast<IServerObjectExtension*>(server.Get()));
    EXPECT_EQ(Query<IObjectConstruct>(server).Get(), static_cast<IObjectConstruct*>(server.Get()));
    EXPECT_EQ(Query<IObjectActivate>(server).Get(), static_cast<IObjectActivate*>(server.Get()));
    EXPECT_EQ(Query<ILogSupport>(server).Get(), static_cast<ILogSupport*>(server.Get()));
    // Both request handlers are one sub-object.
    auto handler = Query<IWebRequestHandler>(server);
    auto handler2 = Query<IWebRequestHandler2>(server);
    EXPECT_EQ(static_cast<IWebRequestHandler*>(handler2.Get()), handler.Get());
    // Every sub-object leads back to the same identity.
    ComPtr<IUnknown> fromHandler;
    ASSERT_EQ(handler->QueryInterface(IUnknown::Iid, fromHandler.OutVoid()), S_OK);
    EXPECT_EQ(fromHandler.Get(), identity);

    void* result = reinterpret_cast<void*>(1);
    EXPECT_EQ(identity->QueryInterface(IClassFactory::Iid, &result), E_NOINTERFACE);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(identity->QueryInterface(IWCSServer::Iid, nullptr), E_POINTER);
}

TEST(ServiceObject, TearOffsKeepTheirOwnerAlive) {
    LONG before = ModuleObjectCount();
    auto server = Make<WCSServer>();
    EXPECT_EQ(ModuleObjectCount(), before + 1);
    auto support = Query<ISupportErrorInfo>(server);
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IWebRequestHandler::Iid), S_OK);
    // The tear-off answers other identifiers for its owner.
    ComPtr<IWCSServer> back;
    EXPECT_EQ(support->QueryInterface(IWCSServer::Iid, back.OutVoid()), S_OK);
    EXPECT_EQ(back.Get(), static_cast<IWCSServer*>(server.Get()));
    back.Reset();

    auto classId = Query<IClassID>(server);
    server.Reset();
    EXPECT_EQ(ModuleObjectCount(), before + 1) << "the tear-offs hold their owner";
    support.Reset();
    EXPECT_EQ(ModuleObjectCount(), before + 1);
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(classId->GetCLSID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_WCSServer);
    classId.Reset();
    EXPECT_EQ(ModuleObjectCount(), before);
}

TEST(ServiceObject, BareBaseOffersNoErrorInfo) {
    auto server = Make<BareServer>();
    ComPtr<ISupportErrorInfo> support;
    EXPECT_EQ(
        server->NonDelegatingUnknown()->QueryInterface(ISupportErrorInfo::Iid, support.OutVoid()),
        E_NOINTERFACE);
    EXPECT_FALSE(support);
    EXPECT_STREQ(server->ClassName(), "WCSBaseServer");
    // The class-identifier tear-off exists, but the base has no class identifier.
    auto classId = Query<IClassID>(server);
    BSTR progId = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(classId->GetProgID(&progId), E_FAIL);
    EXPECT_EQ(progId, nullptr);
    EXPECT_EQ(classId->GetProgID(nullptr), E_POINTER);
}

TEST(ServiceObject, ClassesNameThemselvesAndTheirIdentifiers) {
    auto server = Make<WCSServer>();
    auto image = Make<WCSImageServer>();
    EXPECT_STREQ(server->ClassName(), "WCSServer");
    EXPECT_STREQ(image->ClassName(), "WCSImageServer");
    EXPECT_EQ(std::u16string(server->ErrorSourceProgId()), u"\"tolvCarto.WCSServer\"");
    EXPECT_EQ(std::u16string(image->ErrorSourceProgId()), u"\"tolvCarto.WCSImageServer\"");
    EXPECT_EQ(std::u16string(image->ErrorHelpFile()), u"\"Carto.hlp\"");
    EXPECT_EQ(server->m_logCodeBase, 0);
    EXPECT_EQ(image->m_logCodeBase, 81000);

    CLSID clsid = GUID_NULL;
    auto classId = Query<IClassID>(image);
    EXPECT_EQ(classId->GetCLSID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_WCSImageServer);
    EXPECT_EQ(classId->GetCLSID(nullptr), E_POINTER);
}

TEST(ServiceObject, StartsWithTheHostObjectsAndDefaults) {
    auto server = Make<WCSServer>();
    EXPECT_TRUE(server->m_configProperties);
    EXPECT_TRUE(server->m_requestTimer);
    EXPECT_TRUE(server->m_wgs84);
    LONG code = 0;
    ASSERT_TRUE(server->m_wgs84);
    server->m_wgs84->get_FactoryCode(&code);
    EXPECT_EQ(code, 4326);
    EXPECT_EQ(server->m_coverageSources.Capacity(), 8);
    EXPECT_EQ(server->m_coverageCrsCodes.Capacity(), 16);
    EXPECT_EQ(server->m_maxInMemoryImageSize, 25000000);
    EXPECT_EQ(server->m_maxImageWidth, -1);
    EXPECT_EQ(server->m_pixelType, -1);
    EXPECT_TRUE(server->m_rgbImagery);
}

TEST(ServiceObject, DestructionReleasesTheCatalog) {
    int destroyed = 0;
    {
        auto server = Make<WCSServer>();
        for (int i = 0; i < 2; ++i) {
            server->m_coverageSources.Insert(
                MakeComObject<fakes::CountedObject>(&destroyed).Detach());
            server->m_coverageNames.Insert(SysAllocString(u"layer"));
        }
        server->m_coverageCount = 2;
    }
    EXPECT_EQ(destroyed, 2);
}

// --- Activation ---------------------------------------------------------------------------------

template <class Server>
void AttachTo(Server& server, IServerObject* serverObject) {
    auto helper = MakeComObject<fakes::ServerObjectHelper>(serverObject);
    ASSERT_EQ(server.Attach(helper.Get()), S_OK);
}

TEST(Activation, ReadsTheOutputDirectoriesOnceForTheObjectsLife) {
    auto serverObject = MakeComObject<fakes::ConfigServerObject<IServiceOutputConfig>>(
        u"/srv/out", u"http://h/out");
    auto server = Make<WCSServer>();
    AttachTo(*server, serverObject.Get());
    EXPECT_EQ(server->Activate(), S_OK);
    EXPECT_EQ(server->Deactivate(), S_OK);
    EXPECT_EQ(server->Activate(), S_OK);
    EXPECT_EQ(serverObject->reads, 1);
    EXPECT_EQ(server->m_physicalOutputDir, u"/srv/out");
    EXPECT_EQ(server->m_virtualOutputDir, u"http://h/out");
    EXPECT_EQ(server->m_serverObject.Get(), static_cast<IServerObject*>(serverObject.Get()));
}

TEST(Activation, ImageServiceThatRefreshesReadsEveryTimeAndDropsTheCatalog) {
    std::string folder = wcstest::MakeTempDir("output").string();
    auto service = MakeComObject<fakes::ImageServiceObject>(true, zo::String::FromUtf8(folder));
    auto server = Make<WCSImageServer>();
    AttachTo(*server, service.Get());
    EXPECT_EQ(server->m_refreshPerActivation, VARIANT_TRUE);
    EXPECT_TRUE(server->m_imageServer);

    int destroyed = 0;
    for (int round = 1; round <= 2; ++round) {
        EXPECT_EQ(server->Activate(), S_OK);
        EXPECT_EQ(service->reads, round);
        EXPECT_TRUE(server->m_outputWorkspace) << "a file workspace on the output folder";
        server->m_coverageSources.Insert(MakeComObject<fakes::CountedObject>(&destroyed).Detach());
        server->m_coverageCount = 1;
        EXPECT_EQ(server->Deactivate(), S_OK);
        EXPECT_EQ(server->m_coverageCount, 0);
        EXPECT_EQ(server->m_coverageSources.Count(), 0);
        EXPECT_EQ(destroyed, round);
        EXPECT_TRUE(server->m_physicalOutputDir.empty());
        EXPECT_TRUE(server->m_virtualOutputDir.empty());
    }
    EXPECT_EQ(server->Detach(), S_OK);
    EXPECT_FALSE(server->m_imageServer);
    EXPECT_FALSE(server->m_serverObjectHelper);
}

TEST(Activation, ImageServiceWithoutRefreshReadsOnce) {
    auto service = MakeComObject<fakes::ImageServiceObject>(false, u"/srv/image");
    auto server = Make<WCSImageServer>();
    AttachTo(*server, service.Get());
    EXPECT_EQ(server->m_refreshPerActivation, VARIANT_FALSE);
    server->Activate();
    server->Activate();
    EXPECT_EQ(service->reads, 1);
}

TEST(Activation, ImageServerRefusesANullHelper) {
    auto image = Make<WCSImageServer>();
    EXPECT_EQ(image->Attach(nullptr), E_FAIL);
    auto server = Make<WCSServer>();
    EXPECT_EQ(server->Attach(nullptr), S_OK);
}

TEST(Activation, FirstAndThirdConfigurationTurnTheEOProfileOff) {
    struct Case {
        const char* name;
        ComPtr<IServerObject> serverObject;
        bool eoKept;
    };
    Case cases[] = {
        {"image service configuration",
         ComPtr<IServerObject>(
             MakeComObject<fakes::ConfigServerObject<IImageServiceOutputConfig>>(u"/a", u"u")
                 .Get()),
         false},
        {"service configuration",
         ComPtr<IServerObject>(
             MakeComObject<fakes::ConfigServerObject<IServiceOutputConfig>>(u"/a", u"u").Get()),
         true},
        {"legacy configuration",
         ComPtr<IServerObject>(
             MakeComObject<fakes::ConfigServerObject<ILegacyServiceOutputConfig>>(u"/a", u"u")
                 .Get()),
         false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = Make<WCSServer>();
        server->m_supportEOProfile = true;
        AttachTo(*server, c.serverObject.Get());
        EXPECT_EQ(server->Activate(), S_OK);
        EXPECT_EQ(server->m_supportEOProfile, c.eoKept);
        EXPECT_EQ(server->m_physicalOutputDir, u"/a");
        EXPECT_EQ(server->m_virtualOutputDir, u"u");
    }
}

TEST(Activation, WithoutConfigurationTheTemporaryDirectoryServes) {
    auto bare = MakeComObject<fakes::BareServerObject>();
    auto server = Make<WCSServer>();
    server->m_supportEOProfile = true;
    AttachTo(*server, bare.Get());
    EXPECT_EQ(server->Activate(), S_OK);
    EXPECT_EQ(server->m_physicalOutputDir, zo::TolvOSDir::GetTempDir());
    EXPECT_TRUE(server->m_virtualOutputDir.empty());
    EXPECT_TRUE(server->m_supportEOProfile);

    auto detached = Make<WCSServer>();
    EXPECT_EQ(detached->Activate(), S_OK) << "no helper at all";
    EXPECT_EQ(detached->m_physicalOutputDir, zo::TolvOSDir::GetTempDir());
}

}  // namespace
