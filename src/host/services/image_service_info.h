#pragma once
// The service information object of an image service: a copy of what the service is at the
// moment it was asked (the selected view included), with its template list and its time.

#include <optional>
#include <string>
#include <vector>

#include "host/com/com.h"
#include "host/services/image_interfaces.h"
#include "host/services/service_definitions.h"

struct ImageServiceState {
    std::u16string name;
    std::u16string description;
    std::string wkt;  // empty: no reference system
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    double cellX = 0, cellY = 0;
    LONG bandCount = 0;
    LONG pixelType = -1;
    LONG dataType = 0;
    std::vector<std::optional<double>> noData;  // per band
    bool templateCoverages = false;
    std::vector<std::u16string> templateNames;
    bool hasTime = false;
    ImageTimeDefinition time;
};

// The object answers IImageServiceDescription, IImageServiceExtendedInfo and IImageServiceInfo.
HRESULT CreateImageServiceInfo(const ImageServiceState& state, IImageServiceInfo** info);

// Helpers shared with the service object.
HRESULT MakeReference(const std::string& wkt, ISpatialReference** reference);
// VT_ARRAY | VT_R8 with one value per band (NaN for a band without one), or VT_EMPTY when no
// band has a no-data value.
HRESULT NoDataVariant(const std::vector<std::optional<double>>& noData, VARIANT* value);
// A time extent over two OLE Automation dates.
HRESULT MakeTimeExtent(double start, double end, ITimeExtent** extent);
