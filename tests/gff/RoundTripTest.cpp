// Byte order: every file the writer makes, turned big-endian and back, is the original again;
// the big-endian bytes of each field kind are checked against hand-written unit tables.
#include "GFFRoundTripFiles.h"
#include "GFFTestSupport.h"
#include "gff/GFFWriter.h"

#include <gtest/gtest.h>

using namespace GFFTest;
using GFF::FourCC;
namespace FT = GFF::FieldType;

TEST(GFFRoundTrip, EveryWriterFileSurvivesBothConversions)
{
    LogLines quiet; // the console platform warnings are expected here
    for (const RoundTripFile& f : RoundTripFiles()) {
        GFFWriter writer(FourCC("TEST"), FourCC("V1.0"));
        f.build(writer);
        const GFFWriter::Output pcOut = writer.GenerateOutput(GFF::kPlatformPC);
        const Bytes pc(pcOut.data, pcOut.data + pcOut.size);
        const GFFWriter::Output xOut = writer.GenerateOutput(GFF::kPlatformX360);
        const Bytes x360(xOut.data, xOut.data + xOut.size);
        ASSERT_EQ(pc.size(), x360.size()) << f.name;

        // The PC file with its platform changed converts to exactly what the writer made.
        Bytes converted = pc;
        std::memcpy(converted.data() + 8, "X360", 4);
        ASSERT_TRUE(GFFWriter::ConvertToBigEndian(converted.data(), static_cast<uint32_t>(converted.size()))) << f.name;
        EXPECT_EQ(converted, x360) << f.name;

        // And back: identical to the PC file apart from the platform code.
        ASSERT_TRUE(GFFWriter::ConvertFromBigEndian(converted.data(), static_cast<uint32_t>(converted.size()))) << f.name;
        std::memcpy(converted.data() + 8, "PC  ", 4);
        EXPECT_EQ(converted, pc) << f.name;
        if (f.changes) {
            EXPECT_NE(Bytes(pc.begin() + 28, pc.end()), Bytes(x360.begin() + 28, x360.end())) << f.name;
        }
    }
}

TEST(GFFRoundTrip, ValuesAreReversedInTheirUnits)
{
    // Every value type in one struct, filled with the bytes 01 02 03 ...; the units that each
    // type reverses are written out here by hand.
    struct Unit {
        uint32_t id;
        uint32_t size;
        uint32_t unit;  // bytes per reversed unit (0: none)
        uint32_t units; // reversed units from the start
    };
    const Unit units[] = {
        {FT::UINT8, 1, 0, 0},       {FT::INT8, 1, 0, 0},         {FT::UINT16, 2, 2, 1},   {FT::INT16, 2, 2, 1},
        {FT::UINT32, 4, 4, 1},      {FT::INT32, 4, 4, 1},        {FT::UINT64, 8, 8, 1},   {FT::INT64, 8, 8, 1},
        {FT::FLOAT32, 4, 4, 1},     {FT::FLOAT64, 8, 8, 1},      {FT::Vector3f, 16, 4, 3}, {FT::Vector4f, 16, 4, 4},
        {FT::Quaternionf, 16, 4, 4}, {FT::Color4f, 16, 4, 4},    {FT::Matrix4x4f, 64, 4, 16},
    };
    GFFWriter writer(FourCC("TEST"), FourCC("V1.0"));
    GFF::StructDefinition top;
    for (const Unit& u : units) top.AddField(100 + u.id, u.id);
    writer.SetTopLevelStruct(top);
    GFFWriter::StructHandle h = writer.GetTopLevelStruct();
    for (const Unit& u : units) {
        uint8_t pattern[64];
        for (uint32_t i = 0; i < 64; ++i) pattern[i] = static_cast<uint8_t>(i + 1);
        const GFF::FieldDefinition* f = h.FindField(100 + u.id);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(writer.WriteData(f->offset, pattern, u.size));
    }
    LogLines quiet;
    const GFFWriter::Output xOut = writer.GenerateOutput(GFF::kPlatformPS3);
    const Bytes x(xOut.data, xOut.data + xOut.size);
    const uint32_t data = Be32(x, 24);
    for (const Unit& u : units) {
        const uint32_t at = data + h.FindField(100 + u.id)->offset;
        for (uint32_t i = 0; i < u.size; ++i) {
            uint32_t want = i + 1;
            if (u.unit && i < u.unit * u.units) want = (i / u.unit) * u.unit + (u.unit - 1 - i % u.unit) + 1;
            EXPECT_EQ(x[at + i], want) << "type " << u.id << " byte " << i;
        }
    }
}

