#include <new>
#include <string>

#include "host/core/object_factory.h"
#include "host/xml/class_ids.h"
#include "host/xml/interfaces.h"
#include "host/xml/xml_objects.h"

namespace {

class XmlTextStream : public ComObject<IXmlTextStream> {
  public:
    HRESULT put_Text(BSTR text) override {
        try {
            m_text.assign(BstrView(text));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT get_Text(BSTR* text) override {
        if (text == nullptr) return E_POINTER;
        *text = SysAllocStringView(m_text);
        return *text ? S_OK : E_OUTOFMEMORY;
    }

  private:
    std::u16string m_text;
};

const HostClassRegistrar g_streamClass(CLSID_XmlTextStream, CreateXmlTextStream);

}  // namespace

HRESULT CreateXmlTextStream(REFIID riid, void** object) {
    return CreateComObjectFor<XmlTextStream>(riid, object);
}
