// WCS 1.1.x GetCoverage as an XML document.
#include "getcoverage/getcoverage.h"
#include "getcoverage/parse10_common.h"
#include "getcoverage/parse11_common.h"
#include "getcoverage/parse11_xml_children.h"
#include "host/core/class_ids.h"
#include "host/core/wide_compare.h"
#include "util/message_texts.h"
#include "protocol/parameter_checks.h"
#include "server/request_context.h"
#include "server/response_writer.h"
#include "server/timer_span.h"
#include "server/wcs_base_server.h"
#include "util/host_object.h"

namespace {

// Texts that need more work once the whole document has been read. lastInterpolation is
// overwritten by each field that names an interpolation, so with several fields the last one named
// sets the method of the export.
struct Xml11 {
    std::u16string identifier, beginPosition, endPosition, rangeSubset, gridOffsets;
    std::u16string lastInterpolation;
};

// Corners are split at spaces into two numbers each and stored lower pair first: "10 20" and "30
// 40" become {10, 20, 30, 40}. The crs attribute is read while the reader still stands on the box
// itself, before the walk enters its children.
void ReadBoundingBox(IXmlReader* reader, Request11& request) {
    request.boxCrs = XmlAttributeText(reader, u"crs");
    NumberTuple lower, upper;
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name == u"LowerCorner") lower = ReadNumberTuple(XmlElementText(reader), 2, u' ');
        if (name == u"UpperCorner") upper = ReadNumberTuple(XmlElementText(reader), 2, u' ');
    });
    request.box.values = {lower.values[0], lower.values[1], upper.values[0], upper.values[1]};
}

// The box goes straight into the request, while the two time positions stay as text in x until the
// caller can join them. A later TimePeriod overwrites the positions of an earlier one.
void ReadDomainSubset(IXmlReader* reader, Request11& request, Xml11& x) {
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name == u"BoundingBox") {
            ReadBoundingBox(reader, request);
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

// One axis of a field as the KVP form writes it, "[axis[key,key]]": the range subset reading
// turns Band keys into bands of the coverage once it is known.
void ReadAxisSubset(IXmlReader* reader, std::u16string& field) {
    // The axis name and the keys are collected separately, so the result does not depend on the
    // order of Identifier and Key in the document.
    std::u16string axis;
    std::u16string keys;
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name == u"Identifier") axis = XmlElementText(reader);
    });
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name == u"Key") keys += (keys.empty() ? u"" : u",") + XmlElementText(reader);
    });
    // Axis "Band" with keys 1 and 3 is appended as "[Band[1,3]]". ReadAxisKeys, which gets the
    // text after the field's first "[", requires the closing "]]".
    field += u"[" + axis + u"[" + keys + u"]]";
}

// Builds text such as "Field_1:nearest[Band[1,3]]". The name and interpolation are gathered in a
// first walk and the axes in a second, because ParseRangeSubset11 takes the interpolation from
// between the ":" and the next "[". Appending axes as they are met could put them ahead of the
// ":".
std::u16string ReadFieldSubset(IXmlReader* reader, Xml11& x) {
    std::u16string identifier, interpolation;
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name == u"Identifier") identifier = XmlElementText(reader);
        if (name == u"InterpolationType") interpolation = XmlElementText(reader);
    });
    std::u16string field = identifier;
    if (!interpolation.empty()) {
        field += u":" + interpolation;
        x.lastInterpolation = interpolation;
    }
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name == u"AxisSubset") ReadAxisSubset(reader, field);
    });
    return field;
}

// An absent attribute reads as empty text and falls back to the same defaults ReadRequest sets for
// a document that has no Output element.
void ReadOutput(IXmlReader* reader, Request11& request, Xml11& x) {
    const std::u16string format = XmlAttributeText(reader, u"format");
    const std::u16string store = XmlAttributeText(reader, u"store");
    request.format = format.empty() ? u"image/TIFF" : format;
    request.store = store.empty() ? u"False" : store;
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name != u"GridCRS") return;
        ForEachXmlChild(reader, [&](const std::u16string& part) {
            if (part == u"GridBaseCRS") request.gridBaseCrs = XmlElementText(reader);
            if (part == u"GridType") request.gridType = XmlElementText(reader);
            if (part == u"GridOffsets") x.gridOffsets = XmlElementText(reader);
        });
    });
}

// Fills request directly where the text is final and returns the rest in Xml11. Nothing is
// validated here. The band list may be null if it could not be created, which the caller must test
// before using it.
Xml11 ReadRequest(IXmlReader* reader, Request11& request) {
    Xml11 x;
    request.format = u"image/TIFF";
    request.store = u"False";
    request.bands = CreateHostObject<ILongList>(CLSID_LongList);
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name == u"Identifier") {
            x.identifier = XmlElementText(reader);
        } else if (name == u"Images") {
            request.images = XmlElementText(reader);
        } else if (name == u"DomainSubset") {
            ReadDomainSubset(reader, request, x);
        } else if (name == u"RangeSubset") {
            ForEachXmlChild(reader, [&](const std::u16string& part) {
                if (part != u"FieldSubset") return;
                const std::u16string field = ReadFieldSubset(reader, x);
                // Several fields are joined with ";", without a leading separator: the first is
                // stored as it is.
                x.rangeSubset += (x.rangeSubset.empty() ? u"" : u";") + field;
            });
        } else if (name == u"Output") {
            ReadOutput(reader, request, x);
        }
    });
    // The offsets are converted after the walk, so the conversion also runs, on empty text, when
    // the document gives no GridOffsets.
    request.offsets = ReadGridOffsets(x.gridOffsets);
    return x;
}

