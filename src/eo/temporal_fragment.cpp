/*
 * Reads the time extent of the service and renders it as XML fragments whose element names follow
 * the protocol version. TemporalFragment connects the two halves: ReadServiceTime fetches the
 * texts from the host objects, and BuildTemporalFragment writes them as a period, an instant or a
 * domain. A service without usable time becomes nullopt in the first half and an empty string for
 * the caller, so callers test for emptiness. TimePositions stands apart and formats two given
 * dates.
 */
#include "eo/temporal_fragment.h"

#include "eo/time_units.h"
#include "getcoverage/response_gml_id.h"
#include "host/com/utf.h"
#include "host/core/zo_string.h"
#include "host/services/interfaces.h"
#include "host/time/class_ids.h"
#include "host/time/interfaces.h"
#include "server/wcs_base_server.h"
#include "util/host_object.h"
#include "util/xml_writer.h"

namespace {

// An element name as the version spells it: the local part's first letter lower-cased when
// asked to.
std::string VersionName(std::string_view prefix, std::string_view local, bool lowerFirst) {
    // "gml:" and "BeginPosition" give "gml:beginPosition": the index prefix.size() is the first
    // letter of the local part. Only A to Z is changed, so the locale plays no part.
    std::string name(prefix);
    name += local;
    if (lowerFirst && !local.empty()) {
        char& first = name[prefix.size()];
        if (first >= 'A' && first <= 'Z') first = static_cast<char>(first + ('a' - 'A'));
    }
    return name;
}

std::string GmlId(std::string_view prefix, std::u16string_view suffix) {
    std::u16string id = AsciiToUtf16(prefix);
    id += suffix;
    return Utf16ToUtf8(GmlIdOf(id));
}

}  // namespace

std::string DateText(ITime* time) {
    // Every failure here ends in an empty string, which ReadServiceTime takes as no usable time.
    if (time == nullptr) return {};
    zo::BString pattern(kDateTextPattern);
    zo::BString text;
    if (FAILED(time->QueryTimeString(pattern.Get(), text.Out()))) return {};
    return text.ToUtf8();
}

std::string DateText(DATE date) {
    // Goes through a host time object so that dates and service times are formatted by the same
    // pattern.
    ComPtr<ITime> time = CreateHostObject<ITime>(CLSID_Time);
    if (!time || FAILED(time->put_OleDate(date))) return {};
    return DateText(time.Get());
}

std::optional<ServiceTimeTexts> ReadServiceTime(IUnknown* serverObject) {
    ComPtr<IImageServer> imageServer;
    ComPtr<IImageServiceInfoSource> source;
    ComPtr<IImageServiceInfo> info;
    // Pointers are tested along with the result codes, since a call may succeed and still leave
    // null. imageServer is not used further; the query only establishes that the object is an
    // image server.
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
    // The result codes of both calls are ignored; the null test further down catches a missing
    // start or end.
    extent->get_StartTime(start.Out());
    extent->get_EndTime(end.Out());
    double interval = 0;
    LONG unitCode = 0;
    info->get_TimeInterval(&interval);
    info->get_TimeIntervalUnits(&unitCode);
    zo::BString pattern;
    // The format is needed only without a unit code, the one case in which IntervalDuration looks
    // at the pattern. The code also stays 0 when it could not be read.
    if (unitCode < 1) info->get_TimeValueFormat(pattern.Out());
    if (!start || !end) return std::nullopt;
    ServiceTimeTexts texts{DateText(start.Get()), DateText(end.Get()),
                           IntervalDuration(interval, unitCode, pattern.View())};
    // Start and end are required, but the duration may be empty, and the Domain form then omits
    // its resolution element.
    if (texts.start.empty() || texts.end.empty()) return std::nullopt;
    return texts;
}

std::string BuildTemporalFragment(const ServiceTimeTexts& time, TemporalKind kind,
                                  std::u16string_view idSuffix, std::u16string_view version) {
    // Version 1.0.0 lowers all names, giving "gml:timePeriod" and "gml:beginPosition". Version
    // 2.0.1 lowers only the positions, giving "gml:TimePeriod" with "gml:beginPosition". Other
    // versions keep the capitals throughout.
    const bool lowerNames = version == u"1.0.0";
    const bool lowerPositions = lowerNames || version == u"2.0.1";
    std::string fragment;
    StringSink sink(fragment);
    XmlWriter xml(sink);
    switch (kind) {
        // The braces matter: the scope must end, and write its end tag into fragment, before the
        // function returns the string.
        case TemporalKind::Period: {
            XmlScope period(xml, VersionName("gml:", "TimePeriod", lowerNames), 6,
                            {{"gml:id", GmlId("tp_", idSuffix)}});
            xml.Element(VersionName("gml:", "BeginPosition", lowerPositions), time.start, 8);
            xml.Element(VersionName("gml:", "EndPosition", lowerPositions), time.end, 8);
            break;
        }
        case TemporalKind::Instant: {
            XmlScope instant(xml, VersionName("gml:", "TimeInstant", lowerNames), 6,
                             {{"gml:id", GmlId("ti_", idSuffix)}});
            // An instant is represented by the end of the service's time.
            xml.Element(VersionName("gml:", "TimePosition", lowerPositions), time.end, 8);
            break;
        }
        // The domain form has neither the gml prefix nor an id, so idSuffix has no effect here.
        case TemporalKind::Domain: {
            XmlScope domain(xml, VersionName("", "TemporalDomain", lowerNames), 4);
            XmlScope period(xml, VersionName("", "TimePeriod", lowerNames), 6);
            xml.Element(VersionName("", "BeginPosition", lowerPositions), time.start, 8);
            xml.Element(VersionName("", "EndPosition", lowerPositions), time.end, 8);
            if (!time.duration.empty())
                xml.Element(VersionName("", "TimeResolution", lowerNames), time.duration, 8);
            break;
        }
    }
    return fragment;
}

std::string TemporalFragment(const WCSBaseServer& server, TemporalKind kind,
                             std::u16string_view idSuffix) {
    // The service is asked anew on each call; nothing is kept between a request for the period and
    // one for the instant.
    std::optional<ServiceTimeTexts> time = ReadServiceTime(server.m_serverObject.Get());
    if (!time) return {};
    return BuildTemporalFragment(*time, kind, idSuffix, server.m_requestVersion.View());
}

std::string TimePositions(DATE begin, DATE end) {
    std::string lines;
    StringSink sink(lines);
    XmlWriter xml(sink);
    // The spelling is fixed here and does not depend on the request's version.
    xml.Element("gml:beginPosition", DateText(begin), 8);
    xml.Element("gml:endPosition", DateText(end), 8);
    return lines;
}
