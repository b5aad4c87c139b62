// gffdump in tests: running the built gffdump on a file, and the parts of its JSON that the
// conversion tests compare.
#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestSupport {

#ifdef GFFDUMP_BINARY
// The built gffdump's JSON for the file at `path`; a run that fails fails the test with what it wrote.
inline std::string DumpFile(const std::string& path)
{
    const ProcessResult r = RunProgram({GFFDUMP_BINARY, path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// The built gffdump's JSON for a file holding `fileBytes`.
inline std::string DumpBytes(const std::string& fileBytes)
{
    TempDir dir;
    EXPECT_TRUE(WriteFile(dir / "f.gff", fileBytes));
    return DumpFile(dir / "f.gff");
}
#endif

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
