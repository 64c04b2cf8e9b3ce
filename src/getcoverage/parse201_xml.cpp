// WCS 2.0.1 GetCoverage as an XML document: its elements become the texts of the KVP form.
#include "getcoverage/getcoverage.h"
#include "getcoverage/parse10_common.h"
#include "getcoverage/parse11_xml_children.h"
#include "getcoverage/parse201_common.h"
#include "server/request_context.h"
#include "server/response_writer.h"
#include "server/timer_span.h"
#include "server/wcs_base_server.h"

namespace {

// Values that need another step before they fit the request: the id and media type go to
// ResolveCoverage201, and ReadRequest picks one of the two interpolation texts.
struct Xml201 {
    std::u16string coverageId, mediaType;
    std::u16string globalInterpolation, axisInterpolations;
};

// The separator goes only between entries: "x(1,5)" and then "y(2,8)" with ";" give
// "x(1,5);y(2,8)".
void Append(std::u16string& list, char16_t separator, std::u16string_view item) {
    if (!list.empty()) list += separator;
    list += item;
}

// One DimensionTrim or DimensionSlice: axis[,crs](low,high) or axis[,crs](point).
std::u16string ReadDimension(IXmlReader* reader) {
    // A SlicePoint makes the result a slice even when trim bounds are present too. A missing bound
    // leaves its place empty, as in "x(,20)".
    std::u16string axis, low, high, point;
    bool slice = false;
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name == u"Dimension") {
            axis = XmlElementText(reader);
            const std::u16string crs = XmlAttributeText(reader, u"crs");
            // SubsetReader splits the axis from its CRS at this comma.
            if (!crs.empty()) axis += u"," + crs;
        } else if (name == u"TrimLow") {
            low = XmlElementText(reader);
        } else if (name == u"TrimHigh") {
            high = XmlElementText(reader);
        } else if (name == u"SlicePoint") {
            point = XmlElementText(reader);
            slice = true;
        }
    });
    return slice ? axis + u"(" + point + u")" : axis + u"(" + low + u"," + high + u")";
}

// rangeItem / RangeItem: a component, or an interval start:end.
std::u16string ReadRangeItem(IXmlReader* reader) {
    // One item gives one entry; if it holds several components or intervals, the last one read
    // wins.
    std::u16string item;
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name == u"rangeComponent" || name == u"RangeComponent") {
            item = XmlElementText(reader);
        } else if (name == u"rangeInterval" || name == u"RangeInterval") {
            std::u16string start, end;
            ForEachXmlChild(reader, [&](const std::u16string& part) {
                if (part == u"startComponent") start = XmlElementText(reader);
                if (part == u"endComponent") end = XmlElementText(reader);
            });
            // "band_1" and "band_3" become "band_1:band_3", which AddRangeItems expands to the
            // bands between them.
            item = start + u":" + end;
        }
    });
    return item;
}

void ReadRangeSubset(IXmlReader* reader, Request201& request) {
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name == u"rangeItem" || name == u"RangeItem") Append(request.rangeSubset, u',', ReadRangeItem(reader));
    });
}

// Interpolation: a global method (attribute or globalInterpolation) and per-axis methods,
// which replace it when present.
void ReadInterpolation(IXmlReader* reader, Xml201& x) {
    // The attribute belongs to the element the reader is on now, so it is read before the walk
    // moves on to the children. A globalInterpolation child read later overwrites it.
    const std::u16string method = XmlAttributeText(reader, u"interpolationMethod");
    if (!method.empty()) x.globalInterpolation = method;
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name == u"Interpolation" || name == u"InterpolationAxes" || name == u"InterpolationPerAxis") {
            // These elements can wrap one another, so the method calls itself with the same x and
            // gathers the values of every level there.
            ReadInterpolation(reader, x);
        } else if (name == u"globalInterpolation") {
            x.globalInterpolation = XmlElementText(reader);
        } else if (name == u"InterpolationAxis") {
            // Each axis adds one axis:method pair, and commas separate the pairs.
            Append(x.axisInterpolations, u',',
                   XmlAttributeText(reader, u"axis") + u":" + XmlAttributeText(reader, u"interpolationMethod"));
        }
    });
}

// The children named "axis" and the value children of one scaling item.
struct AxisValues {
    // The extent form uses low and high, the other forms use value.
    std::u16string axis, value, low, high;
};

