// The vector parsers and list readers: short input, presets kept, failed tokens.
#include "geometry/TextParsers.h"

#include "GeometryTestSupport.h"

#include "platform/Platform.h"

#include <charconv>
#include <cstring>
#include <locale>
#include <sstream>

namespace {

class ParserTest : public GeometryTest::LogCapture {};

// Random texts of vector components from a fixed seed: plain numbers (the first five pieces)
// and odd tokens, separated by blanks or by tabs and new lines.
class VectorText {
public:
    explicit VectorText(uint32_t seed) : m_seed(seed) {}

    // Fewer than maxCount tokens; a token is a plain number in plainPicks of `picks` picks.
    std::u16string Next(uint32_t maxCount, uint32_t picks, uint32_t plainPicks)
    {
        static const char16_t* const pieces[] = {u"1", u"-2.5", u"0.125", u"3", u"10", u"1e2", u"abc", u"+1", u".5",
                                                 u"1.", u"\u00e9", u"4x", u"340282366920938463463374607431768211456"};
        std::u16string text;
        if (Random() % 4 == 0) text += u" ";
        const uint32_t count = Random() % maxCount;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t pick = Random() % picks;
            text += pieces[pick < plainPicks ? pick % 5 : 5 + Random() % 8];
            if (i + 1 < count || Random() % 3 == 0) text += (Random() % 4) ? u" " : u"\t\n";
        }
        return text;
    }

private:
    uint32_t Random() { return (m_seed = m_seed * 1103515245u + 12345u) >> 8; }
    uint32_t m_seed;
};

} // namespace

TEST_F(ParserTest, VectorsReadTheirComponents)
{
    Vector3f v3{9, 9, 9, 9};
    Parse<Vector3f>(VxString(u"1 -2.5 3e2"), v3);
    EXPECT_EQ(v3.x, 1.0f);
    EXPECT_EQ(v3.y, -2.5f);
    EXPECT_EQ(v3.z, 300.0f);
    EXPECT_EQ(v3.w, 0.0f); // always cleared
    Vector4f v4{};
    Parse<Vector4f>(VxString(u"\t1\n2  3 4 5"), v4);
    EXPECT_EQ(v4.x, 1.0f);
    EXPECT_EQ(v4.w, 4.0f);
    Quaternionf q{};
    Parse<Quaternionf>(VxString(u"0.5 0.25 0.125 1"), q);
    EXPECT_EQ(q.x, 0.5f);
    EXPECT_EQ(q.z, 0.125f);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_TRUE(m_lines.empty());
}

TEST_F(ParserTest, ShortInputWarnsAndKeepsTheRest)
{
    Vector4f v{0, 0, 0, 1};
    Parse<Vector4f>(VxString(u"1 2 3"), v); // three numbers: w keeps its preset
    EXPECT_EQ(v.z, 3.0f);
    EXPECT_EQ(v.w, 1.0f);
    Vector4f t{0, 0, 0, 1};
    // A trailing blank is not the end of the input: no warning, and the failed extraction
    // leaves w untouched.
    Parse<Vector4f>(VxString(u"1 2 3 "), t);
    EXPECT_EQ(t.w, 1.0f);
    Vector3f c{};
    Parse<Vector3f>(VxString(u"1 0.5"), c);
    EXPECT_EQ(c.y, 0.5f);
    EXPECT_EQ(c.z, 0.0f);
    Quaternionf q{0, 0, 0, 1};
    Parse<Quaternionf>(VxString(), q);
    EXPECT_EQ(q.w, 1.0f);
    const std::vector<std::string> expected = {
        "ProcessorCommon: WARNING: Input ended before finishing Parse<Vector4f>()",
        "ProcessorCommon: WARNING: Input ended before finishing Parse<Vector3f>()",
        "ProcessorCommon: WARNING: Input ended before finishing Parse<Quaternionf>()",
    };
    EXPECT_EQ(m_lines, expected);
}

TEST_F(ParserTest, TwoVectorsFromOneStream)
{
    std::wistringstream in(L"1 2 3 4 5 6 7");
    Vector4f a{0, 0, 0, 1}, b{0, 0, 0, 1};
    Parse<Vector4f>(in, a);
    Parse<Vector4f>(in, b);
    EXPECT_EQ(a.w, 4.0f);
    EXPECT_EQ(b.x, 5.0f);
    EXPECT_EQ(b.z, 7.0f);
    EXPECT_EQ(b.w, 1.0f);
    EXPECT_EQ(m_lines.size(), 1u);
}

