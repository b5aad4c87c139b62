// Value text to element bytes: the float scanner, index text, the packed types, half floats.
#include "geometry/StreamConversion.h"
#include "geometry/StreamKeywords.h"

#include "GeometryTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Geometry;
using GeometryTest::Bits;
using GeometryTest::Load;
using GeometryTest::Wide;

namespace {

std::vector<float> ScanFloats(const std::vector<std::u16string>& pieces, uint64_t capacity, uint64_t* outCount = nullptr)
{
    std::vector<float> values(capacity, -99.0f);
    FloatScanner s;
    s.Begin(values.data(), capacity);
    for (const auto& p : pieces) s.Feed(p.data(), p.size());
    s.Finish();
    if (outCount) *outCount = s.GetCount();
    return values;
}

// wcstod of the first 127 characters, narrowed: what each token must give.
float Reference(const std::string& token)
{
    return static_cast<float>(std::strtod(token.substr(0, 127).c_str(), nullptr));
}

} // namespace

TEST(FloatScanner, TokensReadAsWcstodAndSplitAnywhere)
{
    const std::vector<std::string> tokens = {"1.5",     "-2",   "3e2",   "+4",      ".5",         "-.25",
                                             "1-2",     "7.",   "-",     ".",       "e5",         "1.2.3",
                                             "0.000001", "123456789012345678901234", "-0.0", "1e-50", "99999999999999999999.5",
                                             "0.30000000000000004", "3.4028236e38", "16777217"};
    std::string text;
    for (const auto& t : tokens) text += t + (text.size() % 3 ? " " : ",\n\t");
    const std::u16string wide = Wide(text);
    // Whole, and split in two at every position: the same values.
    uint64_t count = 0;
    const std::vector<float> whole = ScanFloats({wide}, 64, &count);
    ASSERT_EQ(count, tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(Bits(whole[i]), Bits(Reference(tokens[i]))) << tokens[i];
    for (size_t cut = 0; cut <= wide.size(); ++cut) {
        const std::vector<float> split = ScanFloats({wide.substr(0, cut), wide.substr(cut)}, 64);
        for (size_t i = 0; i < tokens.size(); ++i) ASSERT_EQ(Bits(split[i]), Bits(whole[i])) << "cut " << cut;
    }
    // One character at a time, through the narrow entry as well.
    std::vector<std::u16string> single;
    for (char16_t c : wide) single.push_back(std::u16string(1, c));
    EXPECT_EQ(ScanFloats(single, 64), whole);
    std::vector<float> narrow(64, -99.0f);
    FloatScanner n;
    n.Begin(narrow.data(), 64);
    n.Feed(text.data(), text.size());
    n.Finish();
    EXPECT_EQ(narrow, whole);
}

TEST(FloatScanner, EdgesOfTheScan)
{
    uint64_t count = 0;
    // The last number counts without a character after it.
    std::vector<float> v = ScanFloats({u"1 2 3"}, 4, &count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(v[2], 3.0f);
    // Only the first 127 characters of a number are read.
    const std::string longNumber = "1" + std::string(130, '0');
    v = ScanFloats({Wide(longNumber + " 5")}, 4, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(v[0], Reference(longNumber));
    EXPECT_EQ(v[1], 5.0f);
    // U+FFFF ends the scan: the number before it counts, nothing after it.
    v = ScanFloats({u"1 2\uFFFF3 4", u"5"}, 4, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(v[1], 2.0f);
    EXPECT_EQ(v[2], -99.0f);
    // Other characters separate numbers; non-ASCII ones too.
    v = ScanFloats({u"1;2\u00A03x4"}, 4, &count);
    EXPECT_EQ(count, 4u);
    // Numbers beyond the room are counted, never stored.
    v = ScanFloats({u"1 2 3 4 5 6"}, 2, &count);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1], 2.0f);
    FloatScanner none;
    none.Begin(nullptr, 100);
    none.Feed(u"1 2", 3);
    none.Finish();
    EXPECT_EQ(none.GetCount(), 2u);
}

TEST(IndexScanner, DigitsRunsAreIndicesAndTheRestIsSkipped)
{
    const std::u16string text = u"0 1,2\n-3 +4 5.6 70000 4294967296 x";
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        std::vector<uint8_t> bytes(9 * 4 + 4, 0xAB);
        IndexScanner s;
        s.Begin(kIndex32, bytes.data(), 9, u"IndexTest");
        const std::u16string a = text.substr(0, cut), b = text.substr(cut);
        s.Feed(a.data(), a.size());
        s.Feed(b.data(), b.size());
        s.Finish();
        ASSERT_EQ(s.GetCount(), 9u);
        const uint32_t expected[] = {0, 1, 2, 3, 4, 5, 6, 70000, 0xFFFFFFFFu};
        for (int i = 0; i < 9; ++i) ASSERT_EQ(Load<uint32_t>(bytes.data() + 4 * i), expected[i]) << "cut " << cut;
        ASSERT_EQ(bytes[36], 0xAB); // nothing past the room
    }
    std::vector<uint8_t> small(3 * 2 + 2, 0xAB);
    IndexScanner s16;
    s16.Begin(kIndex16, small.data(), 3, u"IndexTest");
    s16.Feed("65535 65536 7 8 9", 17); // the last index counts without a separator after it
    s16.Finish();
    EXPECT_EQ(s16.GetCount(), 5u);
    EXPECT_EQ(Load<uint16_t>(small.data()), 65535);
    EXPECT_EQ(Load<uint16_t>(small.data() + 2), 65535); // too large: the largest 16-bit index
    EXPECT_EQ(Load<uint16_t>(small.data() + 4), 7);
    EXPECT_EQ(small[6], 0xAB);
}

TEST(IndexScannerDeathTest, OtherIndexTypesAssert)
{
    IndexScanner s;
    s.Begin(-1, nullptr, 0, u"IndexTest");
    s.Feed(u"  ", 2); // no number, no assertion
    s.Finish();
    EXPECT_EXIT(
        {
            TestSupport::LogToStandardError();
            IndexScanner t;
            t.Begin(7, nullptr, 0, u"IndexTest");
            t.Feed(u"3", 1);
            t.Finish();
        },
        ::testing::ExitedWithCode(1), "IndexTest\\(292\\): ERROR: Bad index format"); // the caller's name, the line shown since ever
}

TEST(HalfFloat, TruncatedNotRounded)
{
    struct Case {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {0.5f, 0x3800},
        {1.0f / 3.0f, 0x3555},
        {1.000732421875f, 0x3C00}, // 1 + 2^-11 + 2^-12: rounding would give 0x3C01
        {65504.0f, 0x7BFF},
        {65535.0f, 0x7BFF},        // beyond the largest: the largest (toward zero)
        {1e10f, 0x7BFF},
        {-1e10f, 0xFBFF},
        {6.103515625e-05f, 0x0400}, // 2^-14, the smallest normal
        {3.0517578125e-05f, 0x0200}, // 2^-15, a subnormal
        {5.9604644775390625e-08f, 0x0001}, // 2^-24
        {2.9802322387695312e-08f, 0x0000}, // 2^-25 truncates to zero
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {INFINITY, 0x7C00},
        {-INFINITY, 0xFC00},
    };
    for (const Case& c : cases) EXPECT_EQ(HalfFromFloat(c.value), c.half) << c.value;
    EXPECT_EQ(HalfFromFloat(NAN) & 0x7E00, 0x7E00);
}

TEST(PackedValues, ColorAndDec3)
{
    EXPECT_EQ(PackColor(255, 128, 64, 32), 0x20FF8040u);
    EXPECT_EQ(PackColor(1.9f, 2.9f, 3.9f, 4.9f), 0x04010203u); // truncated
    EXPECT_EQ(PackColor(-1, 256, 511, 0), 0x00FF00FFu);         // low 8 bits
    EXPECT_EQ(PackColor(1e20f, NAN, 0, 0), 0x00000000u);        // out of range: 0x80000000, low byte 0
    EXPECT_EQ(TruncateToInt32(-2.7f), -2);
    EXPECT_EQ(TruncateToInt32(3e9f), INT32_MIN);
    EXPECT_EQ(PackDec3(1, 2, 3), (3u << 20) | (2u << 10) | 1u);
    EXPECT_EQ(PackDec3(1024, -1, 1023), (1023u << 20) | (1023u << 10) | 0u);
}

TEST(PackedText, EachTypeFromText)
{
    struct Case {
        int32_t type;
        const char* text;
        uint32_t elements;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {kTypeColor, "255 128 64 32\n1.9 2.9 3.9 4.9\n", 2, {0x40, 0x80, 0xFF, 0x20, 0x03, 0x02, 0x01, 0x04}},
        // A leading sign is skipped before an element, read inside one.
        {kTypeColor, "-1 -1 0 0", 1, {0x00, 0xFF, 0x01, 0x00}},
        {kTypeUByte4, "1 2 300 4", 1, {1, 2, 44, 4}},
        {kTypeUByte4N, "(9, 8 7 -1)", 1, {9, 0, 0, 0}}, // "," does not read as a number: the rest is 0
        {kTypeShort2, "-5 7 32767 -32768", 2, {0xFB, 0xFF, 7, 0, 0xFF, 0x7F, 0x00, 0x80}},
        {kTypeShort2N, "40000 1", 1, {0xFF, 0x7F, 0, 0}}, // too large: clamped, the rest of the element 0
        {kTypeShort4, "1 2 3 4", 1, {1, 0, 2, 0, 3, 0, 4, 0}},
        {kTypeUDec3, "1 2 3", 1, {0x01, 0x08, 0x30, 0x00}},
        {kTypeDec3N, "1023 1024 1", 1, {0xFF, 0x03, 0x10, 0x00}},
        {kTypeFloat16_2, "1 -2", 1, {0x00, 0x3C, 0x00, 0xC0}},
        {kTypeFloat16_4, "0.5 1 1.5 2", 1, {0x00, 0x38, 0x00, 0x3C, 0x00, 0x3E, 0x00, 0x40}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.bytes.size() + 4, 0);
        out[c.bytes.size()] = 0xAB;
        ASSERT_TRUE(ConvertPackedText(c.type, c.text, std::strlen(c.text), out.data(), c.elements));
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.bytes.size()), c.bytes) << c.text;
        EXPECT_EQ(out[c.bytes.size()], 0xAB) << c.text;
    }
}

