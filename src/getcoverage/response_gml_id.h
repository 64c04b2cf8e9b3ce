#pragma once
// gml:id values must be NCNames. An identifier that already is one is kept; otherwise every
// character an NCName cannot hold becomes "_", and an identifier that cannot start an NCName
// (a digit, ".", "-") gets a leading "_". The coverage identifier clients send stays unchanged.

#include <string>
#include <string_view>

std::u16string GmlIdOf(std::u16string_view identifier);
