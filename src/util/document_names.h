/*
 * Holds the fixed vocabulary of the documents as compile-time string views over literals, so a
 * name needs no allocation and can be kept without copying. Nested namespaces let one constant
 * name stand for different markup, such as wcs10::kFees and ows::kFees, and a writer picks the
 * group that fits its version. The prefix inside a qualified name and the group's kPrefix are
 * separate literals, so they have to be changed together. LocalName serves writers that bind
 * another prefix, and three small functions at the end append an EPSG code to an identifier
 * prefix.
 */
#pragma once
// The names of the capabilities, description and coverage documents, in one place: namespace
// URIs and prefixes, schema locations, element and attribute names (grouped by namespace), and
// the reference-system identifiers the documents write.
//
// Element names carry the prefix the documents bind (the 1.0.0 and 1.1.x elements of the WCS
// namespace are unprefixed, being in the default namespace). LocalName strips a prefix where a
// writer chooses its own (the 1.1.x OWS elements are "owcs:" in 1.1.0 and "ows:" after).

#include <string>
#include <string_view>

namespace document_names {

// The part of a qualified name after its prefix.
constexpr std::string_view LocalName(std::string_view qualified) {
    // In "ows:Title" the colon is at index 3, so substr(4) yields "Title". Without a colon find
    // returns npos, and npos + 1 wraps to 0, so the whole name comes back unchanged. Only the
    // first colon counts: this suits qualified names but not URNs, which would lose just their
    // leading "urn:".
    return qualified.substr(qualified.find(':') + 1);
}

// Attributes without a namespace.
namespace attribute {
// In XML an attribute without a prefix belongs to no namespace, not even the default one, so these
// can be used on elements of different groups.
inline constexpr std::string_view kVersion = "version";
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kAbout = "about";
inline constexpr std::string_view kMetadataType = "metadataType";
inline constexpr std::string_view kSrsName = "srsName";
// GML puts this on a grid, as the number of its axes; kSrsDimension below is a different attribute
// and counts the coordinates of a position.
inline constexpr std::string_view kDimension = "dimension";
inline constexpr std::string_view kCrs = "crs";
inline constexpr std::string_view kIdentifier = "identifier";
inline constexpr std::string_view kNativeFormat = "nativeFormat";
// Lower case, unlike the element wcs11::kDefault; XML names are case-sensitive, so the two cannot
// stand in for each other.
inline constexpr std::string_view kDefault = "default";
// An attribute with the same local name as the element gml::kAxisLabels.
inline constexpr std::string_view kAxisLabels = "axisLabels";
inline constexpr std::string_view kUomLabels = "uomLabels";
inline constexpr std::string_view kSrsDimension = "srsDimension";
// In SWE Common this attribute of a nil value says why the value is missing; kNilInapplicableUri
// below is such a reason.
inline constexpr std::string_view kReason = "reason";
inline constexpr std::string_view kCode = "code";
}  // namespace attribute

// The operation names: element names in 1.0.0, "name" values of the OWS operations after.
namespace operation {
// One spelling serves as a tag in one version and as an attribute value in the others, so a change
// here reaches both kinds of document.
inline constexpr std::string_view kGetCapabilities = "GetCapabilities";
inline constexpr std::string_view kDescribeCoverage = "DescribeCoverage";
inline constexpr std::string_view kGetCoverage = "GetCoverage";
inline constexpr std::string_view kDescribeEOCoverageSet = "DescribeEOCoverageSet";
}  // namespace operation

namespace xsi {
inline constexpr std::string_view kPrefix = "xsi";
// A namespace URI is a name that XML parsers compare character by character. A changed letter or
// an added slash makes it a different namespace, even if the address still opens in a browser.
inline constexpr std::string_view kUri = "http://www.w3.org/2001/XMLSchema-instance";
// The value of this attribute is a blank-separated list of pairs, each a namespace URI followed by
// the place of its schema; the lists are in schema_location below.
inline constexpr std::string_view kSchemaLocation = "xsi:schemaLocation";
}  // namespace xsi

namespace xlink {
inline constexpr std::string_view kPrefix = "xlink";
inline constexpr std::string_view kUri = "http://www.w3.org/1999/xlink";
// The prefix is written into the name, so the element or one of its ancestors must bind
// xlink::kPrefix to xlink::kUri.
inline constexpr std::string_view kHref = "xlink:href";
inline constexpr std::string_view kRole = "xlink:role";
inline constexpr std::string_view kType = "xlink:type";
}  // namespace xlink

// WCS 1.0.0, the default namespace of its documents.
namespace wcs10 {
// This URI carries no version number, unlike those of 1.1 and 2.0.
inline constexpr std::string_view kUri = "http://www.opengis.net/wcs";
// The root name differs from the plain "Capabilities" of wcs11, so the two groups cannot share it.
inline constexpr std::string_view kCapabilities = "WCS_Capabilities";
inline constexpr std::string_view kService = "Service";
inline constexpr std::string_view kMetadataLink = "metadataLink";
inline constexpr std::string_view kDescription = "description";
// An element with the same text as attribute::kName; keeping both shows at the point of use which
// kind is written.
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kLabel = "label";
inline constexpr std::string_view kKeywords = "keywords";
inline constexpr std::string_view kKeyword = "keyword";
inline constexpr std::string_view kResponsibleParty = "responsibleParty";
inline constexpr std::string_view kIndividualName = "individualName";
inline constexpr std::string_view kOrganisationName = "organisationName";
inline constexpr std::string_view kPositionName = "positionName";
inline constexpr std::string_view kContactInfo = "contactInfo";
inline constexpr std::string_view kPhone = "phone";
inline constexpr std::string_view kVoice = "voice";
inline constexpr std::string_view kFacsimile = "facsimile";
inline constexpr std::string_view kAddress = "address";
inline constexpr std::string_view kDeliveryPoint = "deliveryPoint";
inline constexpr std::string_view kCity = "city";
inline constexpr std::string_view kAdministrativeArea = "administrativeArea";
inline constexpr std::string_view kPostalCode = "postalCode";
inline constexpr std::string_view kCountry = "country";
inline constexpr std::string_view kElectronicMailAddress = "electronicMailAddress";
// Differs from kOnlineResource below only in its first letter. This one belongs to the contact
// details, the other to the request addresses, and a reader that respects case would not accept
// one for the other.
inline constexpr std::string_view kContactOnlineResource = "onlineResource";
inline constexpr std::string_view kFees = "fees";
inline constexpr std::string_view kAccessConstraints = "accessConstraints";
inline constexpr std::string_view kCapability = "Capability";
inline constexpr std::string_view kRequest = "Request";
// OWS shortens this to "DCP", so ows::kDcp with its prefix stripped does not give the 1.0.0 name.
inline constexpr std::string_view kDcpType = "DCPType";
inline constexpr std::string_view kHttp = "HTTP";
inline constexpr std::string_view kGet = "Get";
inline constexpr std::string_view kPost = "Post";
inline constexpr std::string_view kOnlineResource = "OnlineResource";
inline constexpr std::string_view kException = "Exception";
// The singular form with a capital; kFormats below is a lower-case plural and a different element.
inline constexpr std::string_view kFormat = "Format";
inline constexpr std::string_view kContentMetadata = "ContentMetadata";
inline constexpr std::string_view kCoverageOfferingBrief = "CoverageOfferingBrief";
// Longitude comes before latitude in this envelope, as the name says.
inline constexpr std::string_view kLonLatEnvelope = "lonLatEnvelope";
inline constexpr std::string_view kCoverageDescription = "CoverageDescription";
inline constexpr std::string_view kCoverageOffering = "CoverageOffering";
inline constexpr std::string_view kDomainSet = "domainSet";
inline constexpr std::string_view kSpatialDomain = "spatialDomain";
// The lower-case element is the property that encloses the upper-case RangeSet object, following
// the GML habit of alternating properties and objects. The Property suffix keeps the two constants
// apart, since their texts differ only in the first letter.
inline constexpr std::string_view kRangeSetProperty = "rangeSet";
inline constexpr std::string_view kRangeSet = "RangeSet";
// The same pairing as for the range set: a lower-case property around an upper-case object.
inline constexpr std::string_view kAxisDescriptionProperty = "axisDescription";
inline constexpr std::string_view kAxisDescription = "AxisDescription";
inline constexpr std::string_view kValues = "values";
// Holds one value of an axis; kValues above is the list around such entries.
inline constexpr std::string_view kSingleValue = "singleValue";
inline constexpr std::string_view kNullValues = "nullValues";
// The plural with a small final s is part of the name; 1.1 has the singular wcs11::kSupportedCrs
// instead.
inline constexpr std::string_view kSupportedCrss = "supportedCRSs";
inline constexpr std::string_view kRequestResponseCrss = "requestResponseCRSs";
inline constexpr std::string_view kNativeCrss = "nativeCRSs";
inline constexpr std::string_view kSupportedFormats = "supportedFormats";
inline constexpr std::string_view kFormats = "formats";
inline constexpr std::string_view kSupportedInterpolations = "supportedInterpolations";
// Lower case here and upper case in wcs11, so the constant has to come from the group of the
// version being written.
inline constexpr std::string_view kInterpolationMethod = "interpolationMethod";
}  // namespace wcs10

// The size limit both 1.x descriptions add (in their default namespace).
namespace wcs1x {
// These names have no prefix, so they fall into whatever default namespace the enclosing document
// declares; that is why one group can serve both versions.
inline constexpr std::string_view kDimensionLimit = "dimensionLimit";
inline constexpr std::string_view kRows = "rows";
inline constexpr std::string_view kColumns = "columns";
}  // namespace wcs1x

// WCS 1.1, the default namespace of the 1.1.x documents. The temporal names are also those of
// 1.0.0, which writes them with a lower-case first letter.
namespace wcs11 {
// As the default namespace it is bound without a prefix, and the element names below therefore
// have none.
inline constexpr std::string_view kUri = "http://www.opengis.net/wcs/1.1";
inline constexpr std::string_view kCapabilities = "Capabilities";
inline constexpr std::string_view kContents = "Contents";
inline constexpr std::string_view kCoverageSummary = "CoverageSummary";
// The element, with a capital; attribute::kIdentifier is the lower-case attribute.
inline constexpr std::string_view kIdentifier = "Identifier";
inline constexpr std::string_view kSupportedCrs = "SupportedCRS";
inline constexpr std::string_view kSupportedFormat = "SupportedFormat";
inline constexpr std::string_view kCoverageDescription = "CoverageDescription";
inline constexpr std::string_view kDomain = "Domain";
inline constexpr std::string_view kSpatialDomain = "SpatialDomain";
inline constexpr std::string_view kGridCrs = "GridCRS";
// Names the reference system in which the origin and the offsets of the grid are expressed.
inline constexpr std::string_view kGridBaseCrs = "GridBaseCRS";
inline constexpr std::string_view kGridOrigin = "GridOrigin";
// The steps of the grid in units of the base reference system. For a north-up raster with 30 unit
// cells and rows running downwards, the row step is -30.
inline constexpr std::string_view kGridOffsets = "GridOffsets";
inline constexpr std::string_view kRange = "Range";
inline constexpr std::string_view kField = "Field";
inline constexpr std::string_view kDefinition = "Definition";
inline constexpr std::string_view kNullValue = "NullValue";
// The plural is the container and the singular below is one entry in it.
inline constexpr std::string_view kInterpolationMethods = "InterpolationMethods";
inline constexpr std::string_view kInterpolationMethod = "InterpolationMethod";
inline constexpr std::string_view kDefault = "Default";
inline constexpr std::string_view kAxis = "Axis";
inline constexpr std::string_view kAvailableKeys = "AvailableKeys";
inline constexpr std::string_view kKey = "Key";
// The root of the manifest and, below it, one entry for each coverage.
inline constexpr std::string_view kCoverages = "Coverages";
inline constexpr std::string_view kCoverage = "Coverage";
// Unprefixed, so it is not the same element as ows::kReference.
inline constexpr std::string_view kReference = "Reference";
// From here to the end of the group the first letter must be lowered for 1.0.0: "TemporalDomain"
// becomes "temporalDomain" and "BeginPosition" becomes "beginPosition".
inline constexpr std::string_view kTemporalDomain = "TemporalDomain";
inline constexpr std::string_view kTimePeriod = "TimePeriod";
inline constexpr std::string_view kBeginPosition = "BeginPosition";
inline constexpr std::string_view kEndPosition = "EndPosition";
inline constexpr std::string_view kTimeResolution = "TimeResolution";
}  // namespace wcs11

// OWS: the plain namespace and the WCS 1.1 profile of 1.1.0, OWS 1.1 of 1.1.1 and 1.1.2, OWS
// 2.0 of 2.0.1; the elements are the same.
namespace ows {
inline constexpr std::string_view kPrefix = "ows";
// A writer for 1.1.0 joins this with a local name: "ows:Title" passes through LocalName as "Title"
// and is written as "owcs:Title".
inline constexpr std::string_view kPrefixWcs110 = "owcs";
// Four URIs follow for one set of element names. The prefix does not tell a parser which OWS
// version is meant, only the URI bound to it does, so the binding has to match the document
// version.
inline constexpr std::string_view kUri = "http://www.opengis.net/ows";
inline constexpr std::string_view kUriWcs110 = "http://www.opengis.net/wcs/1.1/ows";
inline constexpr std::string_view kUri11 = "http://www.opengis.net/ows/1.1";
inline constexpr std::string_view kUri20 = "http://www.opengis.net/ows/2.0";
// From here on the names carry the "ows:" prefix literally; a document that binds a different
// prefix must not write them as they are.
inline constexpr std::string_view kServiceIdentification = "ows:ServiceIdentification";
inline constexpr std::string_view kTitle = "ows:Title";
inline constexpr std::string_view kAbstract = "ows:Abstract";
inline constexpr std::string_view kKeywords = "ows:Keywords";
inline constexpr std::string_view kKeyword = "ows:Keyword";
inline constexpr std::string_view kServiceType = "ows:ServiceType";
inline constexpr std::string_view kServiceTypeVersion = "ows:ServiceTypeVersion";
inline constexpr std::string_view kProfile = "ows:Profile";
inline constexpr std::string_view kFees = "ows:Fees";
inline constexpr std::string_view kAccessConstraints = "ows:AccessConstraints";
inline constexpr std::string_view kServiceProvider = "ows:ServiceProvider";
inline constexpr std::string_view kProviderName = "ows:ProviderName";
inline constexpr std::string_view kProviderSite = "ows:ProviderSite";
inline constexpr std::string_view kServiceContact = "ows:ServiceContact";
inline constexpr std::string_view kIndividualName = "ows:IndividualName";
inline constexpr std::string_view kPositionName = "ows:PositionName";
inline constexpr std::string_view kContactInfo = "ows:ContactInfo";
inline constexpr std::string_view kPhone = "ows:Phone";
inline constexpr std::string_view kVoice = "ows:Voice";
inline constexpr std::string_view kFacsimile = "ows:Facsimile";
inline constexpr std::string_view kAddress = "ows:Address";
inline constexpr std::string_view kDeliveryPoint = "ows:DeliveryPoint";
inline constexpr std::string_view kCity = "ows:City";
inline constexpr std::string_view kAdministrativeArea = "ows:AdministrativeArea";
inline constexpr std::string_view kPostalCode = "ows:PostalCode";
inline constexpr std::string_view kCountry = "ows:Country";
inline constexpr std::string_view kElectronicMailAddress = "ows:ElectronicMailAddress";
// With the prefix stripped this equals wcs10::kOnlineResource, not the lower-case contact element
// of 1.0.0.
inline constexpr std::string_view kOnlineResource = "ows:OnlineResource";
inline constexpr std::string_view kHoursOfService = "ows:HoursOfService";
inline constexpr std::string_view kContactInstructions = "ows:ContactInstructions";
inline constexpr std::string_view kRole = "ows:Role";
inline constexpr std::string_view kOperationsMetadata = "ows:OperationsMetadata";
inline constexpr std::string_view kOperation = "ows:Operation";
// One operation lists its addresses below this element, through kHttp and then kGet or kPost.
inline constexpr std::string_view kDcp = "ows:DCP";
inline constexpr std::string_view kHttp = "ows:HTTP";
inline constexpr std::string_view kGet = "ows:Get";
inline constexpr std::string_view kPost = "ows:Post";
inline constexpr std::string_view kParameter = "ows:Parameter";
inline constexpr std::string_view kConstraint = "ows:Constraint";
// In OWS this, kAnyValue and kAllowedValues are alternatives for describing the domain of a
// parameter or constraint; one element states just one of them.
inline constexpr std::string_view kNoValues = "ows:NoValues";
inline constexpr std::string_view kDefaultValue = "ows:DefaultValue";
inline constexpr std::string_view kAnyValue = "ows:AnyValue";
inline constexpr std::string_view kAllowedValues = "ows:AllowedValues";
inline constexpr std::string_view kValue = "ows:Value";
// A range is given by its two limits below, whereas kValue lists a single allowed value.
inline constexpr std::string_view kRange = "ows:Range";
inline constexpr std::string_view kMinimumValue = "ows:MinimumValue";
inline constexpr std::string_view kMaximumValue = "ows:MaximumValue";
inline constexpr std::string_view kDataType = "ows:DataType";
// The reference system is fixed for this box, with longitude first. The general kBoundingBox below
// can be in any system, so its corner order depends on the system its crs attribute names.
inline constexpr std::string_view kWgs84BoundingBox = "ows:WGS84BoundingBox";
inline constexpr std::string_view kBoundingBox = "ows:BoundingBox";
// Capitalized in OWS, whereas the corners in the gml group start with a lower-case letter;
// LocalName cannot turn one into the other.
inline constexpr std::string_view kLowerCorner = "ows:LowerCorner";
inline constexpr std::string_view kUpperCorner = "ows:UpperCorner";
inline constexpr std::string_view kReference = "ows:Reference";
}  // namespace ows

// GML 3.1 ("gml" in the 1.x documents) and GML 3.2 (2.0.1) share the prefix and these names.
// The time names are written as the 1.1.x documents spell them; the other versions lower the
// first letter of the local name.
namespace gml {
inline constexpr std::string_view kPrefix = "gml";
// This URI and kUri32 are bound to the same prefix, so a document can have only one of them in
// force at a given element. The names below do not show which GML version they belong to.
inline constexpr std::string_view kUri = "http://www.opengis.net/gml";
inline constexpr std::string_view kUri32 = "http://www.opengis.net/gml/3.2";
// An attribute, although it is prefixed like the elements. Its value is an XML ID: unique within
// the document and not starting with a digit, so a coverage named "1" needs some leading letter or
// underscore.
inline constexpr std::string_view kId = "gml:id";
// Holds a single position; kPosList below holds all positions of a ring in one text.
inline constexpr std::string_view kPos = "gml:pos";
inline constexpr std::string_view kEnvelope = "gml:Envelope";
inline constexpr std::string_view kRectifiedGrid = "gml:RectifiedGrid";
// Encloses the grid envelope, whose kLow and kHigh are inclusive cell indexes in GML. A grid of
// 512 by 256 cells that starts at 0 has low "0 0" and high "511 255".
inline constexpr std::string_view kLimits = "gml:limits";
inline constexpr std::string_view kGridEnvelope = "gml:GridEnvelope";
inline constexpr std::string_view kLow = "gml:low";
inline constexpr std::string_view kHigh = "gml:high";
// Repeated once for each axis, whereas kAxisLabels holds the labels of all axes in one
// blank-separated list.
inline constexpr std::string_view kAxisName = "gml:axisName";
inline constexpr std::string_view kAxisLabels = "gml:axisLabels";
inline constexpr std::string_view kOrigin = "gml:origin";
// Written once for each grid axis, so a two-dimensional grid has two of them.
inline constexpr std::string_view kOffsetVector = "gml:offsetVector";
inline constexpr std::string_view kPoint = "gml:Point";
// The property around an envelope; kEnvelope itself holds the two corners below.
inline constexpr std::string_view kBoundedBy = "gml:boundedBy";
inline constexpr std::string_view kLowerCorner = "gml:lowerCorner";
inline constexpr std::string_view kUpperCorner = "gml:upperCorner";
inline constexpr std::string_view kDomainSet = "gml:domainSet";
inline constexpr std::string_view kMultiSurface = "gml:MultiSurface";
// The plural property can hold several surfaces in one element.
inline constexpr std::string_view kSurfaceMembers = "gml:surfaceMembers";
inline constexpr std::string_view kPolygon = "gml:Polygon";
inline constexpr std::string_view kExterior = "gml:exterior";
// A ring has to be closed, so its first position is repeated at the end: a rectangle takes five
// positions, which are ten numbers in a two-dimensional kPosList.
inline constexpr std::string_view kLinearRing = "gml:LinearRing";
inline constexpr std::string_view kPosList = "gml:posList";
inline constexpr std::string_view kTimePeriod = "gml:TimePeriod";
inline constexpr std::string_view kTimeInstant = "gml:TimeInstant";
// To lower the first letter of the local name, the letter after the colon has to change, at index
// 4 and not at index 0: "gml:BeginPosition" becomes "gml:beginPosition".
inline constexpr std::string_view kBeginPosition = "gml:BeginPosition";
inline constexpr std::string_view kEndPosition = "gml:EndPosition";
inline constexpr std::string_view kTimePosition = "gml:TimePosition";
}  // namespace gml

// WCS 2.0.
namespace wcs20 {
// Here the WCS elements are prefixed, unlike in 1.0.0 and 1.1.x, so these names do not depend on
// the default namespace.
inline constexpr std::string_view kPrefix = "wcs";
inline constexpr std::string_view kUri = "http://www.opengis.net/wcs/2.0";
inline constexpr std::string_view kCapabilities = "wcs:Capabilities";
inline constexpr std::string_view kServiceMetadata = "wcs:ServiceMetadata";
inline constexpr std::string_view kFormatSupported = "wcs:formatSupported";
// A different element from gmlcov::kExtension, which has the same local name in another namespace.
inline constexpr std::string_view kExtension = "wcs:Extension";
inline constexpr std::string_view kContents = "wcs:Contents";
inline constexpr std::string_view kCoverageSummary = "wcs:CoverageSummary";
inline constexpr std::string_view kCoverageId = "wcs:CoverageId";
inline constexpr std::string_view kCoverageSubtype = "wcs:CoverageSubtype";
inline constexpr std::string_view kCoverageDescription = "wcs:CoverageDescription";
// The plural is the root of the answer and the singular above is one description in it.
inline constexpr std::string_view kCoverageDescriptions = "wcs:CoverageDescriptions";
inline constexpr std::string_view kServiceParameters = "wcs:ServiceParameters";
// An element here, while attribute::kNativeFormat is the attribute of the same name.
inline constexpr std::string_view kNativeFormat = "wcs:nativeFormat";
}  // namespace wcs20

namespace gmlcov {
// The GML coverage schema, which joins the GML geometry of a coverage with the SWE description of
// its values.
inline constexpr std::string_view kPrefix = "gmlcov";
inline constexpr std::string_view kUri = "http://www.opengis.net/gmlcov/1.0";
inline constexpr std::string_view kMetadata = "gmlcov:metadata";
inline constexpr std::string_view kExtension = "gmlcov:Extension";
// The range type encloses a swe::kDataRecord, so a document that writes it must bind the swe
// prefix as well.
inline constexpr std::string_view kRangeType = "gmlcov:rangeType";
}  // namespace gmlcov

// SWE Common 2.0.
namespace swe {
inline constexpr std::string_view kPrefix = "swe";
inline constexpr std::string_view kUri = "http://www.opengis.net/swe/2.0";
inline constexpr std::string_view kDataRecord = "swe:DataRecord";
// One field stands for one band or other component of a cell value, and the order of the fields is
// the order of the components.
inline constexpr std::string_view kField = "swe:field";
inline constexpr std::string_view kQuantity = "swe:Quantity";
inline constexpr std::string_view kDescription = "swe:description";
// Property and object again differ only in the letter after the colon, and the singular kNilValue
// is a third element inside them.
inline constexpr std::string_view kNilValuesProperty = "swe:nilValues";
inline constexpr std::string_view kNilValues = "swe:NilValues";
inline constexpr std::string_view kNilValue = "swe:nilValue";
inline constexpr std::string_view kUom = "swe:uom";
inline constexpr std::string_view kConstraint = "swe:constraint";
inline constexpr std::string_view kAllowedValues = "swe:AllowedValues";
// Holds the lower and the upper limit in one text, separated by a blank; for unsigned 8-bit values
// that would be "0 255".
inline constexpr std::string_view kInterval = "swe:interval";
}  // namespace swe

// The WCS 2.0 Earth-observation application profile.
namespace wcseo {
inline constexpr std::string_view kPrefix = "wcseo";
// The profile has a version number of its own, independent of the WCS version in wcs20::kUri.
inline constexpr std::string_view kUri = "http://www.opengis.net/wcs/wcseo/1.0";
inline constexpr std::string_view kDatasetSeriesSummary = "wcseo:DatasetSeriesSummary";
// The id is an element within a summary or a description, not an attribute.
inline constexpr std::string_view kDatasetSeriesId = "wcseo:DatasetSeriesId";
inline constexpr std::string_view kEOCoverageSetDescription = "wcseo:EOCoverageSetDescription";
// The plural encloses the descriptions of single series, named by the singular below.
inline constexpr std::string_view kDatasetSeriesDescriptions = "wcseo:DatasetSeriesDescriptions";
inline constexpr std::string_view kDatasetSeriesDescription = "wcseo:DatasetSeriesDescription";
// Spelled with a small d, unlike the "MetaData" names of the eop group.
inline constexpr std::string_view kEOMetadata = "wcseo:EOMetadata";
inline constexpr std::string_view kLineage = "wcseo:lineage";
inline constexpr std::string_view kReferenceGetCoverage = "wcseo:referenceGetCoverage";
}  // namespace wcseo

// Earth observation products 2.0.
namespace eop {
inline constexpr std::string_view kPrefix = "eop";
inline constexpr std::string_view kUri = "http://www.opengis.net/eop/2.0";
inline constexpr std::string_view kEarthObservation = "eop:EarthObservation";
inline constexpr std::string_view kFootprint = "eop:Footprint";
inline constexpr std::string_view kMultiExtentOf = "eop:multiExtentOf";
// The capital D in this name and the next is part of the schema's spelling and must not be evened
// out with wcseo::kEOMetadata.
inline constexpr std::string_view kMetaDataProperty = "eop:metaDataProperty";
inline constexpr std::string_view kEarthObservationMetaData = "eop:EarthObservationMetaData";
// An element with its own prefix; neither attribute::kIdentifier nor wcs11::kIdentifier can
// replace it.
inline constexpr std::string_view kIdentifier = "eop:identifier";
inline constexpr std::string_view kAcquisitionType = "eop:acquisitionType";
inline constexpr std::string_view kStatus = "eop:status";
}  // namespace eop

// Observations and measurements 2.0.
namespace om {
inline constexpr std::string_view kPrefix = "om";
inline constexpr std::string_view kUri = "http://www.opengis.net/om/2.0";
// The names in this group are inherited by the Earth-observation records, so an
// eop::kEarthObservation element contains children from both namespaces, and both prefixes must be
// bound.
inline constexpr std::string_view kFeatureOfInterest = "om:featureOfInterest";
inline constexpr std::string_view kPhenomenonTime = "om:phenomenonTime";
// A separate time from kPhenomenonTime: that one is when the observed state held, this one is when
// the result became available.
inline constexpr std::string_view kResultTime = "om:resultTime";
inline constexpr std::string_view kProcedure = "om:procedure";
inline constexpr std::string_view kObservedProperty = "om:observedProperty";
inline constexpr std::string_view kResult = "om:result";
}  // namespace om

// The WCS 2.0 CRS extension.
namespace crs_extension {
inline constexpr std::string_view kPrefix = "crs";
// The CRS and interpolation extensions form their URIs in different ways, so neither can be
// derived from the other by exchanging a word.
inline constexpr std::string_view kUri = "http://www.opengis.net/wcs/service-extension/crs/1.0";
inline constexpr std::string_view kCrsMetadata = "crs:CrsMetadata";
inline constexpr std::string_view kCrsSupported = "crs:crsSupported";
}  // namespace crs_extension

// The WCS 2.0 interpolation extension.
namespace interpolation_extension {
// The prefix is also a C++ keyword, which does no harm because it occurs only inside literals.
inline constexpr std::string_view kPrefix = "int";
inline constexpr std::string_view kUri =
    "http://www.opengis.net/WCS_service-extension_interpolation/1.0";
inline constexpr std::string_view kInterpolationMetadata = "int:InterpolationMetadata";
inline constexpr std::string_view kInterpolationSupported = "int:interpolationSupported";
}  // namespace interpolation_extension

// The xsi:schemaLocation values of the root elements, by version and document.
namespace schema_location {
// Adjacent literals join into one text, so the blank that ends the first literal is the only
// separator between the two pairs. Without it the first schema address and the second namespace
// would run together and the list would no longer split into pairs.
inline constexpr std::string_view kDescribeCoverage201 =
    "http://www.opengis.net/wcs/2.0 http://schemas.opengis.net/wcs/2.0/wcsDescribeCoverage.xsd "
    "http://www.opengis.net/swe/2.0 http://schemas.opengis.net/sweCommon/2.0/swe.xsd";
inline constexpr std::string_view kCapabilities201 =
    "http://www.opengis.net/wcs/2.0 http://schemas.opengis.net/wcs/2.0/wcsAll.xsd";
// Names the OWS schema and that of the Earth-observation profile, the second for the root element
// from the wcseo group.
inline constexpr std::string_view kEOCoverageSetDescription201 =
    "http://www.opengis.net/ows/2.0 http://schemas.opengis.net/ows/2.0/owsAll.xsd "
    "http://www.opengis.net/wcs/wcseo/1.0 http://schemas.opengis.net/wcs/wcseo/1.0/wcsEOAll.xsd";
inline constexpr std::string_view kDescribeCoverage110 =
    "http://schemas.opengis.net/wcs/1.1/wcsDescribeCoverage.xsd "
    "http://www.opengis.net/wcs/1.1/ows ../owsDataIdentification.xsd";
// Two pairs spread over three literals: the second literal holds only a namespace, and its schema
// follows in the third. Both closing blanks are needed.
inline constexpr std::string_view kCapabilities110 =
    "http://www.opengis.net/wcs/1.1 http://schemas.opengis.net/wcs/1.1/wcsGetCapabilities.xsd "
    "http://www.opengis.net/wcs/1.1/ows "
    "http://schemas.opengis.net/ows/1.1.0/owsDataIdentification.xsd";
inline constexpr std::string_view kCoverages110 =
    "http://www.opengis.net/ows/1.1 http://schemas.opengis.net/wcs/1.1.0/owsCoverages.xsd";
// 1.1.1 and 1.1.2 share the description's and differ in the namespace named first in the
// others.
inline constexpr std::string_view kDescribeCoverage111 =
    "http://www.opengis.net/wcs/1.1 http://schemas.opengis.net/wcs/1.1/wcsDescribeCoverage.xsd "
    "http://www.opengis.net/ows/1.1/ http://schemas.opengis.net/ows/1.1.0/owsAll.xsd";
inline constexpr std::string_view kCapabilities111 =
    "http://www.opengis.net/wcs/1.1.1 http://schemas.opengis.net/wcs/1.1/wcsGetCapabilities.xsd "
    "http://www.opengis.net/ows/1.1/ http://schemas.opengis.net/ows/1.1.0/owsAll.xsd";
inline constexpr std::string_view kCapabilities112 =
    "http://www.opengis.net/wcs/1.1 http://schemas.opengis.net/wcs/1.1/wcsGetCapabilities.xsd "
    "http://www.opengis.net/ows/1.1/ http://schemas.opengis.net/ows/1.1.0/owsAll.xsd";
inline constexpr std::string_view kCoverages111 =
    "http://www.opengis.net/wcs/1.1.1 http://schemas.opengis.net/wcs/1.1.0/owsCoverages.xsd "
    "http://www.opengis.net/ows/1.1 http://schemas.opengis.net/ows/1.1.0/owsAll.xsd";
inline constexpr std::string_view kCoverages112 =
    "http://www.opengis.net/wcs/1.1 http://schemas.opengis.net/wcs/1.1.0/owsCoverages.xsd "
    "http://www.opengis.net/ows/1.1 http://schemas.opengis.net/ows/1.1.0/owsAll.xsd";
inline constexpr std::string_view kDescribeCoverage100 =
    "http://www.opengis.net/wcs http://schemas.opengis.net/wcs/1.0.0/describeCoverage.xsd";
// A single pair, so the one blank inside it separates the namespace from its schema.
inline constexpr std::string_view kCapabilities100 =
    "http://www.opengis.net/wcs http://schemas.opengis.net/wcs/1.0.0/wcsCapabilities.xsd";
}  // namespace schema_location

}  // namespace document_names

