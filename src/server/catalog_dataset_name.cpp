#include "server/catalog_dataset_name.h"

std::u16string StripFileExtension(std::u16string_view name) {
    std::size_t dot = name.rfind(u'.');
    if (dot != std::u16string_view::npos && dot > 0 && name.size() - dot <= 4) name = name.substr(0, dot);
    return std::u16string(name);
}
