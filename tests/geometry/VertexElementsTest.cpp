// The vertex element table against the format, row by row: keyword, size, float components,
// the units the byte swap reverses, and which conversion reads the type's text. The expected
// rows are written out by hand from the format's tables (Direct3D 9 declaration type sizes,
// the mesh file's conversions, the byte swap's reversal table), not taken from the table.
#include "geometry/StreamKeywords.h"
#include "geometry/VertexElements.h"

#include "GeometryTestSupport.h"

using namespace Geometry;
using GeometryTest::Narrow;
using GeometryTest::Wide;

namespace {

enum class Conversion { Floats, Packed, None };

struct ExpectedRow {
    int32_t code;
    const char* keyword;
    uint32_t size;
    uint32_t floats;
    uint32_t swapUnit;
    uint32_t swapUnits;
    Conversion conversion;
};

const ExpectedRow kFormat[] = {
    {0, "FLOAT1", 4, 1, 4, 1, Conversion::Floats},
    {1, "FLOAT2", 8, 2, 4, 2, Conversion::Floats},
    {2, "FLOAT3", 12, 3, 4, 3, Conversion::Floats},
    {3, "FLOAT4", 16, 4, 4, 4, Conversion::Floats},
    {4, "COLOR", 4, 0, 0, 0, Conversion::Packed},
    {5, "UBYTE4", 4, 0, 0, 0, Conversion::Packed},
    {6, "SHORT2", 4, 0, 2, 2, Conversion::Packed},
    {7, "SHORT4", 8, 0, 2, 4, Conversion::Packed},
    {8, "UBYTE4N", 4, 0, 0, 0, Conversion::Packed},
    {9, "SHORT2N", 4, 0, 2, 2, Conversion::Packed},
    {10, "SHORT4N", 8, 0, 2, 4, Conversion::Packed},
    {11, "USHORT2N", 4, 0, 2, 2, Conversion::None},
    {12, "USHORT4N", 8, 0, 2, 4, Conversion::None},
    {13, "UDEC3", 4, 0, 0, 0, Conversion::Packed},
    {14, "DEC3N", 4, 0, 0, 0, Conversion::Packed},
    {15, "FLOAT16_2", 4, 0, 2, 2, Conversion::Packed},
    {16, "FLOAT16_4", 8, 0, 2, 4, Conversion::Packed},
};

} // namespace

TEST(VertexElementTypes, EveryRowHoldsTheFormatsFacts)
{
    ASSERT_EQ(std::size(kVertexElementTypes), std::size(kFormat));
    for (const ExpectedRow& r : kFormat) {
        SCOPED_TRACE(r.keyword);
        const VertexElementType* t = FindVertexElementType(r.code);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->code, r.code);
        ASSERT_NE(ElementTypeName(r.code), nullptr);
        EXPECT_EQ(Narrow(ElementTypeName(r.code)), r.keyword);
        EXPECT_EQ(FindElementType(Wide(r.keyword)), r.code);
        EXPECT_EQ(ElementTypeSize(r.code), r.size);
        EXPECT_EQ(FloatComponents(r.code), r.floats);
        EXPECT_EQ(t->swapUnit, r.swapUnit);
        EXPECT_EQ(t->swapUnits, r.swapUnits);
        EXPECT_EQ(IsPackedType(r.code), r.conversion == Conversion::Packed);
    }
}

TEST(VertexElementTypes, CodesWithoutARowHaveNoFacts)
{
    // The end element's type (17), codes beyond it, -1 of an unknown keyword, and a declaration
    // word read as unsigned.
    for (const int64_t code : {int64_t{17}, int64_t{18}, int64_t{-1}, int64_t{0xFFFFFFFF}, int64_t{0x80000000}}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(FindVertexElementType(code), nullptr);
        EXPECT_EQ(ElementTypeSize(code), 0u);
        EXPECT_EQ(FloatComponents(code), 0u);
        EXPECT_FALSE(IsPackedType(code));
        EXPECT_EQ(ElementTypeName(code), nullptr);
    }
}
