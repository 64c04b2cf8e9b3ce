/*
 * Gives access to shared LazyBstr objects, grouped by use so that callers write config_key::Title
 * or exception_code::InvalidParameterValue. The objects are extern: a new text needs a declaration
 * here and a definition in the source file, or its first use fails to link.
 */
#pragma once
// The constant texts passed to host interfaces: configuration keys, exception codes and the
// property names of the image-service catalog.

#include "util/lazy_bstr.h"

namespace config_key {
// These objects are not const, so callers all see the same mutable instance.
extern LazyBstr Name;
extern LazyBstr Title;
extern LazyBstr Abstraction;
extern LazyBstr Keywords;
extern LazyBstr Fees;
extern LazyBstr AccessConstraints;
extern LazyBstr ProviderName;
extern LazyBstr ProviderWebsite;
extern LazyBstr ResponsiblePerson;
extern LazyBstr ResponsiblePosition;
extern LazyBstr Phone;
extern LazyBstr Fax;
extern LazyBstr Email;
extern LazyBstr Address;
extern LazyBstr City;
extern LazyBstr Province;
extern LazyBstr Zipcode;
extern LazyBstr Country;
extern LazyBstr OnlineResource;
extern LazyBstr ServiceHour;
extern LazyBstr ContactInstructions;
extern LazyBstr Role;
extern LazyBstr DefaultVersion;
extern LazyBstr MaxInMemoryImageSize;
extern LazyBstr MaxImageWidth;
extern LazyBstr MaxImageHeight;
extern LazyBstr MaxStoredOutputMB;
extern LazyBstr MaxDescribeIdentifiers;
extern LazyBstr MaxXmlAnswerMB;
extern LazyBstr InheritLayerNames;
extern LazyBstr DoSwapAxis;
extern LazyBstr SupportEOProfile;
extern LazyBstr ExpandColormaps;
}  // namespace config_key

namespace exception_code {
// Only the identifiers are visible here; the exact spelling is in the definitions.
extern LazyBstr MissingParameterValue;
extern LazyBstr InvalidParameterValue;
extern LazyBstr UnSupportedCombination;
}  // namespace exception_code

namespace property_name {
extern LazyBstr StartTimeFieldName;
extern LazyBstr Unit;  // "unit"
}  // namespace property_name