TEST(GFFRoundTrip, SharedDataIsReversedOnce)
{
    // Two fields holding one string, two references to one struct, two fields holding one list:
    // each is reversed once, so the big-endian file reads right from every field.
    GFFWriter writer(FourCC("TEST"), FourCC("V1.0"));
    GFF::StructDefinition item;
    item.AddField(1, FT::UINT32);
    const uint32_t ii = writer.AddStructWithLayout(item);
    GFF::StructDefinition top;
    top.AddField(1, FT::String);
    top.AddField(2, FT::String);
    top.AddField(3, GFF::ReferenceTo(GFF::StructType(ii)));
    top.AddField(4, GFF::ReferenceTo(GFF::StructType(ii)));
    top.AddField(5, GFF::ListOf(FT::UINT16));
    top.AddField(6, GFF::ListOf(FT::UINT16));
    writer.SetTopLevelStruct(top);
    GFFWriter::StructHandle h = writer.GetTopLevelStruct();
    const uint32_t text = writer.CreateString(u"ab");
    h.SetReference(h.FindField(1), text);
    h.SetReference(h.FindField(2), writer.CreateString(u"ab"));
    GFFWriter::StructHandle s = writer.GetStruct(writer.CreateStruct(ii));
    s.Set(s.FindField(1), uint32_t{0x01020304});
    h.SetReference(h.FindField(3), s);
    h.SetReference(h.FindField(4), s);
    const uint16_t values[2] = {0x0102, 0x0304};
    const uint32_t list = writer.CreateList<uint16_t>(2, values);
    h.SetReference(h.FindField(5), list);
    h.SetReference(h.FindField(6), list);
    LogLines quiet;
    const GFFWriter::Output xOut = writer.GenerateOutput(GFF::kPlatformX360);
    const Bytes x(xOut.data, xOut.data + xOut.size);
    const uint32_t data = Be32(x, 24);
    EXPECT_EQ(Be32(x, data + text), 3u);
    EXPECT_EQ(Bytes(x.begin() + data + text + 4, x.begin() + data + text + 10), Hex("0061 0062 0000"));
    EXPECT_EQ(Be32(x, data + s.GetOffset()), 0x01020304u);
    EXPECT_EQ(Be32(x, data + list), 2u);
    EXPECT_EQ(Bytes(x.begin() + data + list + 4, x.begin() + data + list + 8), Hex("0102 0304"));
}

