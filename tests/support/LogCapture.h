// Collects the log's lines during one test, with the source's line number taken out:
// "XMLParser(57): ERROR: x\n" becomes "XMLParser: ERROR: x".
#pragma once

#include "platform/Platform.h"
#include "base/Utilities.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace TestSupport {

inline std::string Narrow(std::u16string_view text)
{
    return Platform::Utf16ToUtf8(text);
}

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

} // namespace TestSupport
