// UTF-16 to the wide characters of a stream: on both widths of wchar_t, unit by unit.
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<uint32_t> Units(const std::wstring& wide)
{
    std::vector<uint32_t> units;
    for (const wchar_t c : wide) units.push_back(static_cast<uint32_t>(c));
    return units;
}

} // namespace

TEST(Utf, WideTextKeepsEveryCharacter)
{
    struct Case {
        const char* what;
        std::u16string text;
        std::vector<uint32_t> wide32; // wchar_t of 32 bits: one code point per character
        std::vector<uint32_t> wide16; // wchar_t of 16 bits: the UTF-16 units themselves
    };
    const Case cases[] = {
        {"empty", u"", {}, {}},
        {"plane 0 only", u"a\u00E9\uFFFF", {0x61, 0xE9, 0xFFFF}, {0x61, 0xE9, 0xFFFF}},
        {"U+1F600 between letters", u"a\xD83D\xDE00" u"b", {0x61, 0x1F600, 0x62}, {0x61, 0xD83D, 0xDE00, 0x62}},
        {"first pair, U+10000", u"\xD800\xDC00", {0x10000}, {0xD800, 0xDC00}},
        {"last pair, U+10FFFF", u"\xDBFF\xDFFF", {0x10FFFF}, {0xDBFF, 0xDFFF}},
        {"high surrogate at the end", u"x\xD83D", {0x78, 0xD83D}, {0x78, 0xD83D}},
        {"low before high", u"\xDE00\xD83D", {0xDE00, 0xD83D}, {0xDE00, 0xD83D}},
        {"high, then a pair", u"\xD83D\xD83D\xDE00", {0xD83D, 0x1F600}, {0xD83D, 0xD83D, 0xDE00}},
        {"high before a letter", u"\xD83D" u"a", {0xD83D, 0x61}, {0xD83D, 0x61}},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t>& expected = sizeof(wchar_t) == 2 ? c.wide16 : c.wide32;
        EXPECT_EQ(Units(Platform::Utf16ToWide(c.text)), expected) << c.what;
    }
}
