// A stand-in extension module for the host-server tests. It answers every request with what
// the host handed it, so the tests can check the host's side exactly, and it reacts to a few
// "fake=" commands in the query string:
//   fake=echo           a text/plain report of the call (the default)
//   fake=sleep&ms=N     the report after N milliseconds
//   fake=status&code=N  the report with the response properties {"httpResponseCode":N}
//   fake=disposition    the report with {"Content-Disposition": "inline; filename=wcsserver.nc"}
//   fake=fail           E_FAIL without a response
//   fake=invalid        E_INVALIDARG with the error description "Invalid request string/data."
//   fake=empty          S_OK without a response
// Life-cycle calls are written to stderr as "fake: <event> <instance>".

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/com/com.h"
#include "host/com/utf.h"
#include "host/core/server_interfaces.h"
#include "host/core/zo_string.h"
#include "host/services/interfaces.h"

namespace {

// The one class id DllGetClassObject accepts; a registry entry for this module has to carry the
// same value.
constexpr CLSID kFakeClassId = {0x0C0FFEE0, 0x1234, 0x4321, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

// Live FakeExtension objects, raised in the constructor and lowered in the destructor;
// DllCanUnloadNow answers S_OK only at zero.
std::atomic<long> g_objects{0};
// Numbers start at 1 and are not reused while the module stays loaded, so a report shows whether
// two requests met the same object. Events about the module itself use 0.
std::atomic<int> g_nextInstance{1};
// Calls now inside HandleRequestEx, over all instances; g_maxConcurrent keeps the highest value
// reached.
std::atomic<int> g_concurrent{0};
std::atomic<int> g_maxConcurrent{0};

void Event(const char* event, int instance) {
    std::fprintf(stderr, "fake: %s %d\n", event, instance);
    std::fflush(stderr);
}

// Walks the pairs between '&' signs and returns the first match, without percent-decoding. For
// "fake=sleep&ms=50" and "ms", the first pair ends at 10, the next starts at 11 and gives "50". A
// missing name and an empty value both give an empty string.
std::string Param(const std::string& query, const std::string& name) {
    std::size_t start = 0;
    // Start may equal the size, as after a trailing '&'; substr then gives an empty pair. After
    // the last pair, start is size + 1 and the loop ends.
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(start, end - start);
        if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
        start = end + 1;
    }
    return {};
}

// A null set, a failed read and a value that is not text all come out empty, so a filled property
// line in the report proves the host passed text.
std::string Text(IPropertySet* set, const char16_t* name) {
    if (!set) return {};
    zo::BString key(name);
    zo::Variant value;
    if (FAILED(set->GetProperty(key.Get(), value.Out())) || !value.IsText()) return {};
    return Utf16ToUtf8(value.Text());
}

// The activation state and the two pointers are plain members without a lock, so the host must not
// overlap calls on one instance. Only the counters shared by all instances are atomic.
class FakeExtension : public ComObject<IServerObjectExtension, IObjectConstruct, IObjectActivate, IWebRequestHandler2> {
public:
    FakeExtension() : m_instance(g_nextInstance++) { ++g_objects; }
    ~FakeExtension() override { --g_objects; }

    HRESULT Attach(IServerObjectHelper* helper) override {
        m_helper = ComPtr<IServerObjectHelper>(helper);
        Event("attach", m_instance);
        return S_OK;
    }
    HRESULT Detach() override {
        // From here on ReportServerObject finds no helper and leaves its lines out of the report.
        m_helper.Reset();
        Event("detach", m_instance);
        return S_OK;
    }
    HRESULT Construct(IPropertySet* properties) override {
        m_properties = ComPtr<IPropertySet>(properties);
        return S_OK;
    }
    HRESULT Activate() override {
        // Counts up for the object's whole life, while m_active follows the latest call: after
        // activate, deactivate, activate a report says active=1 and activations=2.
        ++m_activations;
        m_active = true;
        return S_OK;
    }
    HRESULT Deactivate() override {
        m_active = false;
        return S_OK;
    }

    HRESULT HandleRequest(ULONG method, LPCOLESTR requestUrl, LPCOLESTR queryString, LPCOLESTR capabilities,
                          LPCOLESTR body, BSTR* contentType, ULONG* reserved, SAFEARRAY** response) override {
        // HandleRequestEx writes through this pointer unconditionally, so a local takes the
        // response properties; a caller of this older method doesn't see them.
        zo::BString properties;
        return HandleRequestEx(method, requestUrl, queryString, capabilities, body, contentType, reserved,
                               properties.Out(), response);
    }