TEST(PackedText, CountsBiggerAndSmallerThanTheText)
{
    // Four elements declared, one given: the rest stays zero.
    std::vector<uint8_t> out(16, 0);
    ASSERT_TRUE(ConvertPackedText(kTypeUByte4, "1 2 3 4", 7, out.data(), 4));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // One declared, three given: one written.
    std::vector<uint8_t> one(8, 0xAB);
    ASSERT_TRUE(ConvertPackedText(kTypeUByte4, "1 2 3 4 5 6 7 8 9 10 11 12", 26, one.data(), 1));
    EXPECT_EQ(one, (std::vector<uint8_t>{1, 2, 3, 4, 0xAB, 0xAB, 0xAB, 0xAB}));
    // Text with no number at all, or only junk the elements cannot start on.
    std::vector<uint8_t> junk(8, 0);
    ASSERT_TRUE(ConvertPackedText(kTypeShort2, "....--..", 8, junk.data(), 2));
    EXPECT_EQ(junk, std::vector<uint8_t>(8, 0));
    ASSERT_TRUE(ConvertPackedText(kTypeColor, "", 0, junk.data(), 2));
    EXPECT_FALSE(ConvertPackedText(kTypeFloat3, "1", 1, junk.data(), 1));
    EXPECT_FALSE(ConvertPackedText(kTypeUShort2N, "1", 1, junk.data(), 1));
}

