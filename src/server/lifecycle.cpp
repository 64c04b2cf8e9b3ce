// Attach, activation and log support of the service object.

#include "host/com/com_guard.h"
#include "host/core/zo_file.h"
#include "host/core/zo_string.h"
#include "host/services/interfaces.h"
#include "host/workspace/class_ids.h"
#include "host/workspace/interfaces.h"
#include "server/wcs_base_server.h"
#include "util/host_object.h"

namespace {

// The initial values are also the answer when no configuration interface is found: no directories,
// and the EO profile left as configured.
struct OutputDirectories {
    zo::BString physical;
    zo::BString virtualUrl;
    bool keepsEOProfile = true;
};

// Success means that the interface exists, not that it names directories. The first one found ends
// the search even if both texts are empty.
template <class Config>
bool ReadDirectories(IServerObject* serverObject, bool keepsEOProfile,
                     OutputDirectories* directories) {
    ComPtr<Config> config;
    if (FAILED(serverObject->QueryInterface(Config::Iid, config.OutVoid())) || !config)
        return false;
    config->get_PhysicalOutputDirectory(directories->physical.Out());
    config->get_VirtualOutputDirectory(directories->virtualUrl.Out());
    directories->keepsEOProfile = keepsEOProfile;
    return true;
}

// The first of the three configuration interfaces the service object offers. Image-service and
// older configurations turn the EO profile off; map and geodata services keep it.
OutputDirectories ReadOutputDirectories(IServerObject* serverObject) {
    OutputDirectories directories;
    if (serverObject == nullptr) return directories;
    if (ReadDirectories<IImageServiceOutputConfig>(serverObject, false, &directories))
        return directories;
    if (ReadDirectories<IServiceOutputConfig>(serverObject, true, &directories)) return directories;
    // The result is not needed: without this interface too, directories keeps its initial values.
    ReadDirectories<ILegacyServiceOutputConfig>(serverObject, false, &directories);
    return directories;
}

// Returns an empty pointer when the factory is missing or the path cannot be opened.
ComPtr<IWorkspace> OpenFileWorkspace(const zo::String& path) {
    auto factory = CreateHostObject<IWorkspaceFactory>(CLSID_FileWorkspaceFactory);
    if (!factory) return {};
    zo::BString location(path.View());
    ComPtr<IWorkspace> workspace;
    if (FAILED(factory->OpenFromFile(location.Get(), workspace.Out()))) return {};
    return workspace;
}

}  // namespace

HRESULT WCSBaseServer::Attach(IServerObjectHelper* helper) {
    // Only the helper is kept here; Activate asks it for the service object.
    m_serverObjectHelper = ComPtr<IServerObjectHelper>(helper);
    return S_OK;
}

HRESULT WCSBaseServer::Detach() {
    // Only the helper is dropped; the directories and the workspace of the last Activate stay.
    m_serverObjectHelper.Reset();
    return S_OK;
}

HRESULT WCSBaseServer::Activate() {
    return GuardComCall([&] {
        // The directories are read once for the object's life unless the service refreshes.
        if (m_refreshPerActivation == VARIANT_FALSE && !m_physicalOutputDir.empty()) return S_OK;

        // Cleared first, so that a missing helper leaves no service object from an earlier
        // activation. ReadOutputDirectories then gets null and the temporary directory is used.
        m_serverObject.Reset();
        if (m_serverObjectHelper) m_serverObjectHelper->get_ServerObject(m_serverObject.Out());

        OutputDirectories directories = ReadOutputDirectories(m_serverObject.Get());
        // The profile is only ever switched off here, never on, so a configuration that disables
        // it is respected.
        if (!directories.keepsEOProfile) m_supportEOProfile = false;
        m_physicalOutputDir = zo::String(directories.physical.View());
        m_virtualOutputDir = zo::String(directories.virtualUrl.View());
        // Only the physical directory has a fallback; the virtual one can stay empty. This has to
        // precede the opening of the workspace, and it fills the member whose non-empty value lets
        // the next call return early.
        if (m_physicalOutputDir.empty()) m_physicalOutputDir = zo::TolvOSDir::GetTempDir();

        // A failed open leaves the workspace null, and activation still succeeds.
        m_outputWorkspace = OpenFileWorkspace(m_physicalOutputDir);
        return S_OK;
    });
}

// With refresh on, the catalog and directories are dropped so that the next Activate reads them
// anew. Otherwise everything is kept for the object's life.
HRESULT WCSBaseServer::Deactivate() {
    return GuardComCall([&] {
        if (m_refreshPerActivation != VARIANT_FALSE) {
            ReleaseCatalog();
            m_physicalOutputDir.clear();
            m_virtualOutputDir.clear();
        }
        return S_OK;
    });
}

// The log passed in is ignored and success is reported.
HRESULT WCSBaseServer::InitLogging(ILog*) {
    return S_OK;
}
