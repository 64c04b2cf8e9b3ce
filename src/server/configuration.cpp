// Construct (the one-time configuration), the configuration values and the base catalog
// defaults.

#include <string>

#include "host/com/com_guard.h"
#include "host/core/interfaces.h"
#include "host/core/wide_compare.h"
#include "host/core/zo_string.h"
#include "protocol/number_text.h"
#include "util/message_texts.h"
#include "server/wcs_base_server.h"
#include "util/constant_texts.h"

namespace {

constexpr const char* kConstructSource = "WCSServer.Construct";

// The leading decimal integer of a non-empty text, 0 when it has none; empty leaves the
// field as it is.
void ReadInteger(WCSBaseServer& server, LazyBstr& key, LONG* field) {
    std::u16string text = server.GetConfigText(BstrView(key.Get()));
    if (text.empty()) return;
    *field = ReadLeadingInteger(text).value_or(0);
}

// Only "true", in any case, switches the flag on; a missing key, "1" or "yes" leaves it off.
bool ReadFlag(WCSBaseServer& server, LazyBstr& key) {
    return EqualsIgnoreAsciiCase(server.GetConfigText(BstrView(key.Get())), u"true");
}

// A switch that is on unless the configuration says "false".
bool ReadFlagOnByDefault(WCSBaseServer& server, LazyBstr& key) {
    return !EqualsIgnoreAsciiCase(server.GetConfigText(BstrView(key.Get())), u"false");
}

// Copies every pair whose value is a non-empty text, in the order the host gives them.
void CopyTextValues(IPropertySet* from, IPropertySet* to) {
    zo::Variant names;
    zo::Variant values;
    if (FAILED(from->GetAllProperties(names.Out(), values.Out()))) return;
    // Both results must be arrays, since the loop reads a name and its value at the same index.
    if ((names.Type() & VT_ARRAY) == 0 || (values.Type() & VT_ARRAY) == 0) return;
    SAFEARRAY* nameArray = names.Get()->parray;
    SAFEARRAY* valueArray = values.Get()->parray;
    if (nameArray == nullptr || valueArray == nullptr) return;
    // These starting bounds describe an empty range, so the loop does not run if neither bound can
    // be read.
    LONG lower = 0;
    LONG upper = -1;
    SafeArrayGetLBound(nameArray, 1, &lower);
    SafeArrayGetUBound(nameArray, 1, &upper);
    // The bounds of the name array serve for both arrays. An element that cannot be read skips its
    // pair, not the rest.
    for (LONG index = lower; index <= upper; ++index) {
        zo::BString name;
        zo::Variant value;
        if (FAILED(SafeArrayGetElement(nameArray, &index, name.Out()))) continue;
        if (FAILED(SafeArrayGetElement(valueArray, &index, value.Out()))) continue;
        // Skipping empty values lets a default set beforehand, such as "NONE" for the fees,
        // survive an empty entry in the host's configuration.
        if (name.IsNull() || !value.IsText() || value.Text().empty()) continue;
        to->SetProperty(name.Get(), *value.Get());
    }
}

void SetText(IPropertySet* properties, LazyBstr& key, std::u16string_view text) {
    zo::Variant value(text);
    properties->SetProperty(key.Get(), *value.Get());
}

}  // namespace

