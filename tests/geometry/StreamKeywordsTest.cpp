// The keyword tables: every keyword and its code, case folding, unknown text.
#include "geometry/StreamKeywords.h"

#include "GeometryTestSupport.h"

using namespace Geometry;
using GeometryTest::Wide;

namespace {

// The fixture gathers logged lines in m_lines so the tests can check the warnings exactly.
class KeywordTest : public GeometryTest::LogCapture {};

// A keyword's text paired with the code its lookup must return.
struct Row {
    const char* keyword;
    int32_t code;
};

} // namespace

TEST_F(KeywordTest, EveryKeywordHasItsCodeInAnyLetterCase)
{
    // The codes follow table order, 0 to 13. Each keyword is tried as written and lowercased,
    // through the warning Lookup form and the silent Find form.
    const Row semantics[] = {{"POSITION", 0}, {"BLENDWEIGHT", 1}, {"BLENDINDICES", 2}, {"NORMAL", 3},   {"PSIZE", 4},
                             {"TEXCOORD", 5}, {"TANGENT", 6},     {"BINORMAL", 7},     {"TESSFACTOR", 8}, {"POSITIONT", 9},
                             {"COLOR", 10},   {"FOG", 11},        {"DEPTH", 12},       {"SAMPLE", 13}};
    for (const Row& r : semantics) {
        EXPECT_EQ(LookupSemantic(Wide(r.keyword)), r.code) << r.keyword;
        std::string lower(r.keyword);
        // tolower goes through unsigned char, since a negative char argument is undefined for it.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(LookupSemantic(Wide(lower)), r.code) << lower;
        EXPECT_EQ(FindSemantic(Wide(lower)), r.code) << lower;
    }
    // The last keyword is lowercase, which checks case folding for types as well.
    const Row types[] = {{"FLOAT1", 0},   {"FLOAT2", 1},    {"FLOAT3", 2},    {"FLOAT4", 3},   {"COLOR", 4},
                         {"UBYTE4", 5},   {"SHORT2", 6},    {"SHORT4", 7},    {"UBYTE4N", 8},  {"SHORT2N", 9},
                         {"SHORT4N", 10}, {"USHORT2N", 11}, {"USHORT4N", 12}, {"UDEC3", 13},   {"DEC3N", 14},
                         {"FLOAT16_2", 15}, {"float16_4", 16}};
    for (const Row& r : types) EXPECT_EQ(LookupElementType(Wide(r.keyword)), r.code) << r.keyword;
    EXPECT_EQ(LookupPrimitiveType(u"triangles"), 0);
    EXPECT_EQ(LookupIndexType(u"INDEX16"), 0);
    EXPECT_EQ(LookupIndexType(u"index32"), 1);
    EXPECT_TRUE(m_lines.empty());
}

// Each miss returns -1 and logs a warning with the text in brackets, the empty text included.
TEST_F(KeywordTest, UnknownTextWarnsWithTheTextAndGivesMinusOne)
{
    EXPECT_EQ(LookupSemantic(u"POSITIONS"), -1);
    EXPECT_EQ(LookupElementType(u"FLOAT5"), -1);
    EXPECT_EQ(LookupPrimitiveType(u"STRIPS"), -1);
    EXPECT_EQ(LookupIndexType(u"Index8"), -1);
    EXPECT_EQ(LookupIndexType(u""), -1);
    // Only 'A'..'Z' fold: a Kelvin sign is not a 'k'.
    EXPECT_EQ(LookupSemantic(u"TEXCOORD\u212A"), -1);
    // The Kelvin sign appears in the captured line as its UTF-8 bytes.
    const std::vector<std::string> expected = {
        "ProcessorCommon: WARNING: Unknown semantic: [POSITIONS]",
        "ProcessorCommon: WARNING: Unknown type: [FLOAT5]",
        "ProcessorCommon: WARNING: Unknown primitive type: [STRIPS]",
        "ProcessorCommon: WARNING: Unknown index type: [Index8]",
        "ProcessorCommon: WARNING: Unknown index type: []",
        "ProcessorCommon: WARNING: Unknown semantic: [TEXCOORD\xE2\x84\xAA]",
    };
    EXPECT_EQ(m_lines, expected);
    // The mesh-file forms stay silent.
    m_lines.clear();
    EXPECT_EQ(FindSemantic(u"x"), -1);
    EXPECT_EQ(FindElementType(u"x"), -1);
    EXPECT_EQ(FindPrimitiveType(u"x"), -1);
    EXPECT_EQ(FindIndexType(u"x"), -1);
    EXPECT_TRUE(m_lines.empty());
}

TEST(KeywordSizes, ElementSizesAndComponents)
{
    // Sizes are indexed by type code. For example, FLOAT3 is 12, SHORT4 is 8 and FLOAT16_4 is 8.
    // Codes outside 0 to 16 give 0.
    const uint32_t sizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    for (int32_t t = 0; t < 17; ++t) EXPECT_EQ(ElementTypeSize(t), sizes[t]) << t;
    EXPECT_EQ(ElementTypeSize(-1), 0u);
    EXPECT_EQ(ElementTypeSize(17), 0u);
    EXPECT_EQ(FloatComponents(kTypeFloat1), 1u);
    EXPECT_EQ(FloatComponents(kTypeFloat4), 4u);
    // Only the float types have float components, so COLOR gives 0.
    EXPECT_EQ(FloatComponents(kTypeColor), 0u);
    EXPECT_EQ(IndexSize(kIndex16), 2u);
    EXPECT_EQ(IndexSize(kIndex32), 4u);
    // An unknown index type gives 4, the same as INDEX32, and not 0 as ElementTypeSize does.
    EXPECT_EQ(IndexSize(-1), 4u);
}