    // Clears every output before anything else, so the commands that return early leave null
    // pointers behind. The capabilities argument is ignored and does not appear in the report.
    HRESULT HandleRequestEx(ULONG method, LPCOLESTR requestUrl, LPCOLESTR queryString, LPCOLESTR,
                            LPCOLESTR body, BSTR* contentType, ULONG* reserved, BSTR* responseProperties,
                            SAFEARRAY** response) override {
        *contentType = nullptr;
        *responseProperties = nullptr;
        *response = nullptr;
        *reserved = 0;
        const int now = ++g_concurrent;
        // Raises the maximum without losing a higher one from another thread. With now 3 and a
        // maximum of 2, if another call stores 4 first, the exchange fails, seen becomes 4 and the
        // loop stops.
        for (int seen = g_maxConcurrent; now > seen && !g_maxConcurrent.compare_exchange_weak(seen, now);) {
        }
        HRESULT hr = Answer(method, requestUrl, queryString, body, contentType, responseProperties, response);
        --g_concurrent;
        return hr;
    }

private:
    // The commands fail, empty and invalid return before the report is built; the others, and
    // unknown ones, go on to it.
    HRESULT Answer(ULONG method, LPCOLESTR requestUrl, LPCOLESTR queryString, LPCOLESTR body, BSTR* contentType,
                   BSTR* responseProperties, SAFEARRAY** response) {
        const std::string query = Utf16ToUtf8(queryString);
        const std::string command = Param(query, "fake");
        if (command == "fail") return E_FAIL;
        if (command == "empty") return S_OK;
        if (command == "invalid") {
            ComPtr<ICreateErrorInfo> create;
            if (SUCCEEDED(CreateErrorInfo(create.Out()))) {
                create->SetDescription(u"Invalid request string/data.");
                // COM keeps the error object per thread, so the host has to fetch it on the thread
                // that made this call.
                SetErrorInfo(0, create.As<IErrorInfo>().Get());
            }
            return E_INVALIDARG;
        }
        // Sleeping before the report is written lets maxConcurrent include calls that arrive
        // meanwhile. A missing or non-numeric ms counts as 0.
        if (command == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(Param(query, "ms").c_str())));
        if (command == "status")
            *responseProperties = SysAllocStringView(u"{\"httpResponseCode\":" + AsciiToUtf16(Param(query, "code")) + u"}");
        if (command == "disposition")
            *responseProperties = SysAllocString(u"{\"Content-Disposition\": \"inline; filename=wcsserver.nc\"}");

        std::string report;
        report += "instance=" + std::to_string(m_instance) + "\n";
        report += "active=" + std::string(m_active ? "1" : "0") + "\n";
        report += "activations=" + std::to_string(m_activations) + "\n";
        report += "maxConcurrent=" + std::to_string(g_maxConcurrent.load()) + "\n";
        report += "method=" + std::to_string(method) + "\n";
        report += "url=" + Utf16ToUtf8(requestUrl) + "\n";
        report += "query=" + query + "\n";
        report += "body=" + Utf16ToUtf8(body) + "\n";
        report += "property.Title=" + Text(m_properties.Get(), u"Title") + "\n";
        report += "property.DoSwapAxis=" + Text(m_properties.Get(), u"DoSwapAxis") + "\n";
        report += "property.MaxImageWidth=" + Text(m_properties.Get(), u"MaxImageWidth") + "\n";
        ReportServerObject(report);

        *contentType = SysAllocString(u"text/plain");
        *response = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(report.size()));
        void* data = nullptr;
        // Access locks the array; without the matching unaccess below, the host could not destroy
        // it.
        SafeArrayAccessData(*response, &data);
        std::copy(report.begin(), report.end(), static_cast<char*>(data));
        SafeArrayUnaccessData(*response);
        return S_OK;
    }

    // Adds lines only for what the host offers: a missing line means the interface was not there,
    // an empty value that it gave no text.
    void ReportServerObject(std::string& report) {
        ComPtr<IServerObject> serverObject;
        if (!m_helper || FAILED(m_helper->get_ServerObject(serverObject.Out())) || !serverObject) return;
        zo::BString typeName;
        serverObject->get_TypeName(typeName.Out());
        report += "type=" + typeName.ToUtf8() + "\n";
        if (auto output = ComPtr<IServerObject>(serverObject).As<IServiceOutputConfig>()) {
            zo::BString physical, virtualDirectory;
            output->get_PhysicalOutputDirectory(physical.Out());
            output->get_VirtualOutputDirectory(virtualDirectory.Out());
            report += "physical=" + physical.ToUtf8() + "\n";
            report += "virtual=" + virtualDirectory.ToUtf8() + "\n";
        }
        if (auto environment = ComPtr<IServerObject>(serverObject).As<IServerEnvironment>()) {
            ComPtr<IPropertySet> properties;
            environment->get_Properties(properties.Out());
            report += "context=" + Text(properties.Get(), u"RequestContextURL") + "\n";
        }
    }

    int m_instance;
    int m_activations = 0;
    bool m_active = false;
    ComPtr<IServerObjectHelper> m_helper;
    ComPtr<IPropertySet> m_properties;
};

class FakeFactory : public ComObject<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        // QueryInterface gives the caller its own reference, or an error if the object lacks the
        // requested interface.
        auto created = MakeComObject<FakeExtension>();
        return created ? created->QueryInterface(riid, object) : E_OUTOFMEMORY;
    }
    HRESULT LockServer(int) override { return S_OK; }
};

}  // namespace

// C linkage and default visibility keep the plain name exported, so the host can look it up in the
// loaded module.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (clsid != kFakeClassId) return CLASS_E_CLASSNOTAVAILABLE;
    auto factory = MakeComObject<FakeFactory>();
    return factory ? factory->QueryInterface(riid, object) : E_OUTOFMEMORY;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    // Read once, so the event and the result agree. S_FALSE is also a success code; callers must
    // compare with S_OK.
    const bool can = g_objects == 0;
    Event(can ? "can-unload" : "cannot-unload", 0);
    return can ? S_OK : S_FALSE;
}