TEST(GFFRoundTrip, ReferencesIntoListsAndEmbeddedStructs)
{
    // A reference to one element of a value list, reached before the list; a reference to a
    // struct embedded at offset 0 of another, reached before the struct around it: every value
    // is still reversed exactly once.
    GFFWriter writer(FourCC("TEST"), FourCC("V1.0"));
    GFF::StructDefinition inner;
    inner.typeCode = FourCC("innr");
    inner.AddField(1, FT::UINT32);
    const uint32_t ii = writer.AddStructWithLayout(inner);
    GFF::StructDefinition outer;
    outer.typeCode = FourCC("outr");
    outer.AddField(1, GFF::StructType(ii));
    outer.AddField(2, FT::UINT32);
    const uint32_t oi = writer.AddStructWithLayout(outer);
    GFF::StructDefinition top;
    top.AddField(1, GFF::ReferenceTo(FT::UINT32));
    top.AddField(2, GFF::ListOf(FT::FLOAT32));
    top.AddField(3, GFF::ReferenceTo(GFF::StructType(ii)));
    top.AddField(4, GFF::ReferenceTo(GFF::StructType(oi)));
    writer.SetTopLevelStruct(top);
    GFFWriter::StructHandle h = writer.GetTopLevelStruct();
    const float values[3] = {1.0f, 2.0f, 3.0f};
    const uint32_t list = writer.CreateList<float>(3, values);
    h.SetReference(h.FindField(2), list);
    h.SetReference(h.FindField(1), list + 8); // the second element
    GFFWriter::StructHandle o = writer.GetStruct(writer.CreateStruct(oi));
    GFFWriter::StructHandle in = o.GetEmbeddedStruct(o.FindField(1));
    in.Set(in.FindField(1), uint32_t{0x01020304});
    o.Set(o.FindField(2), uint32_t{0x05060708});
    h.SetReference(h.FindField(3), in);
    h.SetReference(h.FindField(4), o);
    LogLines quiet;
    const GFFWriter::Output pcOut = writer.GenerateOutput(GFF::kPlatformPC);
    const Bytes pc(pcOut.data, pcOut.data + pcOut.size);
    const GFFWriter::Output xOut = writer.GenerateOutput(GFF::kPlatformX360);
    const Bytes x(xOut.data, xOut.data + xOut.size);
    const uint32_t data = Be32(x, 24);
    EXPECT_EQ(Be32(x, data + list + 4), 0x3F800000u);
    EXPECT_EQ(Be32(x, data + list + 8), 0x40000000u);
    EXPECT_EQ(Be32(x, data + list + 12), 0x40400000u);
    EXPECT_EQ(Be32(x, data + o.GetOffset()), 0x01020304u);
    EXPECT_EQ(Be32(x, data + o.GetOffset() + o.FindField(2)->offset), 0x05060708u);
    Bytes back = x;
    ASSERT_TRUE(GFFWriter::ConvertFromBigEndian(back.data(), static_cast<uint32_t>(back.size())));
    std::memcpy(back.data() + 8, "PC  ", 4);
    EXPECT_EQ(back, pc);
}

// FinishOutput builds the file in the data block's own storage when ReserveData left room for
// the tables in front, and otherwise as GenerateOutput does: the same bytes either way, for
// every platform.
TEST(GFFWriterFinishOutput, SameBytesAsGenerateOutputInPlaceOrNot)
{
    const uint32_t platforms[] = {GFF::kPlatformPC, GFF::kPlatformX360, GFF::kPlatformPS3};
    for (const RoundTripFile& f : RoundTripFiles()) {
        for (uint32_t platform : platforms) {
            for (bool room : {false, true}) {
                SCOPED_TRACE(std::string(f.name) + (room ? ", with room" : ", without room") + ", platform " +
                             std::to_string(platform));
                GFFWriter reference(FourCC("TEST"), FourCC("V1.0"));
                f.build(reference);
                const GFFWriter::Output expectedOut = reference.GenerateOutput(platform);
                ASSERT_GT(expectedOut.size, 0u);
                const Bytes expected(expectedOut.data, expectedOut.data + expectedOut.size);

                GFFWriter writer(FourCC("TEST"), FourCC("V1.0"));
                f.build(writer);
                if (room) writer.ReserveData(4096);
                const uint8_t* storage = writer.GetDataBlock().Data();
                const bool fits = writer.GetDataBlock().Capacity() >= expected.size();
                const GFFWriter::Output out = writer.FinishOutput(platform);
                EXPECT_EQ(Bytes(out.data, out.data + out.size), expected);
                if (room) {
                    EXPECT_EQ(out.data, storage); // built where the data block was: no copy
                } else if (!fits) {
                    EXPECT_NE(out.data, storage);
                }
                EXPECT_EQ(writer.GetDataBlock().Size(), 0u); // finished: the blocks are gone
            }
        }
    }
}
