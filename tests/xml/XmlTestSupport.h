// Log capture and text helpers shared by the XML tests.
#pragma once

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace XmlTest {

using TestSupport::LogCapture;
using TestSupport::Narrow;

// The same document as UTF-16 with a byte-order mark (ASCII input only).
inline std::string Utf16WithBom(const std::string& ascii, bool bigEndian)
{
    std::string out = bigEndian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
    for (char c : ascii) {
        if (bigEndian) {
            out.push_back('\0');
            out.push_back(c);
        } else {
            out.push_back(c);
            out.push_back('\0');
        }
    }
    return out;
}

// One 16-bit unit as ASCII, or written \uXXXX when it is not printable ASCII (so that a cut
// pair of surrogates shows).
inline void AppendUnit(std::string& out, unsigned unit)
{
    if (unit >= 0x20 && unit < 0x7F) {
        out.push_back(static_cast<char>(unit));
        return;
    }
    char hex[8];
    std::snprintf(hex, sizeof(hex), "\\u%04X", unit);
    out += hex;
}

// `s` `n` times over.
inline std::string Repeated(const std::string& s, size_t n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

} // namespace XmlTest
