#pragma once
// The layer objects of a map: raster layers (a mosaic layer is a raster layer over its mosaic),
// group layers and layers of other kinds, which carry no raster.

#include <string_view>
#include <vector>

#include "host/com/com.h"
#include "host/raster/interfaces.h"
#include "host/services/interfaces.h"

ComPtr<ILayer> MakeRasterLayer(std::u16string_view name, std::u16string_view description, IRaster* raster);
ComPtr<ILayer> MakeGroupLayer(std::u16string_view name, std::u16string_view description,
                              std::vector<ComPtr<ILayer>> members);
ComPtr<ILayer> MakeOtherLayer(std::u16string_view name, std::u16string_view description);

// Enumerates the given layers in order.
ComPtr<IEnumLayer> MakeLayerEnumerator(std::vector<ComPtr<ILayer>> layers);
