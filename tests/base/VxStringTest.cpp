#include "base/NumberText.h"
#include "base/VxString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

TEST(VxString, Construction)
{
    EXPECT_TRUE(VxString(static_cast<const char16_t*>(nullptr)).IsEmpty());
    EXPECT_TRUE(VxString(static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_EQ(VxString(u"abcdef", 3), VxString(u"abc"));
    EXPECT_EQ(VxString("plain"), VxString(u"plain"));
    EXPECT_EQ(VxString("\xC3\xA9t\xC3\xA9"), VxString(u"\u00E9t\u00E9"));
    EXPECT_EQ(VxString(int32_t{-2147483647 - 1}), VxString(u"-2147483648"));
    EXPECT_EQ(VxString(uint32_t{4294967295u}), VxString(u"4294967295"));
    // Bytes that are not UTF-8 survive the way back.
    const std::string bad = "a\xFF\xC0\x80z";
    EXPECT_EQ(VxString(bad).ToUtf8(), bad);
}

TEST(VxString, ComparisonsFoldOnlyAscii)
{
    EXPECT_TRUE(VxString(u"-OutDir").EqualsNoCaseAscii(u"-outdir"));
    EXPECT_FALSE(VxString(u"-outdir ").EqualsNoCaseAscii(u"-outdir"));
    EXPECT_FALSE(VxString(u"\u00C9").EqualsNoCaseAscii(u"\u00E9"));
    EXPECT_FALSE(VxString(u"[").EqualsNoCaseAscii(u"{")); // only letters fold
    EXPECT_TRUE(VxString(u"dir\\x.Evt").EndsWithNoCaseAscii(u".evt"));
    EXPECT_FALSE(VxString(u"evt").EndsWithNoCaseAscii(u".evt"));
    EXPECT_FALSE(VxString(u"Abc") == VxString(u"abc"));
}

TEST(VxString, FindSubstringTrimAppend)
{
    const VxString s(u"out/a\\b.msh.xml");
    EXPECT_EQ(s.Find(u'.'), 7u);
    EXPECT_EQ(s.FindLast(u'.'), 11u);
    EXPECT_EQ(s.Find(u".xml"), 11u);
    EXPECT_EQ(s.Find(u'z'), VxString::npos);
    EXPECT_EQ(s.FindLastSeparator(), 5u);
    EXPECT_EQ(s.Substring(6, 1), VxString(u"b"));
    EXPECT_EQ(s.Substring(99), VxString());
    EXPECT_EQ(s.Right(3), VxString(u"xml"));
    VxString t(u" \t xx yy\r\n ");
    EXPECT_EQ(t.Trim(), VxString(u"xx yy"));
    VxString only(u"....");
    EXPECT_TRUE(only.Trim(u".").IsEmpty());
    EXPECT_EQ(VxString(u"a") + u"b" + VxString(u"c"), VxString(u"abc"));
}

TEST(VxString, IntegerConversionReadsBaseZero)
{
    struct Case {
        const char16_t* text;
        int32_t signedValue;
        uint32_t unsignedValue;
    };
    const Case cases[] = {
        {u"0x1F", 31, 31},
        {u"08", 0, 0},
        {u"017", 15, 15},
        {u"  -12abc", -12, 4294967284u},
        {u"+7", 7, 7},
        {u"0x", 0, 0},
        {u"0xg", 0, 0},
        {u"abc", 0, 0},
        {u"", 0, 0},
        {u"2147483647", 2147483647, 2147483647u},
        {u"2147483648", 2147483647, 2147483648u},
        {u"-2147483649", -2147483647 - 1, 2147483647u},
        {u"99999999999999999999", 2147483647, 4294967295u},
        {u"-1", -1, 4294967295u},
        {u"0XfF", 255, 255},
        {u"12\u0663", 12, 12}, // non-ASCII digits end the number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VxString(c.text).ToUtf8());
        EXPECT_EQ(VxString(c.text).ToInt(), c.signedValue);
        EXPECT_EQ(VxString(c.text).ToUInt(), c.unsignedValue);
    }
}

// The float reader must agree with strtod on every form, fast path or not.
TEST(VxString, FloatConversionAgreesWithStrtod)
{
    const char* texts[] = {
        "1.5", "-0.25", "  3.75", "+2", "1e10", "1E-5", "-1.5e+3x", ".5", "5.", "0x1p4", "-0X1.8P1", "inf", "-Infinity",
        "nan", "NAN(123)", "1e400", "-1e400", "1e-400", "4.9e-324", "2.2250738585072011e-308", "", "abc", "-", ".",
        "e5", "0.000001", "123456789012345678901234567890", "1.7976931348623157e308", "3.4028235e38", "\t\n42",
        "0.1 0.2", "12,5", "nan(abc)x", "nan(", "1.5,2.5,3.5", "0x1.8p1,2",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        char* stop = nullptr;
        const double expected = std::strtod(text, &stop);
        const size_t expectedUsed = static_cast<size_t>(stop - text);
        const size_t n = std::strlen(text);

        const char* narrowEnd = nullptr;
        const double narrow = ParseDouble(text, text + n, &narrowEnd);
        std::u16string wide(text, text + n);
        const char16_t* wideEnd = nullptr;
        const double w = ParseDouble(wide.data(), wide.data() + wide.size(), &wideEnd);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(narrow));
            EXPECT_TRUE(std::isnan(w));
        } else {
            EXPECT_EQ(std::memcmp(&narrow, &expected, sizeof(double)), 0) << narrow << " vs " << expected;
            EXPECT_EQ(std::memcmp(&w, &expected, sizeof(double)), 0) << w << " vs " << expected;
        }
        EXPECT_EQ(static_cast<size_t>(narrowEnd - text), expectedUsed);
        EXPECT_EQ(static_cast<size_t>(wideEnd - wide.data()), expectedUsed);
    }
}

