#pragma once
// The gml:id values of the 2.0.1 documents: a prefix such as "grid_" and an identifier, made an
// NCName the same way in every document (GmlIdOf), as UTF-8.

#include <string>
#include <string_view>

std::string GmlIdText(std::u16string_view prefix, std::u16string_view identifier);