// Reference-system identifiers, the nil reason of the 2.0.1 range types, the coverage role of
// the 1.1.x manifests and the exception format of 1.0.0.
inline constexpr std::string_view kCrs84Urn = "urn:ogc:def:crs:OGC:1.3:CRS84";
// The two colons in a row leave the version part of the URN empty and must both stay;
// kEpsgUrnPrefix has the same form.
inline constexpr std::string_view kImageCrsUrn = "urn:ogc:def:crs:OGC::imageCRS";
inline constexpr std::string_view kEpsgUrnPrefix = "urn:ogc:def:crs:EPSG::";
inline constexpr std::string_view kEpsgPrefix = "EPSG:";
// The closing slash is needed because the code is appended directly. The 0 before it takes the
// place of a version.
inline constexpr std::string_view kEpsgCrsUriPrefix = "http://www.opengis.net/def/crs/EPSG/0/";
inline constexpr std::string_view kNilInapplicableUri =
    "http://www.opengis.net/def/nil/OGC/0/inapplicable";
inline constexpr std::string_view kCoverageRole11 = "urn:ogc:def:role:WCS:1.1:coverage";
// The 1.0.0 documents name their exception format by this media type.
inline constexpr std::string_view kExceptionFormat10 = "application/vnd.ogc.se_xml";

// "urn:ogc:def:crs:EPSG::" and the code.
inline std::string EpsgUrn(long code) {
    // The prefix is converted to std::string first so that + can append the digits. Code 4326
    // gives "urn:ogc:def:crs:EPSG::4326"; the code is not checked, so 0 would be written as 0.
    return std::string(kEpsgUrnPrefix) + std::to_string(code);
}
// "EPSG:" and the code.
inline std::string EpsgName(long code) {
    // The short form: code 3857 gives "EPSG:3857".
    return std::string(kEpsgPrefix) + std::to_string(code);
}
// "http://www.opengis.net/def/crs/EPSG/0/" and the code.
inline std::string EpsgCrsUri(long code) {
    // The number comes last, written in plain decimal without padding or grouping.
    return std::string(kEpsgCrsUriPrefix) + std::to_string(code);
}
