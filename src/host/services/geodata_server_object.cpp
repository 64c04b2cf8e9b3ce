/*
 * Opens the folder of a geodata definition as a file workspace and wraps it in a server object
 * that hands that workspace out. The factory is needed only while opening; the object holds its
 * own reference to the workspace for as long as it lives.
 */
#include <utility>

#include "host/com/com_guard.h"
#include "host/core/zo_string.h"
#include "host/services/server_object_base.h"
#include "host/services/service_log.h"
#include "host/services/service_objects.h"
#include "host/workspace/class_ids.h"
#include "host/workspace/interfaces.h"

namespace {

using GeoDataServerBase = ServerObjectBase<IGeoDataServer>;

class GeoDataServerObject : public GeoDataServerBase {
public:
    GeoDataServerObject(std::u16string_view configurationName, ComPtr<IWorkspace> workspace,
                        const OutputDirectories& output)
        : GeoDataServerBase(configurationName, u"GeoDataServer", output), m_workspace(std::move(workspace)) {}

    HRESULT get_Workspace(IWorkspace** workspace) override {
        if (workspace == nullptr) return E_POINTER;
        return m_workspace.CopyTo(workspace);
    }

private:
    ComPtr<IWorkspace> m_workspace;
};

}  // namespace

HRESULT CreateGeoDataServerObject(std::u16string_view configurationName, const GeoDataDefinition& geodata,
                                  const OutputDirectories& output, IServerObject** serverObject) {
    // The result is cleared before any other step can fail, so a failed call leaves null there.
    if (serverObject == nullptr) return E_POINTER;
    *serverObject = nullptr;
    return GuardComCall([&]() -> HRESULT {
        ComPtr<IWorkspaceFactory> factory;
        ComPtr<IWorkspace> workspace;
        zo::BString folder(zo::String::FromUtf8(geodata.folder.string()).View());
        HRESULT hr = ZoCreateInstance(CLSID_FileWorkspaceFactory, IWorkspaceFactory::Iid, factory.OutVoid());
        if (SUCCEEDED(hr)) hr = factory->OpenFromFile(folder.Get(), workspace.Out());
        // A success code without a workspace also counts as failure, and the factory's own code is
        // replaced by E_INVALIDARG.
        if (FAILED(hr) || !workspace) {
            LogServiceProblem("folder " + geodata.folder.string() + " cannot be opened as a workspace");
            return E_INVALIDARG;
        }
        auto created = MakeComInterface<IServerObject, GeoDataServerObject>(configurationName, std::move(workspace), output);
        // Detach below passes the reference to the caller, who must release it.
        if (!created) return E_OUTOFMEMORY;
        *serverObject = created.Detach();
        return S_OK;
    });
}