TEST_F(ParserTest, IntegerAndFloatsAndFixedCounts)
{
    uint32_t id = 7;
    float f[3] = {9, 9, 9};
    ParseUIntAndFloats(VxString(u"12 0.5 1 2"), id, f);
    EXPECT_EQ(id, 12u);
    EXPECT_EQ(f[0], 0.5f);
    EXPECT_EQ(f[2], 2.0f);
    float g[4] = {9, 9, 9, 9};
    ParseFloats(VxString(u"1 2"), g, 4); // no end check: the rest is never reached
    EXPECT_EQ(g[1], 2.0f);
    EXPECT_EQ(g[3], 9.0f);
    EXPECT_TRUE(m_lines.empty());
}

TEST_F(ParserTest, ListsEndAtTheFirstTokenThatIsNotAValue)
{
    struct Case {
        const char16_t* text;
        std::vector<float> floats;
        std::vector<uint32_t> u32;
        std::vector<uint16_t> u16;
    };
    const Case cases[] = {
        {u"", {}, {}, {}},
        {u"1 2 3", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
        {u"1 2 3 ", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, // trailing blank appends nothing
        {u"1 x 3", {1}, {1}, {1}},
        {u"4 70000 5", {4, 70000, 5}, {4, 70000, 5}, {4}}, // too large for 16 bits ends that list
        {u"1.5 2", {1.5f, 2}, {1}, {1}},                    // "." is not part of an integer
    };
    for (const Case& c : cases) {
        VxDynArray<float> f;
        VxDynArray<uint32_t> u;
        VxDynArray<uint16_t> s;
        ParseList(VxString(c.text), f);
        ParseList(VxString(c.text), u);
        ParseList(VxString(c.text), s);
        EXPECT_EQ(std::vector<float>(f.begin(), f.end()), c.floats) << GeometryTest::Narrow(c.text);
        EXPECT_EQ(std::vector<uint32_t>(u.begin(), u.end()), c.u32) << GeometryTest::Narrow(c.text);
        EXPECT_EQ(std::vector<uint16_t>(s.begin(), s.end()), c.u16) << GeometryTest::Narrow(c.text);
    }
    // Appending to what is there.
    VxDynArray<uint32_t> list{9};
    ParseList(VxString(u"8"), list);
    EXPECT_EQ(list.Size(), 2u);
    EXPECT_EQ(list[1], 8u);
}

// Lists read from a text convert plain tokens themselves: the values must be those of the
// stream's own extraction, whatever the mix of tokens.
TEST_F(ParserTest, ListsFromTextEqualTheStreamsReading)
{
    const char16_t* const pieces[] = {u"0", u"7", u"-3", u"1.5", u"-0.25", u"0123", u"65535", u"65536", u"9999",
                                      u"123456789", u"4294967295", u"4294967296", u"1e3", u"1e50", u"+2", u".5",
                                      u"5.", u"0x10", u"abc", u"1.5x", u"-", u"0.0000000000000000000001",
                                      u"340282366920938463463374607431768211456", u"3.14159265358979323846",
                                      u"\u00e9", u"\u30001", u"\t", u"\n", u"  ", u"1.00000000000000000000001"};
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        const uint32_t count = next() % 8;
        for (uint32_t i = 0; i < count; ++i) {
            // Mostly plain numbers, now and then a piece of another form.
            const uint32_t pick = next() % 40;
            text += pick < 30 ? pieces[pick % 10] : pieces[10 + next() % 20];
            text += (next() % 5) ? u" " : u"\t\n ";
        }
        if (next() % 2 && !text.empty()) text.pop_back();
        SCOPED_TRACE(Platform::Utf16ToUtf8(text));
        auto viaStream = [&text](auto& list) {
            std::wistringstream in(Platform::Utf16ToWide(text));
            in.imbue(std::locale::classic());
            ParseList(in, list);
        };
        VxDynArray<float> f, fs;
        VxDynArray<uint16_t> s, ss;
        VxDynArray<uint32_t> u, us;
        ParseList(VxString(text), f);
        ParseList(VxString(text), s);
        ParseList(VxString(text), u);
        viaStream(fs);
        viaStream(ss);
        viaStream(us);
        ASSERT_EQ(f.Size(), fs.Size());
        for (uint32_t i = 0; i < f.Size(); ++i) ASSERT_EQ(std::memcmp(&f[i], &fs[i], sizeof(float)), 0) << i;
        ASSERT_EQ(s.Size(), ss.Size());
        for (uint32_t i = 0; i < s.Size(); ++i) ASSERT_EQ(s[i], ss[i]);
        ASSERT_EQ(u.Size(), us.Size());
        for (uint32_t i = 0; i < u.Size(); ++i) ASSERT_EQ(u[i], us[i]);
    }
}

// The vector parsers of a text read plain numbers themselves: components, presets kept and the
// "Input ended" warnings must be those of the stream's reading, for every mix of tokens.
TEST_F(ParserTest, VectorsFromTextEqualTheStreamsReading)
{
    VectorText texts(777);
    for (int round = 0; round < 2000; ++round) {
        const std::u16string text = texts.Next(6, 16, 10);
        SCOPED_TRACE(Platform::Utf16ToUtf8(text));
        auto viaStream = [&text](auto& value) {
            std::wistringstream in(Platform::Utf16ToWide(text));
            in.imbue(std::locale::classic());
            Parse(in, value);
        };
        // Reading the text and reading the stream give the same components and warnings from one preset.
        auto sameAsTheStream = [&](auto preset) {
            auto a = preset, b = preset;
            m_lines.clear();
            Parse(VxString(text), a);
            const std::vector<std::string> textLines = m_lines;
            m_lines.clear();
            viaStream(b);
            EXPECT_EQ(textLines, m_lines);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
        };
        sameAsTheStream(Vector3f{7, 8, 9, 5});
        sameAsTheStream(Vector4f{7, 8, 9, 5});
        Quaternionf e{0, 0, 0, 1}, f{0, 0, 0, 1};
        Parse(VxString(text), e);
        viaStream(f);
        EXPECT_EQ(std::memcmp(&e, &f, sizeof e), 0);
    }
}

// Two vectors from one text (a bounding box's corners): components, presets and warnings as two
// Parse<Vector4f> of one stream give them, for every mix of tokens and every count up to past 8.
TEST_F(ParserTest, VectorPairFromTextEqualsTheStreamsReading)
{
    VectorText texts(4242);
    for (int round = 0; round < 3000; ++round) {
        const std::u16string text = texts.Next(11, 24, 20);
        SCOPED_TRACE(Platform::Utf16ToUtf8(text));
        m_lines.clear();
        Vector4f a{7, 8, 9, 5}, b{6, 5, 4, 3};
        ParseVector4fPair(text, a, b);
        const std::vector<std::string> textLines = m_lines;
        m_lines.clear();
        std::wistringstream in(Platform::Utf16ToWide(text));
        in.imbue(std::locale::classic());
        Vector4f c{7, 8, 9, 5}, d{6, 5, 4, 3};
        Parse(in, c);
        Parse(in, d);
        EXPECT_EQ(textLines, m_lines);
        EXPECT_EQ(std::memcmp(&a, &c, sizeof a), 0);
        EXPECT_EQ(std::memcmp(&b, &d, sizeof b), 0);
    }
}

// Float tokens of up to 24 characters (the short ones are divided by a power of ten in float or
// in double, the rest go through from_chars): every value must be the one from_chars gives for
// the same token, bit for bit, around 2^24 and 2^53, halfway points between floats included.
TEST_F(ParserTest, ShortFloatTokensReadAsFromChars)
{
    uint32_t seed = 777;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    std::vector<std::string> tokens = {"0", "-0", "0.0", "-0.0", "16777216", "16777217", "1677721.6", "1677721.7",
                                       "0.0000000001", "0.00000000001", "9999999999", "0.1", "0.3", "0.7",
                                       "1.0000001", "8388609.5", "-16777215", "16777217.0", "33554433",
                                       "33554434",
                                       // Their double quotient is exactly halfway between two floats:
                                       "0.5912180840969086", "45.35714530944824", "161.7254409790039",
                                       "0.05820857174694538", "9007199254740992", "9007199254740993",
                                       "0.0000000000000000000001", "16777219", "3.0000001788139343"};
    for (int i = 0; i < 20000; ++i) {
        // Mantissas up to 2^25, and up to 2^54 (the double path and past it), 0 to 24 decimals.
        const uint64_t wide = (uint64_t{next()} << 30) ^ next();
        const uint64_t ranges[] = {1u << 25, 100000u, 17000000u, uint64_t{1} << 54, 10000000000ull};
        std::string digits = std::to_string(wide % ranges[i % 5]);
        const size_t point = next() % (i % 5 >= 3 ? 25 : 13);
        if (point > 0) {
            if (digits.size() <= point) digits = std::string(point - digits.size() + 1, '0') + digits;
            const size_t whole = digits.size() - point;
            digits = digits.substr(0, whole) + "." + digits.substr(whole);
        }
        std::string token = (next() % 2 ? "-" : "") + digits;
        if (token.size() <= 24) tokens.push_back(token); // longer tokens are read by the stream
    }
    std::u16string text;
    for (const std::string& t : tokens) {
        text.append(t.begin(), t.end());
        text += u' ';
    }
    VxDynArray<float> list;
    ParseList(VxString(text), list);
    ASSERT_EQ(list.Size(), tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        float expected = 0;
        const std::string& t = tokens[i];
        ASSERT_EQ(std::from_chars(t.data(), t.data() + t.size(), expected).ec, std::errc()) << t;
        ASSERT_EQ(std::memcmp(&list[static_cast<uint32_t>(i)], &expected, sizeof(float)), 0) << t;
    }
}

namespace {

// The same characters (all below U+0100) in 8-bit units, as the document tree keeps them.
std::string EightBit(std::u16string_view text)
{
    std::string narrow;
    for (char16_t c : text) narrow.push_back(static_cast<char>(c));
    return narrow;
}

// Runs `check` on the text in 16-bit units, then on the same characters in 8-bit units.
template <typename Check>
void InBothWidths(const std::u16string& text, Check check)
{
    const std::string narrow = EightBit(text);
    {
        SCOPED_TRACE("16-bit");
        check(std::u16string_view(text));
    }
    {
        SCOPED_TRACE("8-bit");
        check(std::string_view(narrow));
    }
}

} // namespace

// Text in 8-bit units reads, stops and warns as the same characters in 16-bit units; a character
// in U+0080..U+00FF is no ASCII digit or space (as a signed char it would be negative).
TEST_F(ParserTest, ListsReadEightBitTextAsSixteenBitText)
{
    struct Case {
        std::u16string text;
        std::vector<float> floats;
        std::vector<uint32_t> u32;
        std::vector<uint16_t> u16;
        std::vector<std::string> warnings; // of the float, 32-bit and 16-bit lists, in that order
    };
    const std::string stops = "ProcessorCommon: WARNING: [List] stops at the token ";
    const std::string rest = ": the rest of its text is not read";
    const Case cases[] = {
        // Unsigned extraction takes "-2" as 2 negated in the type (as strtoul does), then stops at ".5".
        {u"1 -2.5 0.125",
         {1, -2.5f, 0.125f},
         {1, 4294967294u},
         {1, 65534},
         {stops + "\"-2.5\"" + rest, stops + "\"-2.5\"" + rest}},
        {u"0.5\t\n7 \r", {0.5f, 7}, {0}, {0}, {stops + "\"0.5\"" + rest, stops + "\"0.5\"" + rest}},
        {u"2 caf\u00e9 3",
         {2},
         {2},
         {2},
         {stops + "\"caf\u00e9\"" + rest, stops + "\"caf\u00e9\"" + rest, stops + "\"caf\u00e9\"" + rest}},
        {u"7 \u00ff8 9", {7}, {7}, {7}, {stops + "\"\u00ff8\"" + rest, stops + "\"\u00ff8\"" + rest,
                                          stops + "\"\u00ff8\"" + rest}},
#ifdef _WIN32
        {u"\u00a03", {3}, {3}, {3}, {}}, // Windows' wide C library takes the no-break space for white space
#else
        {u"\u00a03", {}, {}, {}, {stops + "\"\u00a03\"" + rest, stops + "\"\u00a03\"" + rest,
                                   stops + "\"\u00a03\"" + rest}}, // no-break space is no white space
#endif
        {u"1e2 4 70000", {100, 4, 70000}, {1}, {1}, {stops + "\"1e2\"" + rest, stops + "\"1e2\"" + rest}},
        {u"4 70000 5", {4, 70000, 5}, {4, 70000, 5}, {4}, {stops + "\"70000\"" + rest}},
        {u"", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Platform::Utf16ToUtf8(c.text));
        InBothWidths(c.text, [&](auto text) {
            m_lines.clear();
            VxDynArray<float> f;
            VxDynArray<uint32_t> u;
            VxDynArray<uint16_t> s;
            WarnListStop(ParseList(text, f), u"List");
            WarnListStop(ParseList(text, u), u"List");
            WarnListStop(ParseList(text, s), u"List");
            EXPECT_EQ(std::vector<float>(f.begin(), f.end()), c.floats);
            EXPECT_EQ(std::vector<uint32_t>(u.begin(), u.end()), c.u32);
            EXPECT_EQ(std::vector<uint16_t>(s.begin(), s.end()), c.u16);
            EXPECT_EQ(m_lines, c.warnings);
        });
    }
}

TEST_F(ParserTest, VectorsReadEightBitTextAsSixteenBitText)
{
    const std::string ended = "ProcessorCommon: WARNING: Input ended before finishing Parse<Vector4f>()";
    struct Case {
        std::u16string text;
        Vector4f vector;        // from the preset {9, 9, 9, 9}
        Vector4f first, second; // the pair, from the presets {9, 9, 9, 9} and {8, 8, 8, 8}
        std::vector<std::string> warnings; // of the vector, then of the pair
    };
    const Case cases[] = {
        {u"1 -2.5 0.125 4 5 6 7 8", {1, -2.5f, 0.125f, 4}, {1, -2.5f, 0.125f, 4}, {5, 6, 7, 8}, {}},
        {u"1\t2\n3", {1, 2, 3, 9}, {1, 2, 3, 9}, {8, 8, 8, 8}, {ended, ended, ended}},
        {u"0 1 2 3 4", {0, 1, 2, 3}, {0, 1, 2, 3}, {4, 8, 8, 8}, {ended}},
        // The stream reads from "é" on: that component gets 0 and the input has ended.
        {u"1 \u00e9 3 4",
         {1, 0, 9, 9},
         {1, 0, 9, 9},
         {8, 8, 8, 8},
         {"ProcessorCommon: WARNING: Parse<Vector4f>() stops at the token \"\u00e9\"", ended,
          "ProcessorCommon: WARNING: Parse<Vector4f>() stops at the token \"\u00e9\"", ended, ended}},
        {u"", {9, 9, 9, 9}, {9, 9, 9, 9}, {8, 8, 8, 8}, {ended, ended, ended}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Platform::Utf16ToUtf8(c.text));
        InBothWidths(c.text, [&](auto text) {
            m_lines.clear();
            Vector4f v{9, 9, 9, 9}, a{9, 9, 9, 9}, b{8, 8, 8, 8};
            Parse<Vector4f>(text, v);
            ParseVector4fPair(text, a, b);
            EXPECT_EQ(std::memcmp(&v, &c.vector, sizeof v), 0) << v.x << " " << v.y << " " << v.z << " " << v.w;
            EXPECT_EQ(std::memcmp(&a, &c.first, sizeof a), 0) << a.x << " " << a.y << " " << a.z << " " << a.w;
            EXPECT_EQ(std::memcmp(&b, &c.second, sizeof b), 0) << b.x << " " << b.y << " " << b.z << " " << b.w;
            EXPECT_EQ(m_lines, c.warnings);
        });
    }
    // The other readers of both widths.
    InBothWidths(u"1 2.5 -3", [](auto text) {
        Vector3f v3{9, 9, 9, 9};
        Parse<Vector3f>(text, v3);
        EXPECT_EQ(std::vector<float>({v3.x, v3.y, v3.z, v3.w}), std::vector<float>({1, 2.5f, -3, 0}));
    });
    InBothWidths(u"0.5 0.25 0.125 1", [](auto text) {
        Quaternionf q{9, 9, 9, 9};
        Parse<Quaternionf>(text, q);
        EXPECT_EQ(std::vector<float>({q.x, q.y, q.z, q.w}), std::vector<float>({0.5f, 0.25f, 0.125f, 1}));
    });
    InBothWidths(u"12 0.5 1e1 \u00e9", [](auto text) {
        uint32_t id = 7;
        float f[3] = {9, 9, 9};
        ParseUIntAndFloats(text, id, f);
        EXPECT_EQ(id, 12u);
        EXPECT_EQ(std::vector<float>(f, f + 3), std::vector<float>({0.5f, 10, 0})); // "\u00e9" read as 0
    });
    InBothWidths(u"1\t2", [](auto text) {
        float g[3] = {9, 9, 9};
        ParseFloats(text, g, 2);
        EXPECT_EQ(std::vector<float>(g, g + 3), std::vector<float>({1, 2, 9}));
    });
}