TEST(VxString, FloatConversionAgreesWithStrtodOnRandomText)
{
    unsigned seed = 12345;
    auto next = [&]() { return seed = seed * 1103515245u + 12345u; };
    const char alphabet[] = "0123456789.eE+-xXpPaifn,()_ ";
    for (int round = 0; round < 20000; ++round) {
        char text[16];
        const int length = static_cast<int>(next() % 12);
        for (int i = 0; i < length; ++i) text[i] = alphabet[(next() >> 8) % (sizeof alphabet - 1)];
        text[length] = 0;
        char* stop = nullptr;
        const double expected = std::strtod(text, &stop);
        const char* end = nullptr;
        const double got = ParseDouble(text, text + length, &end);
        ASSERT_EQ(end, stop) << "'" << text << "'";
        if (!std::isnan(expected)) {
            ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "'" << text << "'";
        }
    }
}

TEST(VxString, FormatPrintsWideAndNarrowArguments)
{
    const VxString path(u"d/\u00FC.evt");
    EXPECT_EQ(VxString::Formatted("Processing [%ls]\n", path), VxString(u"Processing [d/\u00FC.evt]\n"));
    EXPECT_EQ(VxString::Formatted("%s|%hs|%d|%u|%0.2f|%5d|%-3d|%x|%08X|%c|%%", u"w", "n", -5, 7u, 1.005, 42, 1, 255, 0xBEEFu,
                                  u'Z'),
              VxString(u"w|n|-5|7|1.00|   42|1  |ff|0000BEEF|Z|%"));
    // Integers without a 64-bit modifier are 32 bits wide.
    EXPECT_EQ(VxString::Formatted("%d %lld", 0x100000001ll, 0x100000001ll), VxString(u"1 4294967297"));
    EXPECT_EQ(VxString::Formatted("%*d|%.3ls", 4, 9, u"abcdef"), VxString(u"   9|abc"));
}

TEST(VxString, FormatGrowsPastItsFirstBuffer)
{
    const std::u16string long3000(3000, u'x');
    const VxString s = VxString::Formatted("[%ls]", long3000.c_str());
    EXPECT_EQ(s.Length(), 3002u);
    EXPECT_EQ(s[3001], u']');
}

TEST(VxString, MalformedFormatWarnsAndKeepsTheString)
{
    VxString s(u"before");
    s.Format("%d and %ls", 5); // a missing argument
    EXPECT_EQ(s, VxString(u"before"));
    s.Format("%ls", 5); // a number where a string belongs
    EXPECT_EQ(s, VxString(u"before"));
    s.Format("%q");
    EXPECT_EQ(s, VxString(u"before"));
}

TEST(FindKeyword, FirstRowEqualUnderAsciiFoldingOrNull)
{
    struct Row {
        std::u16string_view keyword;
        int code;
    };
    constexpr Row table[] = {{u"Box", 1}, {u"BOX", 2}, {u"Sph\u00C9re", 3}, {u"", 4}};
    struct Case {
        std::u16string_view value;
        int code; // 0: no row
    };
    const Case cases[] = {
        {u"box", 1},          // the first of two equal rows, in table order
        {u"bOX", 1},
        {u"Sph\u00C9re", 3},  // other letters compared as they are
        {u"sph\u00C9re", 3},
        {u"Sph\u00E9re", 0},  // not folded outside A..Z
        {u"", 4},
        {u"Bo", 0},
        {u"Boxes", 0},
    };
    for (const Case& c : cases) {
        const Row* row = FindKeyword(table, c.value);
        EXPECT_EQ(row ? row->code : 0, c.code) << std::string(c.value.begin(), c.value.end());
    }
}
