// The glTF export's decoding of vertex elements, from bytes written by hand: halves at the
// edges of their range, and the byte orders of each kind of element (floats and 16-bit values
// follow the buffer's order; COLOR, UDEC3 and DEC3N words are little-endian in either order).
#include "GltfElements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace Gltf;

TEST(GltfElements, HalvesAcrossTheirRange)
{
    struct Case {
        uint16_t half;
        float value;
    };
    const Case cases[] = {
        {0x3C00, 1.0f},        {0xC000, -2.0f},         {0x3555, 0.333251953125f}, {0x7BFF, 65504.0f},
        {0x0400, 0x1p-14f},    {0x03FF, 1023 * 0x1p-24f}, {0x0001, 0x1p-24f},       {0x0000, 0.0f},
        {0x7C00, std::numeric_limits<float>::infinity()}, {0xFC00, -std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases) EXPECT_EQ(HalfToFloat(c.half), c.value) << std::hex << c.half;
    EXPECT_TRUE(std::signbit(HalfToFloat(0x8000)));
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
}

TEST(GltfElements, ByteOrders)
{
    struct Case {
        int32_t type;
        std::vector<uint8_t> little, big; // the same element as each conversion leaves it
        std::vector<int64_t> raw;
        std::vector<float> values;
    };
    const Case cases[] = {
        {3 /* FLOAT4 */, {0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x80, 0xBF},
         {0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0xBF, 0x80, 0, 0}, {}, {1, -2, 0, -1}},
        {9 /* SHORT2N */, {0xFF, 0x7F, 0x00, 0x80}, {0x7F, 0xFF, 0x80, 0x00}, {32767, -32768}, {1, -1}},
        {6 /* SHORT2 */, {0x02, 0x01, 0xFE, 0xFF}, {0x01, 0x02, 0xFF, 0xFE}, {258, -2}, {258, -2}},
        {15 /* FLOAT16_2 */, {0x00, 0x3C, 0x00, 0xB8}, {0x3C, 0x00, 0xB8, 0x00}, {}, {1, -0.5f}},
        // alpha << 24 | red << 16 | green << 8 | blue: red 255, green 0, blue 51, alpha 0
        {4 /* COLOR */, {0x33, 0x00, 0xFF, 0x00}, {0x33, 0x00, 0xFF, 0x00}, {255, 0, 51, 0}, {1, 0, 0.2f, 0}},
        {8 /* UBYTE4N */, {0, 51, 255, 102}, {0, 51, 255, 102}, {0, 51, 255, 102}, {0, 0.2f, 1, 0.4f}},
        // third << 20 | second << 10 | first: 1023, 1, 512
        {13 /* UDEC3 */, {0xFF, 0x07, 0x00, 0x20}, {0xFF, 0x07, 0x00, 0x20}, {}, {1023, 1, 512}},
        // DEC3N: 511 -> 1, -1 -> -1/511, -512 -> -1 (clamped)
        {14 /* DEC3N */, {0xFF, 0xFD, 0x0F, 0x20}, {0xFF, 0xFD, 0x0F, 0x20}, {}, {1, -1.0f / 511.0f, -1}},
    };
    std::vector<int64_t> raw;
    std::vector<float> values;
    for (const Case& c : cases) {
        for (const bool big : {false, true}) {
            const std::vector<uint8_t>& bytes = big ? c.big : c.little;
            DecodeElement(c.type, Reader{bytes.data(), big}, 0, raw, values);
            EXPECT_EQ(raw, c.raw) << "type " << c.type << (big ? " big" : " little");
            EXPECT_EQ(values, c.values) << "type " << c.type << (big ? " big" : " little");
        }
    }
}

TEST(GltfElements, FormsOfTheElementTypes)
{
    Form f{};
    ASSERT_TRUE(FormOf(4, f)); // COLOR: normalized RGBA bytes
    EXPECT_EQ(f.component, kUnsignedByte);
    EXPECT_EQ(f.count, 4u);
    EXPECT_TRUE(f.normalized);
    ASSERT_TRUE(FormOf(10, f)); // SHORT4N
    EXPECT_EQ(f.component, kShort);
    EXPECT_TRUE(f.normalized);
    ASSERT_TRUE(FormOf(5, f)); // UBYTE4: integers
    EXPECT_FALSE(f.normalized);
    ASSERT_TRUE(FormOf(14, f)); // DEC3N decodes to three floats
    EXPECT_EQ(f.component, kFloat);
    EXPECT_EQ(f.count, 3u);
    EXPECT_FALSE(FormOf(17, f)); // the end element's type
    EXPECT_FALSE(FormOf(-1, f));
}
