// The attribute readers every model-hierarchy handler shares, on attributes of a parsed element.
#include "processors/mmh/MmhInternal.h"

#include "LogCapture.h"
#include "xml/XMLDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace Kordane::Mmh;

namespace {

// One element <E V="value"/>; the value is written into the document as it stands.
std::unique_ptr<XML_Document> Element(const std::string& value)
{
    // Quotes or angle brackets in value end up in the markup as written, which lets a case feed
    // the parser any attribute text.
    const std::string text = "<E V=\"" + value + "\"/>";
    // The document is owned by the returned pointer; a parse failure gives a null one, which the
    // tests check before use.
    return std::unique_ptr<XML_Document>(ParseXMLDocument(text.data(), static_cast<uint32_t>(text.size()), u"ProcessorMmh"));
}

// The expected results of ReadInt, ReadUInt, ReadFloat and ReadFlag for one attribute text.
struct NumberCase {
    const char* text;
    int32_t asInt;
    uint32_t asUInt;
    float asFloat;
    uint8_t asFlag;
};

// In every row asFlag is 1 exactly where asInt is non-zero. The integer readers stop at the first
// character they cannot use: "1.5e2" stops at '.' and gives 1, while the float reads 150. In "
// -3xyz" the leading spaces are skipped and "xyz" is ignored; the unsigned reader wraps -3 to
// 0xFFFFFFFD.
const NumberCase kNumbers[] = {
    {"", 0, 0, 0.0f, 0},
    {"abc", 0, 0, 0.0f, 0},
    {"7", 7, 7, 7.0f, 1},
    {"010", 8, 8, 10.0f, 1},         // octal for the integers, decimal for the float
    {"0x10", 16, 16, 16.0f, 1},      // wcstod reads hexadecimal too
    {"0X1fF", 511, 511, 511.0f, 1},
    {"  -3xyz", -3, 0xFFFFFFFDu, -3.0f, 1},
    {"-1", -1, 0xFFFFFFFFu, -1.0f, 1},
    {"4294967296", INT32_MAX, 0xFFFFFFFFu, 4294967296.0f, 1}, // 32-bit long: clamped
    {"-99999999999", INT32_MIN, 0xFFFFFFFFu, -99999999999.0f, 1},
    {"08", 0, 0, 8.0f, 0},           // 8 is not an octal digit: reading stops after the 0
    {"1.5e2", 1, 1, 150.0f, 1},
    {"+0", 0, 0, 0.0f, 0},
    {"1e39", 1, 1, INFINITY, 1},     // narrowed to f32
};

} // namespace

// LogCapture gathers every logged line into m_lines, so each test can check what was reported.
class MmhAttributes : public TestSupport::LogCapture {};

TEST_F(MmhAttributes, NumbersAsTheStandardLibraryReadsThem)
{
    for (const NumberCase& c : kNumbers) {
        // Names the text of the row, so a failure shows which row broke.
        SCOPED_TRACE(c.text);
        auto doc = Element(c.text);
        ASSERT_TRUE(doc && doc->GetRoot());
        const XML_Document_Node& e = *doc->GetRoot();
        EXPECT_EQ(ReadInt(e, u"V"), c.asInt);
        EXPECT_EQ(ReadUInt(e, u"V"), c.asUInt);
        EXPECT_EQ(ReadFloat(e, u"V"), c.asFloat);
        EXPECT_EQ(ReadFlag(e, u"V"), c.asFlag);
    }
}

TEST_F(MmhAttributes, AbsentAttributeIsEmpty)
{
    auto doc = Element("5");
    const XML_Document_Node& e = *doc->GetRoot();
    EXPECT_TRUE(ReadString(e, u"Missing").empty());
    EXPECT_TRUE(ReadString(e, u"v").empty()); // names are case-sensitive
    EXPECT_EQ(ReadString(e, u"V"), std::u16string_view(u"5"));
    EXPECT_EQ(ReadInt(e, u"Missing"), 0);
    EXPECT_EQ(ReadFloat(e, u"Missing"), 0.0f);
    // An absent attribute is not reported: nothing is logged.
    EXPECT_TRUE(m_lines.empty());
}

TEST_F(MmhAttributes, VectorsKeepWhatTheTextDoesNotGive)
{
    auto doc = Element("1 0.5");
    const XML_Document_Node& e = *doc->GetRoot();
    Vector3f colour{9, 9, 9, 9};
    ReadVector(e, u"V", colour);
    EXPECT_EQ(colour.x, 1.0f);
    EXPECT_EQ(colour.y, 0.5f);
    EXPECT_EQ(colour.z, 9.0f);
    // w becomes 0 even though the text stops after y and z keeps its 9; the short text also logs a
    // single warning.
    EXPECT_EQ(colour.w, 0.0f);
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_NE(m_lines[0].find("Input ended before finishing Parse<Vector3f>()"), std::string::npos);

    Vector4f v{0, 0, 0, 1};
    ReadVector(e, u"V", v);
    // A Vector4f given the same short text keeps its w of 1.
    EXPECT_EQ(v.w, 1.0f);
    Quaternionf q{0, 0, 0, 1};
    // Leading, trailing and tab separators are accepted, and all four values are read.
    auto full = Element(" 1 2\t3 4 ");
    ReadVector(*full->GetRoot(), u"V", q);
    EXPECT_EQ(q.x, 1.0f);
    EXPECT_EQ(q.w, 4.0f);
}

// Matching folds ASCII letter case only, needs the whole word, and returns the first entry that
// matches. So "A" wins over "a", "Explosio" finds nothing, and an empty text matches no entry.
TEST(MmhKeywords, FirstMatchUnderAsciiFolding)
{
    const KeywordCode types[] = {{u"Vector3", 10}, {u"Color4", 11}};
    const KeywordCode explosion[] = {{u"Explosion", 20}};
    const KeywordCode none[] = {{u"None", 30}};
    const KeywordCode twice[] = {{u"A", 40}, {u"a", 41}};
    const KeywordCode umlaut[] = {{u"\u00e4", 50}};
    EXPECT_EQ(FindKeyword(types, u"color4"), &types[1]);
    EXPECT_EQ(FindKeyword(explosion, u"EXPLOSION"), &explosion[0]);
    EXPECT_EQ(FindKeyword(explosion, u"Explosio"), nullptr);
    EXPECT_EQ(FindKeyword(none, u""), nullptr);
    EXPECT_EQ(FindKeyword(twice, u"a"), &twice[0]);
    EXPECT_EQ(FindKeyword(umlaut, u"\u00c4"), nullptr); // only ASCII letters fold
}
