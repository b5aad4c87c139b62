// Log capture and small helpers shared by the geometry tests.
#pragma once

#include "Utilities.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace GeometryTest {

// The engine services exist before any test runs (no dialogs).
inline const bool g_utilitiesUp = (Utilities::Create().SetNoDialogs(true), true);

inline std::string Narrow(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

inline std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Collects the log lines of one test without the line numbers:
// "ProcessorCommon(57): WARNING: x" becomes "ProcessorCommon: WARNING: x".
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

inline uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

template <typename T>
T Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

} // namespace GeometryTest
