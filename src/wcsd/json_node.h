#pragma once
// A value of a configuration file together with its JSON path ("$.services[0].kind"), so every
// complaint names the file, the place and what was expected.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

class JsonNode {
public:
    JsonNode(const nlohmann::json& value, std::string path, const std::string& file)
        : m_value(&value), m_path(std::move(path)), m_file(&file) {}

    const std::string& Path() const { return m_path; }
    const nlohmann::json& Value() const { return *m_value; }

    // Throws ConfigError: "<file>: <path>: expected <what>".
    [[noreturn]] void Fail(const std::string& expected) const;

    // An object whose keys are all among allowed (an unknown key is a fault).
    void ExpectObject(std::initializer_list<const char*> allowed) const;
    std::optional<JsonNode> Member(const char* key) const;
    JsonNode Required(const char* key) const;
    std::vector<JsonNode> Elements() const;  // an array
    // The members of an object, in file order.
    std::vector<std::pair<std::string, JsonNode>> Members() const;

    std::string AsString() const;
    std::string AsNonEmptyString() const;
    bool AsBool() const;
    std::int64_t AsInteger(std::int64_t min, std::int64_t max) const;

private:
    const nlohmann::json* m_value;
    std::string m_path;
    const std::string* m_file;
};