// A null list counts as empty.
bool IsEmptyList(ILongList* list) {
    LONG count = 0;
    if (list != nullptr) list->get_Count(&count);
    return count == 0;
}

}  // namespace

// Reads the whole document first, then resolves the coverage, format, grid, area, time and range
// in that order. Problems gather in the context's shared list and are reported together at the
// next Report11, so one answer can name several of them. Only a request that passes the last
// report reaches FinishGetCoverage11.
HRESULT ParseGetCoverage11Xml(RequestContext& context, IXmlReader* reader,
                              std::string& contentType) {
    WCSBaseServer& server = context.Server();
    ResponseWriter& out = context.Output();
    contentType.clear();
    if (reader == nullptr) return E_POINTER;
    const TimerSpan parsing = context.StartSpan();
    Problems& problems = context.Found();
    Request11 request;
    Xml11 x = ReadRequest(reader, request);
    if (!request.bands) return E_OUTOFMEMORY;

    // The format, area and range steps below all take this index, so an unresolved coverage is
    // reported at once instead of being carried along.
    request.coverageIndex = server.ResolveCoverageId(x.identifier, problems);
    if (request.coverageIndex < 1) {
        Report11(problems, out);
        return E_INVALIDARG;
    }
    // Problems from here to the area step do not stop the run; they wait in the list.
    CheckGridOffsets11(request, problems);
    request.exportFormat =
        ResolveMimeFormat(server, request.coverageIndex, request.format, problems);
    context.SetFormat(request.exportFormat);
    request.interpolationName = x.lastInterpolation;
    request.interpolation = ParseInterpolation(request.interpolationName);
    if (request.interpolation == kInterpolationUnknown)
        problems.Add(u"InvalidParameterValue", u"INTERPOLATION");

    const LONG gridBaseCode = GridBaseCode11(server, request, problems);
    const Area11 area = ResolveArea11(server, request, gridBaseCode, false, problems);
    // Without an area there is nothing to export. The report also carries the offset, format and
    // interpolation problems found so far.
    if (!area.area) {
        Report11(problems, out);
        return E_INVALIDARG;
    }

    std::u16string rangeSubset = x.rangeSubset;
    // A period needs both ends; with only one of them the time is ignored.
    if (!x.beginPosition.empty() && !x.endPosition.empty()) {
        const std::u16string period = x.beginPosition + u"/" + x.endPosition;
        ParseTimeParameter(server, period, problems, request.timeSelection.Out());
        // Reported before the period is built into the range subset, so a rejected time never
        // reaches the range reading.
        if (Report11(problems, out)) return E_INVALIDARG;
        // With metadata present, the period also travels as an axis: "Field_1" becomes
        // "Field_1[StdTime[begin/end]]". When no field was requested, "emptyVar" takes the place
        // of the field name.
        if (server.m_mdInfo)
            rangeSubset = (rangeSubset.empty() ? std::u16string(u"emptyVar") : rangeSubset) + u"[StdTime[" +
                          period + u"]]";
    }
    if (!rangeSubset.empty()) {
        // A copy, because the range reading writes to it, for example "nearest" when the text has
        // no ":". The request's name and its already parsed code must stay in step.
        std::u16string interpolation = request.interpolationName;
        // The list may already hold problems from earlier steps, so only growth beyond this count
        // tells that the range text was rejected.
        const LONG before = problems.Count();
        // The base reading returns S_OK even for text it rejects and adds the problem to the lists
        // passed here, which is why the count and not the result is tested.
        server.ParseRangeSubset11(request.coverageIndex, rangeSubset, interpolation,
                                  request.bands.Get(), request.rangeText,
                                  request.dimensionSelection.Out(), problems.Codes(),
                                  problems.Locators());
        // The bands the keys selected are checked once the text was read without a problem.
        if (problems.Count() == before)
            server.ValidateBands(request.coverageIndex, request.bands.Get(), problems.Codes(),
                                 problems.Locators());
    }
    // Without band keys the export takes every band.
    if (IsEmptyList(request.bands.Get())) request.bands.Reset();
    if (!EqualsIgnoreAsciiCase(request.store, u"True") && !EqualsIgnoreAsciiCase(request.store, u"False"))
        problems.Add(u"InvalidParameterValue", u"STORE");
    // The last report before the export: format, interpolation, range, band and store problems
    // left in the list all end the request here.
    if (Report11(problems, out)) return E_INVALIDARG;

    return FinishGetCoverage11(server, request, area, gridBaseCode, parsing, kLogParsedXml11,
                               kMsgParsedXml11GetCoverage, problems, out, contentType);
}