TEST(StreamReaders, FloatAndIntegerExtraction)
{
    struct FloatCase {
        const char* text;
        float value;
        bool ok;
        size_t used;
    };
    const FloatCase floats[] = {
        {"  1.5 x", 1.5f, true, 5}, {"+2", 2.0f, true, 2},     {"-.5", -0.5f, true, 3}, {"1e", 0.0f, false, 2},
        {"x", 0.0f, false, 0},      {"1e39", 3.4028235e38f, false, 4}, {"2.5e-2", 0.025f, true, 6},
    };
    for (const FloatCase& c : floats) {
        float v = -1;
        bool ok = false;
        const char* end = ReadStreamFloat(c.text, c.text + std::strlen(c.text), &v, &ok);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << c.text;
    }
    int64_t v = 0;
    bool ok = false;
    const char* t = "-1";
    ReadStreamInteger(t, t + 2, 0, 0xFFFF, true, &v, &ok); // unsigned: wraps like the extraction
    EXPECT_EQ(v, 65535);
    EXPECT_TRUE(ok);
    t = "70000";
    ReadStreamInteger(t, t + 5, 0, 0xFFFF, true, &v, &ok);
    EXPECT_EQ(v, 65535);
    EXPECT_FALSE(ok);
    t = "-40000";
    ReadStreamInteger(t, t + 6, -32768, 32767, false, &v, &ok);
    EXPECT_EQ(v, -32768);
    EXPECT_FALSE(ok);
}
