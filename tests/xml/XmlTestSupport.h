// Log capture and text helpers shared by the XML tests.
#pragma once

#include "Utilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace XmlTest {

// UTF-16 text to UTF-8 (ASCII is all the tests compare).
inline std::string Narrow(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// Collects the log lines of one test with the source's line number taken out:
// "XMLParser(57): ERROR: x\n" becomes "XMLParser: ERROR: x".
class LogCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Utilities::Get().GetLog().SetLineSink([this](std::u16string_view line) {
            std::string s = Narrow(line);
            const size_t open = s.find('(');
            const size_t close = s.find("): ");
            if (open != std::string::npos && close != std::string::npos && open < close) s.erase(open, close + 1 - open);
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
            m_lines.push_back(s);
        });
    }
    void TearDown() override { Utilities::Get().GetLog().SetLineSink(nullptr); }
    std::vector<std::string> m_lines;
};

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
