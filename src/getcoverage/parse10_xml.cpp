// WCS 1.0.0 GetCoverage as an XML document.
#include <cmath>
#include <limits>

#include "getcoverage/getcoverage.h"
#include "getcoverage/parse10_common.h"
#include "getcoverage/request_numbers.h"
#include "getcoverage/parse11_xml_children.h"
#include "getcoverage/request_log.h"
#include "host/com/utf.h"
#include "host/core/class_ids.h"
#include "host/core/narrow_format.h"
#include "host/geometry/interfaces.h"
#include "host/xml/interfaces.h"
#include "util/message_texts.h"
#include "protocol/parameter_checks.h"
#include "server/request_context.h"
#include "server/response_writer.h"
#include "server/timer_span.h"
#include "server/wcs_base_server.h"
#include "util/host_object.h"
#include "protocol/number_text.h"

namespace {

struct Xml10 {
    std::u16string coverage, images, srsName, interpolation, responseCrs, format;
    std::u16string beginPosition, endPosition;
    NumberTuple lowerCorner, upperCorner;  // the first pos, the last later pos
    int positions = 0;
    NumberTuple low, high;                 // grid envelope
    ComPtr<ILongList> bands;
};

// Corners are told apart by order alone: the first pos is the lower one and each later pos
// overwrites the upper, so of three the middle one is lost. Their order is checked later.
void ReadEnvelope(IXmlReader* reader, Xml10& x) {
    x.srsName = XmlAttributeText(reader, u"srsName");
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name != u"pos") return;
        const NumberTuple pos = ReadNumberTuple(XmlElementText(reader), 2, u' ');
        if (x.positions++ == 0)
            x.lowerCorner = pos;
        else
            x.upperCorner = pos;
    });
}

// Two grid indexes: whole numbers (NaN each otherwise, which the grid check refuses).
NumberTuple ReadGridIndexes(std::u16string_view text) {
    NumberTuple indexes = ReadNumberTuple(text, 2, u' ');
    // A text such as "0 10.5" becomes 0 and NaN here. A value that is already NaN differs from
    // itself and stays NaN; infinity passes this test and falls to the AllFinite check later.
    for (double& index : indexes.values)
        if (std::trunc(index) != index) index = std::numeric_limits<double>::quiet_NaN();
    return indexes;
}

void ReadGrid(IXmlReader* reader, Xml10& x) {
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name != u"limits") return;
        ForEachXmlChild(reader, [&](const std::u16string& limit) {
            if (limit != u"GridEnvelope") return;
            ForEachXmlChild(reader, [&](const std::u16string& corner) {
                const NumberTuple values = ReadGridIndexes(XmlElementText(reader));
                if (corner == u"low")
                    x.low = values;
                else
                    x.high = values;
            });
        });
    });
}

// The envelope gives the box and the grid gives the output size. They may come in either order, as
// each writes its own fields.
void ReadDomainSubset(IXmlReader* reader, Xml10& x) {
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name == u"spatialSubset") {
            ForEachXmlChild(reader, [&](const std::u16string& part) {
                if (part == u"Envelope") ReadEnvelope(reader, x);
                if (part == u"Grid" || part == u"RectifiedGrid") ReadGrid(reader, x);
            });
        } else if (name == u"TemporalSubset") {
            ForEachXmlChild(reader, [&](const std::u16string& part) {
                if (part != u"TimePeriod") return;
                ForEachXmlChild(reader, [&](const std::u16string& end) {
                    if (end == u"BeginPosition") x.beginPosition = XmlElementText(reader);
                    if (end == u"EndPosition") x.endPosition = XmlElementText(reader);
                });
            });
        }
    });
}

void ReadRangeSubset(IXmlReader* reader, Xml10& x) {
    // Created once, so that several rangeSubset or axisSubset elements add to one list. Without a
    // rangeSubset element the list stays null.
    if (!x.bands) x.bands = CreateHostObject<ILongList>(CLSID_LongList);
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name != u"axisSubset") return;
        ForEachXmlChild(reader, [&](const std::u16string& value) {
            if (value != u"singleValue" || !x.bands) return;
            // A value that is no whole number can be no band: 0 makes the band check refuse it.
            x.bands->Add(ReadWholeNumber(XmlElementText(reader)).value_or(0));
        });
    });
}

// Dispatches on the element name, so the order of the elements does not matter, and of a repeated
// text element the last one wins. Unknown names are passed over; a missing element shows only in
// the later checks.
Xml10 ReadRequest(IXmlReader* reader) {
    Xml10 x;
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name == u"sourceCoverage") x.coverage = XmlElementText(reader);
        else if (name == u"images" || name == u"Images") x.images = XmlElementText(reader);
        else if (name == u"domainSubset") ReadDomainSubset(reader, x);
        else if (name == u"rangeSubset") ReadRangeSubset(reader, x);
        else if (name == u"interpolationMethod") x.interpolation = XmlElementText(reader);
        else if (name == u"output") {
            ForEachXmlChild(reader, [&](const std::u16string& part) {
                if (part == u"crs") x.responseCrs = XmlElementText(reader);
                if (part == u"format") x.format = XmlElementText(reader);
            });
        }
    });
    return x;
}

