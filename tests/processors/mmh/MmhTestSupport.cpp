/*
 * Pulls struct codes out of gffdump's JSON text with regular expressions: CodesByOffset orders the
 * data's entries by offset, and TypeCodes keeps the order in which the struct table prints its
 * types.
 */
#include "MmhTestSupport.h"

#include <map>
#include <regex>

namespace MmhTest {

std::vector<std::string> CodesByOffset(const std::string& json)
{
    // Keyed by offset, so the loop below yields ascending offsets whatever the print order; a
    // repeated offset keeps the last code matched.
    std::map<long, std::string> byOffset;
    const std::regex target("\"offset\": ([0-9]+), \"value\": \\{\"struct\": \"([^\"]{4})\"");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), target); it != std::sregex_iterator(); ++it)
        byOffset[std::stol((*it)[1])] = (*it)[2];
    std::vector<std::string> codes;
    for (const auto& [offset, code] : byOffset) codes.push_back(code);
    return codes;
}

std::vector<std::string> TypeCodes(const std::string& json)
{
    std::vector<std::string> codes;
    const std::regex type("\\{\"index\": [0-9]+, \"code\": \"([^\"]{4})\"");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), type); it != std::sregex_iterator(); ++it)
        codes.push_back((*it)[1]);
    return codes;
}

} // namespace MmhTest
