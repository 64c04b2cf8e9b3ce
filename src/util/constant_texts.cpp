/*
 * Defines the text objects that the header declares extern, giving the program one shared instance
 * of each. Every object is built from its literal here, so the spelling passed to the host is
 * decided in this place and nowhere else.
 */
#include "util/constant_texts.h"

namespace config_key {
// In this group each identifier repeats its text exactly; renaming the identifier alone does not
// change the key that is looked up.
LazyBstr Name(u"Name");
LazyBstr Title(u"Title");
LazyBstr Abstraction(u"Abstraction");
LazyBstr Keywords(u"Keywords");
LazyBstr Fees(u"Fees");
LazyBstr AccessConstraints(u"AccessConstraints");
LazyBstr ProviderName(u"ProviderName");
LazyBstr ProviderWebsite(u"ProviderWebsite");
LazyBstr ResponsiblePerson(u"ResponsiblePerson");
LazyBstr ResponsiblePosition(u"ResponsiblePosition");
LazyBstr Phone(u"Phone");
LazyBstr Fax(u"Fax");
LazyBstr Email(u"Email");
LazyBstr Address(u"Address");
LazyBstr City(u"City");
LazyBstr Province(u"Province");
LazyBstr Zipcode(u"Zipcode");
LazyBstr Country(u"Country");
LazyBstr OnlineResource(u"OnlineResource");
LazyBstr ServiceHour(u"ServiceHour");
LazyBstr ContactInstructions(u"ContactInstructions");
LazyBstr Role(u"Role");
LazyBstr DefaultVersion(u"DefaultVersion");
LazyBstr MaxInMemoryImageSize(u"MaxInMemoryImageSize");
LazyBstr MaxImageWidth(u"MaxImageWidth");
LazyBstr MaxImageHeight(u"MaxImageHeight");
LazyBstr MaxStoredOutputMB(u"MaxStoredOutputMB");
LazyBstr MaxDescribeIdentifiers(u"MaxDescribeIdentifiers");
LazyBstr MaxXmlAnswerMB(u"MaxXmlAnswerMB");
LazyBstr InheritLayerNames(u"InheritLayerNames");
LazyBstr DoSwapAxis(u"DoSwapAxis");
LazyBstr SupportEOProfile(u"SupportEOProfile");
LazyBstr ExpandColormaps(u"ExpandColormaps");
}  // namespace config_key

namespace exception_code {
LazyBstr MissingParameterValue(u"MissingParameterValue");
LazyBstr InvalidParameterValue(u"InvalidParameterValue");
// The capital S is part of the text.
LazyBstr UnSupportedCombination(u"UnSupportedCombination");
}  // namespace exception_code

namespace property_name {
LazyBstr StartTimeFieldName(u"StartTimeFieldName");
// The one text here that differs from its identifier: it is all lower case.
LazyBstr Unit(u"unit");
}  // namespace property_name
