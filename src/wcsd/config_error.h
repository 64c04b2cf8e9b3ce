#pragma once
// A fault in a configuration file: the file, the JSON path of the value and what was expected.

#include <stdexcept>
#include <string>

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
