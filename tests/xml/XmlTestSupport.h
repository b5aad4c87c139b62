// Log capture and text helpers shared by the XML tests.
#pragma once

#include "LogCapture.h"

#include <gtest/gtest.h>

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

} // namespace XmlTest
