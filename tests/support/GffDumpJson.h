// Reading gffdump's JSON in tests: the parts of a dump that the conversion tests compare.
#pragma once

#include <string>
#include <vector>

namespace TestSupport {

// The dump from its "data" member on: what a file holds, whatever its byte order.
inline std::string DataPart(const std::string& json)
{
    const size_t at = json.find("\n  \"data\":");
    return at == std::string::npos ? std::string() : json.substr(at);
}

// The values of one label, in the order the dump prints them.
inline std::vector<std::string> Values(const std::string& json, const std::string& label)
{
    std::vector<std::string> values;
    const std::string key = "\"" + label + "\": {";
    for (size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
        const size_t v = json.find("\"value\": ", at);
        if (v == std::string::npos) break;
        const size_t end = json.find_first_of("}\n", v);
        values.push_back(json.substr(v + 9, end - v - 9));
    }
    return values;
}

} // namespace TestSupport