void LogParameters(WCSBaseServer& server, const Xml10& x) {
    // The strings from Utf16ToUtf8 are temporaries that live until this statement ends, so their
    // c_str() pointers hold during the call but must not be kept.
    const std::string text = FormatNarrowText(
        "GetCoverage/GridEnvelope: (%g %g %g %g), BBox = (%.15g %.15g %.15g %.15g), CRS= %s, Format = %s",
        x.low.values[0], x.low.values[1], x.high.values[0], x.high.values[1], x.lowerCorner.values[0],
        x.lowerCorner.values[1], x.upperCorner.values[0], x.upperCorner.values[1],
        Utf16ToUtf8(x.srsName).c_str(), Utf16ToUtf8(x.format).c_str());
    LogGetCoverage(server, kGetCoverageTraceLevel, kLogParameterSummary, Utf8ToUtf16(text));
}

// A grid size that a 32-bit export can have.
bool IsSoundSize(double size) {
    return std::isfinite(size) && size >= 1 && size <= 2147483647.0;
}

}  // namespace

// Reads the whole document first and then checks it, so that one exception report can name several
// bad parameters. A bad coverage ends the request at once, as the later checks need its index. The
// export size and the time are looked at only after the other checks found nothing. A null reader
// returns E_POINTER without a report.
HRESULT ParseGetCoverage10Xml(RequestContext& context, IXmlReader* reader,
                              std::string& contentType) {
    WCSBaseServer& server = context.Server();
    ResponseWriter& out = context.Output();
    contentType.clear();
    if (reader == nullptr) return E_POINTER;
    const TimerSpan parsing = context.StartSpan();
    Xml10 x = ReadRequest(reader);
    const double minX = x.lowerCorner.values[0], minY = x.lowerCorner.values[1];
    const double maxX = x.upperCorner.values[0], maxY = x.upperCorner.values[1];
    // Both grid indexes are inclusive, hence the 1: low 0 and high 255 make 256 columns. A NaN
    // index carries through to the size and is refused by the grid check below.
    const double width = (x.high.values[0] - x.low.values[0]) + 1;
    const double height = (x.high.values[1] - x.low.values[1]) + 1;
    LogParameters(server, x);

    Problems& problems = context.Found();
    const LONG coverageIndex = server.ResolveCoverageId(x.coverage, problems);
    if (coverageIndex < 1 || problems.Any()) {
        Report10(problems, out);
        return E_INVALIDARG;
    }

    // Comparisons with NaN are false, so the two <= tests alone would let an unreadable corner
    // pass; the finite test closes that gap. A box with equal edges is refused too.
    const bool boxFinite = x.lowerCorner.AllFinite() && x.upperCorner.AllFinite();
    if (!boxFinite || maxX <= minX || maxY <= minY) problems.Add(u"InvalidParameterValue", u"BBOX");
    // High must exceed low, so the smallest accepted grid is 2 by 2. IsSoundSize guards the other
    // end: low 0 and high 2147483647 give 2147483648, one more than a signed 32-bit size holds.
    if (!x.low.AllFinite() || !x.high.AllFinite() || x.high.values[0] <= x.low.values[0] ||
        x.high.values[1] <= x.low.values[1] || !IsSoundSize(width) || !IsSoundSize(height))
        problems.Add(u"InvalidParameterValue", u"GRID ENVELOPE");

    ComPtr<ISpatialReference> reference = ResolveRequestCrs10(server, x.srsName, problems);
    CoverageRequest request;
    request.format = ResolveFormat10(server, coverageIndex, x.format, problems);
    context.SetFormat(request.format);
    request.interpolation = ParseInterpolation(x.interpolation);
    if (request.interpolation == kInterpolationUnknown)
        problems.Add(u"InvalidParameterValue", u"INTERPOLATION");

    ComPtr<IEnvelope> area;
    // Built even when the box was refused, because the checks below take the envelope and their
    // findings belong in the same report.
    CreateEnvelope(minX, minY, maxX, maxY, reference.Get(), area.Out());
    if (!area) return E_OUTOFMEMORY;
    ApplyResponseCrs10(server, x.responseCrs, x.srsName, area.Get(), problems);
    server.ValidateBands(coverageIndex, x.bands.Get(), problems.Codes(), problems.Locators());
    CheckAreaTouchesCoverage(server, coverageIndex, area.Get(), u"BBOX", problems);
    CheckImageSizeLimit(server, width, height, problems);
    // Everything found so far goes out here, so CheckExportSize runs only for a request without a
    // problem.
    if (Report10(problems, out)) return E_INVALIDARG;
    CheckExportSize(server, coverageIndex, x.bands.Get(), width, height, u"InvalidParameterValue",
                    u"GRID ENVELOPE", problems);
    if (Report10(problems, out)) return E_INVALIDARG;

    // The period is checked, but only an image service receives it (through the range subset).
    ComPtr<IUnknown> timeSelection, dimensionSelection;
    // The two ends are joined as begin/end into the single text ParseTime10 takes; with only one
    // of them given no time is parsed. The call also fills rangeText and dimensionSelection, so it
    // must come before the request is run.
    if (!x.beginPosition.empty() && !x.endPosition.empty() &&
        !ParseTime10(server, coverageIndex, x.beginPosition + u"/" + x.endPosition, problems,
                     &timeSelection, &request.rangeText, &dimensionSelection)) {
        Report10(problems, out);
        return E_INVALIDARG;
    }
    LogParsed(server, parsing, kLogParsedXml10, kMsgParsedXml10GetCoverage);

    request.coverageIndex = coverageIndex;
    request.images = x.images;
    request.bands = x.bands.Get();
    request.area = area.Get();
    request.width = width;
    request.height = height;
    request.output = &out;
    request.dimensionSelection = dimensionSelection.Get();
    return RunGetCoverage10(server, request, problems, contentType);
}
