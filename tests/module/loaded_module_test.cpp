// The built module loaded as a host loads it: dlopen, register, find the ProgID, create.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/core/class_registry.h"
#include "host/core/server_interfaces.h"
#include "host/core/zo_string.h"

namespace {

struct ModuleCloser {
    void operator()(void* handle) const { dlclose(handle); }
};
using ModuleHandle = std::unique_ptr<void, ModuleCloser>;

template <class Function>
Function Entry(void* module, const char* name) {
    return reinterpret_cast<Function>(dlsym(module, name));
}

TEST(LoadedModule, RegistersAndCreatesBothClassesByProgId) {
    ModuleHandle module(dlopen(WCS_MODULE_FILE, RTLD_NOW | RTLD_LOCAL));
    ASSERT_TRUE(module) << dlerror();
    for (const char* name :
         {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer",
          "tolvDllRegisterServer", "tolvDllUnregisterServer"})
        EXPECT_NE(dlsym(module.get(), name), nullptr) << name;
    EXPECT_EQ(dlsym(module.get(), "_ZN13WCSBaseServerC2EP8IUnknown"), nullptr)
        << "only the entry points are exported";

    auto registerServer = Entry<DllRegisterFn>(module.get(), "tolvDllRegisterServer");
    auto getClassObject = Entry<DllGetClassObjectFn>(module.get(), "DllGetClassObject");
    auto canUnloadNow = Entry<DllCanUnloadNowFn>(module.get(), "DllCanUnloadNow");
    ASSERT_EQ(registerServer(), S_OK);

    for (const char16_t* progId : {u"tolvCarto.WCSServer", u"tolvCarto.WCSImageServer"}) {
        CLSID clsid = GUID_NULL;
        ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
        std::string modulePath;
        ASSERT_EQ(GetInprocServerPath(clsid, &modulePath), S_OK);
        EXPECT_EQ(std::filesystem::weakly_canonical(modulePath),
                  std::filesystem::weakly_canonical(WCS_MODULE_FILE));

        ComPtr<IClassFactory> factory;
        ASSERT_EQ(getClassObject(clsid, IClassFactory::Iid, factory.OutVoid()), S_OK);
        ComPtr<IWebRequestHandler2> handler;
        ASSERT_EQ(factory->CreateInstance(nullptr, IWebRequestHandler2::Iid, handler.OutVoid()),
                  S_OK);
        EXPECT_EQ(canUnloadNow(), S_FALSE);

        auto classId = handler.As<IClassID>();
        ASSERT_TRUE(classId);
        zo::BString registered;
        EXPECT_EQ(classId->GetProgID(registered.Out()), S_OK);
        EXPECT_EQ(registered.View(), std::u16string(progId) + u".1");

        BSTR contentType = nullptr;
        ULONG reserved = 1;
        BSTR properties = nullptr;
        SAFEARRAY* response = nullptr;
        EXPECT_EQ(handler->HandleRequestEx(5, u"http://host/wcs", u"", nullptr, nullptr,
                                           &contentType, &reserved, &properties, &response),
                  E_INVALIDARG);
        EXPECT_EQ(response, nullptr);
        handler.Reset();
        classId.Reset();
        EXPECT_EQ(canUnloadNow(), S_OK);
    }
}

}  // namespace
