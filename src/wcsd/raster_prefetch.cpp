#include "wcsd/raster_prefetch.h"

#include <unordered_set>

#include "host/raster/metadata_store.h"
#include "host/workspace/dataset_files.h"
#include "host/workspace/interfaces.h"

namespace {

void AddLayers(const std::vector<LayerDefinition>& layers, std::vector<std::string>& names) {
    for (const LayerDefinition& layer : layers) {
        if (layer.kind == LayerKind::Raster && !layer.path.empty()) names.push_back(layer.path.string());
        AddLayers(layer.members, names);
    }
}

}  // namespace

std::vector<std::string> PublishedRasters(const ServerConfig& config) {
    std::vector<std::string> names;
    for (const ServiceConfig& service : config.services) {
        if (service.kind == ServiceKind::Map) {
            AddLayers(service.map.layers, names);
            continue;
        }
        if (service.kind == ServiceKind::Image) {
            if (!service.image.path.empty()) names.push_back(service.image.path.string());
            for (const auto& member : service.image.mosaic) names.push_back(member.string());
            continue;
        }
        if (service.geodata.folder.empty()) continue;
        for (LONG type : {static_cast<LONG>(DT_RasterFile), static_cast<LONG>(DT_MosaicDefinition)})
            for (const auto& file : DatasetFiles(service.geodata.folder, type)) names.push_back(file.string());
    }
    std::unordered_set<std::string> seen;
    std::vector<std::string> unique;
    for (std::string& name : names)
        if (seen.insert(name).second) unique.push_back(std::move(name));
    return unique;
}

std::size_t PrefetchRasterMetadata(const ServerConfig& config) {
    const std::vector<std::string> names = PublishedRasters(config);
    RasterMetadataStore::Instance().Prefetch(names);
    return names.size();
}