// The caller names the value element because it differs by form: scaleFactor or targetSize. The
// extent form passes an empty name, which no element has, so value stays empty.
AxisValues ReadAxisValues(IXmlReader* reader, std::u16string_view valueName) {
    AxisValues item;
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name == u"axis") item.axis = XmlElementText(reader);
        if (name == valueName) item.value = XmlElementText(reader);
        if (name == u"low") item.low = XmlElementText(reader);
        if (name == u"high") item.high = XmlElementText(reader);
    });
    return item;
}

// Writes the axis(value) items that ReadScaleItem takes apart again: sizes as "x(800),y(600)",
// extents as "x(0:800)", which ScaleToExtent turns into a width of 800.
void ReadScaleList(IXmlReader* reader, std::u16string_view itemName, std::u16string_view valueName,
                   bool extent, std::u16string& list) {
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        // Leaves only the lambda for this child; the walk goes on with the next one.
        if (name != itemName) return;
        const AxisValues item = ReadAxisValues(reader, valueName);
        Append(list, u',', extent ? item.axis + u"(" + item.low + u":" + item.high + u")"
                                  : item.axis + u"(" + item.value + u")");
    });
}

// Each scaling form fills its own text and none excludes another here. When several are present,
// ParseScaling201 uses the first that is not empty, in the order factor, size, extent, axes.
void ReadExtension(IXmlReader* reader, Request201& request, Xml201& x) {
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name == u"getCoverageWithRangeSubsetting" || name == u"RangeSubset") {
            ReadRangeSubset(reader, request);
        } else if (name == u"Interpolation") {
            ReadInterpolation(reader, x);
        } else if (name == u"ScaleByFactor") {
            ForEachXmlChild(reader, [&](const std::u16string& part) {
                if (part == u"scaleFactor") request.scaling.factor = XmlElementText(reader);
            });
        } else if (name == u"ScaleAxesByFactor") {
            ReadScaleList(reader, u"ScaleAxis", u"scaleFactor", false, request.scaling.axes);
        } else if (name == u"ScaleToSize") {
            ReadScaleList(reader, u"TargetAxisSize", u"targetSize", false, request.scaling.size);
        } else if (name == u"ScaleToExtent") {
            ReadScaleList(reader, u"TargetAxisExtent", u"", true, request.scaling.extent);
        }
    });
}

// A repeated single element overwrites the earlier one, while trims and slices add up in document
// order, joined by ";" as SubsetReader expects.
Xml201 ReadRequest(IXmlReader* reader, Request201& request) {
    Xml201 x;
    ForEachXmlChild(reader, [&](const std::u16string& name) {
        if (name == u"CoverageId") x.coverageId = XmlElementText(reader);
        else if (name == u"Images") request.images = XmlElementText(reader);
        else if (name == u"mediaType") x.mediaType = XmlElementText(reader);
        else if (name == u"format" || name == u"Format") request.format = XmlElementText(reader);
        else if (name == u"DimensionTrim" || name == u"DimensionSlice") Append(request.subsets, u';', ReadDimension(reader));
        else if (name == u"Extension") ReadExtension(reader, request, x);
    });
    // Decided after the walk, because either kind of interpolation may come first in the document.
    request.interpolation = x.axisInterpolations.empty() ? x.globalInterpolation : x.axisInterpolations;
    // A missing format element and an empty one both give this default.
    if (request.format.empty()) request.format = u"image/TIFF";
    return x;
}

}  // namespace

// Reads the whole document into a Request201 first, then resolves the coverage, then runs the
// request. A null reader is refused before the time span starts.
HRESULT ParseGetCoverage201Xml(RequestContext& context, IXmlReader* reader,
                               std::string& contentType) {
    WCSBaseServer& server = context.Server();
    ResponseWriter& out = context.Output();
    contentType.clear();
    if (reader == nullptr) return E_POINTER;
    // Started before the document is read, so that the span covers the reading, and then handed on
    // to RunGetCoverage201.
    const TimerSpan parsing = context.StartSpan();
    Problems& problems = context.Found();
    Request201 request;
    const Xml201 x = ReadRequest(reader, request);
    // Completes the request with the coverage the id names; without one the request is not run.
    if (!ResolveCoverage201(context, x.coverageId, x.mediaType, false, request))
        return E_INVALIDARG;
    return RunGetCoverage201(server, request, true, parsing, problems, out, contentType);
}
