/*
 * Joins prefix and identifier first, so GmlIdOf judges the complete value.
 */
#include "eo/gml_id_text.h"

#include "getcoverage/response_gml_id.h"
#include "host/com/utf.h"

std::string GmlIdText(std::u16string_view prefix, std::u16string_view identifier) {
    return Utf16ToUtf8(GmlIdOf(std::u16string(prefix) + std::u16string(identifier)));
}