// Refills m_configProperties from the host's set and then reads the typed fields back from it
// through GetConfigText. The copy therefore has to come before the first ReadInteger or ReadFlag.
// With null properties the fields keep their values and only the ready message is written.
HRESULT WCSBaseServer::Construct(IPropertySet* properties) {
    return GuardComCall([&] {
        if (properties != nullptr && m_configProperties) {
            // Clears the values of an earlier call, so that a key missing from the new set does
            // not keep its old text.
            if (auto reset = m_configProperties.As<IPropertySet2>()) reset->RemoveAllProperties();
            // The defaults go in before the copy, so configured texts replace them.
            SetText(m_configProperties.Get(), config_key::Fees, u"NONE");
            SetText(m_configProperties.Get(), config_key::AccessConstraints, u"NONE");
            CopyTextValues(properties, m_configProperties.Get());
            // These three limits are written directly: a text without a leading number sets the
            // field to 0, while a missing key leaves it unchanged.
            ReadInteger(*this, config_key::MaxInMemoryImageSize, &m_maxInMemoryImageSize);
            ReadInteger(*this, config_key::MaxImageWidth, &m_maxImageWidth);
            ReadInteger(*this, config_key::MaxImageHeight, &m_maxImageHeight);
            // This limit and the two after it pass through a local that starts at 0, so a missing,
            // unreadable, zero or negative value keeps the limit already in force.
            LONG describeLimit = 0;
            ReadInteger(*this, config_key::MaxDescribeIdentifiers, &describeLimit);
            if (describeLimit > 0) m_maxDescribeIdentifiers = describeLimit;
            LONG storedMegabytes = 0;
            ReadInteger(*this, config_key::MaxStoredOutputMB, &storedMegabytes);
            // Megabytes become bytes: 5 gives 5242880. The value is widened to 64 bits before the
            // shift, because 4096 already gives 4294967296, more than 32 bits hold.
            if (storedMegabytes > 0) m_maxStoredOutputBytes = std::uint64_t(storedMegabytes) << 20;
            LONG xmlMegabytes = 0;
            ReadInteger(*this, config_key::MaxXmlAnswerMB, &xmlMegabytes);
            if (xmlMegabytes > 0) m_maxXmlAnswerBytes = std::uint64_t(xmlMegabytes) << 20;
            m_inheritLayerNames = ReadFlag(*this, config_key::InheritLayerNames);
            m_doSwapAxis = ReadFlag(*this, config_key::DoSwapAxis);
            // This is the configured wish only; Activate can still turn it off for the kind of
            // service it finds.
            m_supportEOProfile = ReadFlag(*this, config_key::SupportEOProfile);
            m_expandColormaps = ReadFlagOnByDefault(*this, config_key::ExpandColormaps);
        }
        m_logger.LogMessage(kLogLevelInfo, kConstructSource, m_logCodeBase + 3,
                            MessageText(kMsgReady));
        return S_OK;
    });
}

HRESULT WCSBaseServer::SetProperty(BSTR name, LPCOLESTR value) {
    return GuardComCall([&] {
        // A null name or value is ignored and still reported as S_OK, so the result does not tell
        // whether anything was stored.
        if (name == nullptr || value == nullptr || !m_configProperties) return S_OK;
        zo::Variant text(value);
        m_configProperties->SetProperty(name, *text.Get());
        return S_OK;
    });
}

// A missing property, an unconvertible value and an empty text all come back as empty text;
// callers cannot tell them apart.
std::u16string WCSBaseServer::GetConfigText(std::u16string_view name) {
    if (!m_configProperties) return {};
    zo::BString key(name);
    zo::Variant value;
    if (FAILED(m_configProperties->GetProperty(key.Get(), value.Out()))) return {};
    if (value.IsText()) return std::u16string(value.Text());
    zo::Variant text;
    // Values that are not text are converted, so a stored integer 25 reads as "25".
    if (FAILED(VariantChangeType(text.Out(), value.Get(), 0, VT_BSTR))) return {};
    return std::u16string(text.Text());
}

// Makes sure the service has a name and a title. The name is the configured one, else
// m_serviceName, else "WCS", and a chosen fallback is written back to the configuration. With
// neither Name nor Title configured and the service name "Relief", both become "Relief".
HRESULT WCSBaseServer::BuildCatalog() {
    return GuardComCall([&] {
        if (!m_configProperties) return S_OK;
        std::u16string name = GetConfigText(BstrView(config_key::Name.Get()));
        if (name.empty()) {
            name = m_serviceName.IsEmpty() ? std::u16string(u"WCS")
                                           : std::u16string(m_serviceName.View());
            SetText(m_configProperties.Get(), config_key::Name, name);
        }
        if (GetConfigText(BstrView(config_key::Title.Get())).empty())
            SetText(m_configProperties.Get(), config_key::Title, name);
        return S_OK;
    });
}
