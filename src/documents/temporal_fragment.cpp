#include "documents/temporal_fragment.h"

#include "eo/time_units.h"
#include "host/com/utf.h"
#include "host/core/zo_string.h"
#include "host/services/interfaces.h"
#include "host/time/class_ids.h"
#include "host/time/interfaces.h"
#include "server/catalog_identity.h"
#include "server/request_context.h"
#include "server/wcs_base_server.h"
#include "util/document_names.h"
#include "util/host_object.h"
#include "util/xml_writer.h"

namespace {

namespace gml = document_names::gml;
namespace wcs11 = document_names::wcs11;

// An element name as the version spells it: the local part's first letter lower-cased when
// asked to.
std::string VersionName(std::string_view name, bool lowerFirst) {
    std::string spelled(name);
    const std::size_t first = spelled.size() - document_names::LocalName(name).size();
    if (lowerFirst && first < spelled.size()) {
        char& letter = spelled[first];
        if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter + ('a' - 'A'));
    }
    return spelled;
}

// The fragments stand where the 1.x documents put the temporal domain; a period or an instant
// alone stands where it stands inside the domain.
constexpr int kDomainIndent = 2 * kXmlStep;

}  // namespace

std::string DateText(ITime* time) {
    if (time == nullptr) return {};
    zo::BString pattern(kDateTextPattern);
    zo::BString text;
    if (FAILED(time->QueryTimeString(pattern.Get(), text.Out()))) return {};
    return text.ToUtf8();
}

std::string DateText(DATE date) {
    ComPtr<ITime> time = CreateHostObject<ITime>(CLSID_Time);
    if (!time || FAILED(time->put_OleDate(date))) return {};
    return DateText(time.Get());
}

std::optional<ServiceTimeTexts> ReadServiceTime(IUnknown* serverObject) {
    ComPtr<IImageServer> imageServer;
    ComPtr<IImageServiceInfoSource> source;
    ComPtr<IImageServiceInfo> info;
    if (serverObject == nullptr || FAILED(QueryInterfaceAs(serverObject, imageServer.Out())) ||
        !imageServer || FAILED(QueryInterfaceAs(serverObject, source.Out())) || !source ||
        FAILED(source->GetServiceInfo(info.Out())) || !info)
        return std::nullopt;
    VARIANT_BOOL hasTime = VARIANT_FALSE;
    ComPtr<ITimeExtent> extent;
    if (FAILED(info->get_HasTime(&hasTime)) || hasTime == VARIANT_FALSE ||
        FAILED(info->get_TimeExtent(extent.Out())) || !extent)
        return std::nullopt;
    ComPtr<ITime> start, end;
    extent->get_StartTime(start.Out());
    extent->get_EndTime(end.Out());
    double interval = 0;
    LONG unitCode = 0;
    info->get_TimeInterval(&interval);
    info->get_TimeIntervalUnits(&unitCode);
    zo::BString pattern;
    if (unitCode < 1) info->get_TimeValueFormat(pattern.Out());
    if (!start || !end) return std::nullopt;
    ServiceTimeTexts texts{DateText(start.Get()), DateText(end.Get()),
                           IntervalDuration(interval, unitCode, pattern.View())};
    if (texts.start.empty() || texts.end.empty()) return std::nullopt;
    return texts;
}

std::string BuildTemporalFragment(const ServiceTimeTexts& time, TemporalKind kind,
                                  std::u16string_view idSuffix, std::u16string_view version) {
    const bool lowerNames = version == u"1.0.0";
    const bool lowerPositions = lowerNames || version == u"2.0.1";
    std::string fragment;
    StringSink sink(fragment);
    XmlWriter xml(sink, kDomainIndent);
    switch (kind) {
        case TemporalKind::Period: {
            XmlShift insideDomain(xml, kXmlStep);
            XmlScope period(xml, VersionName(gml::kTimePeriod, lowerNames),
                            {{gml::kId, GmlIdText(u"tp_", idSuffix)}});
            xml.Element(VersionName(gml::kBeginPosition, lowerPositions), time.start);
            xml.Element(VersionName(gml::kEndPosition, lowerPositions), time.end);
            break;
        }
        case TemporalKind::Instant: {
            XmlShift insideDomain(xml, kXmlStep);
            XmlScope instant(xml, VersionName(gml::kTimeInstant, lowerNames),
                             {{gml::kId, GmlIdText(u"ti_", idSuffix)}});
            xml.Element(VersionName(gml::kTimePosition, lowerPositions), time.end);
            break;
        }
        case TemporalKind::Domain: {
            XmlScope domain(xml, VersionName(wcs11::kTemporalDomain, lowerNames));
            XmlScope period(xml, VersionName(wcs11::kTimePeriod, lowerNames));
            xml.Element(VersionName(wcs11::kBeginPosition, lowerPositions), time.start);
            xml.Element(VersionName(wcs11::kEndPosition, lowerPositions), time.end);
            if (!time.duration.empty())
                xml.Element(VersionName(wcs11::kTimeResolution, lowerNames), time.duration);
            break;
        }
    }
    return fragment;
}

std::string TemporalFragment(const WCSBaseServer& server, TemporalKind kind,
                             std::u16string_view idSuffix) {
    std::optional<ServiceTimeTexts> time = ReadServiceTime(server.m_serverObject.Get());
    if (!time) return {};
    return BuildTemporalFragment(*time, kind, idSuffix, RequestVersionOf(server));
}

std::string TimePositions(DATE begin, DATE end) {
    std::string lines;
    StringSink sink(lines);
    // The positions stand where they stand inside a period of the domain.
    XmlWriter xml(sink, kDomainIndent + 2 * kXmlStep);
    xml.Element(VersionName(gml::kBeginPosition, true), DateText(begin));
    xml.Element(VersionName(gml::kEndPosition, true), DateText(end));
    return lines;
}
