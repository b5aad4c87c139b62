// The checked table view and the failures it and the byte-order walk return as values: each
// reason reached by a small file written here word by word and damaged in one place, with the
// reason and the number it names worked out by hand from the layout below.
#include "gff/GFFByteOrder.h"
#include "gff/GFFTables.h"
#include "GFFTestSupport.h"
#include "GffDump.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace GFFTest;
using GFF::Fault;

namespace {

// 112 bytes: header 0-27 (2 struct types, data offset 96); struct table 28-59: "top " (2 fields
// at 60, size 8) and "emb " (1 field at 84, size 2); field definitions: label 1 UINT32 at 0,
// label 2 list of UINT16 at 4 (60-83); label 3 UINT16 at 0 (84-95). Data block 96-111: the
// top-level struct (0x11223344, list offset 8), the list at 8 (count 2: 0x0102, 0x0304).
// Positions of the numbers a case changes, in file offsets.
constexpr size_t kStructCount = 20, kDataOffset = 24;
constexpr size_t kTopFieldCount = 32, kTopFieldOffset = 36, kTopSize = 40, kEmbFieldOffset = 52;
constexpr size_t kField1Type = 64, kField1Offset = 68, kField2Offset = 80, kField3Type = 88;
constexpr size_t kListOffsetWord = 96 + 4, kListCount = 96 + 8;

Bytes SmallFile(bool big)
{
    Bytes b;
    auto code = [&](const char* c) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(c[i]));
    };
    auto num = [&](uint32_t v) {
        if (big) v = __builtin_bswap32(v);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        b.insert(b.end(), p, p + 4);
    };
    auto num16 = [&](uint16_t v) {
        if (big) v = __builtin_bswap16(v);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        b.insert(b.end(), p, p + 2);
    };
    code("GFF "), code("V4.0"), code(big ? "X360" : "PC  "), code("TEST"), code("V1.0"), num(2), num(96);
    code("top "), num(2), num(60), num(8);
    code("emb "), num(1), num(84), num(2);
    num(1), num(4), num(0);
    num(2), num(0x80000002u), num(4);
    num(3), num(2), num(0);
    num(0x11223344u), num(8), num(2), num16(0x0102), num16(0x0304);
    return b;
}

void Put(Bytes& b, size_t at, uint32_t v, bool big)
{
    if (big) v = __builtin_bswap32(v);
    std::memcpy(b.data() + at, &v, 4);
}

struct Case {
    const char* name;
    std::function<void(Bytes&, bool big)> damage;
    Fault reason;
    uint64_t offset;
};

} // namespace

TEST(GFFTables, TheSmallFileReadsTheSameInBothOrders)
{
    for (bool big : {false, true}) {
        const Bytes file = SmallFile(big);
        ASSERT_EQ(file.size(), 112u);
        GFF::Tables t;
        ASSERT_FALSE(GFF::ReadTables(file.data(), 112, GFF::ByteOrder::kFromPlatform, t)) << big;
        EXPECT_EQ(t.bigEndian, big);
        EXPECT_EQ(t.structCount, 2u);
        EXPECT_EQ(t.dataOffset, 96u);
        EXPECT_EQ(t.dataSize, 16u);
        ASSERT_EQ(t.structs.size(), 2u);
        EXPECT_EQ(t.structs[1].code, GFF::FourCC("emb "));
        EXPECT_EQ(t.structs[1].fieldOffset, 84u);
        EXPECT_EQ(t.structs[1].firstField, 2u);
        ASSERT_EQ(t.FieldsOf(0).size(), 2u);
        EXPECT_EQ(t.FieldsOf(0)[1], (GFF::FieldDefinition{2, 0x80000002u, 4}));
        EXPECT_FALSE(GFF::CheckByteOrderWalk(t)) << big;
    }
}

TEST(GFFTables, EveryTableFaultIsAValueWithItsNumber)
{
    const Case cases[] = {
        {"truncated header", [](Bytes& b, bool) { b.resize(27); }, Fault::kShorterThanHeader, 27},
        {"not version 4.0", [](Bytes& b, bool) { std::memcpy(b.data() + 4, "V3.2", 4); }, Fault::kNotGff, 0},
        {"bad platform", [](Bytes& b, bool) { std::memcpy(b.data() + 8, "XBOX", 4); }, Fault::kUnknownPlatform, 8},
        {"no struct definitions", [](Bytes& b, bool big) { Put(b, kStructCount, 0, big); }, Fault::kNoStructs, 0},
        // (112 - 28) / 16 = 5 struct definitions would fit.
        {"struct table beyond the end", [](Bytes& b, bool big) { Put(b, kStructCount, 6, big); }, Fault::kStructCountBeyondFile, 6},
        {"data offset beyond the end", [](Bytes& b, bool big) { Put(b, kDataOffset, 113, big); }, Fault::kDataOffsetOutside, 113},
        {"data offset inside the struct table", [](Bytes& b, bool big) { Put(b, kDataOffset, 56, big); }, Fault::kDataOffsetOutside, 56},
        {"struct size 0", [](Bytes& b, bool big) { Put(b, kTopSize, 0, big); }, Fault::kStructSizeZero, 0},
        // Two definitions from 76 end at 100, past the data offset 96.
        {"field table past the data offset", [](Bytes& b, bool big) { Put(b, kTopFieldOffset, 76, big); }, Fault::kFieldTablesOutside, 0},
        {"field table inside the struct table", [](Bytes& b, bool big) { Put(b, kTopFieldOffset, 48, big); }, Fault::kFieldTablesOutside, 0},
        {"field count too large", [](Bytes& b, bool big) { Put(b, kTopFieldCount, 0x40000000, big); }, Fault::kFieldTablesOutside, 0},
        // "emb "'s table moved to 72, inside "top "'s (60-83).
        {"field tables overlap", [](Bytes& b, bool big) { Put(b, kEmbFieldOffset, 72, big); }, Fault::kFieldTablesOverlap, 72},
        {"embedded struct type undefined", [](Bytes& b, bool big) { Put(b, kField1Type, GFF::StructType(5), big); }, Fault::kEmbeddedUndefinedType, 5},
        {"struct contains itself", [](Bytes& b, bool big) { Put(b, kField3Type, GFF::StructType(1), big); }, Fault::kStructContainsItself, 0},
        {"no data block", [](Bytes& b, bool) { b.resize(96); }, Fault::kNoDataBlock, 0},
    };
    for (const Case& c : cases) {
        for (bool big : {false, true}) {
            Bytes file = SmallFile(big);
            c.damage(file, big);
            GFF::Tables t;
            const GFF::Failure f = GFF::ReadTables(file.data(), static_cast<uint32_t>(file.size()), GFF::ByteOrder::kFromPlatform, t);
            EXPECT_EQ(f.reason, c.reason) << c.name << (big ? " big" : " little") << ": " << f.Message();
            EXPECT_EQ(f.offset, c.offset) << c.name << (big ? " big" : " little");
            EXPECT_TRUE(t.structs.empty()) << c.name; // no half view
        }
    }
}

// The data faults come from the walk; checking and converting find the same one.
TEST(GFFTables, EveryDataFaultIsAValueWithItsDataOffset)
{
    const Case cases[] = {
        // The top-level struct is 8 bytes of a 16-byte data block.
        {"field offset beyond the data", [](Bytes& b, bool big) { Put(b, kField2Offset, 16, big); }, Fault::kFieldOutside, 16},
        {"list offset beyond the data", [](Bytes& b, bool big) { Put(b, kListOffsetWord, 256, big); }, Fault::kListOutside, 256},
        // Count 3 from 8: 12 + 3 * 2 = 18 > 16.
        {"list longer than the data", [](Bytes& b, bool big) { Put(b, kListCount, 3, big); }, Fault::kListTooLong, 8},
        {"UINT32 at an odd offset", [](Bytes& b, bool big) { Put(b, kField1Offset, 1, big); }, Fault::kValueMisaligned, 1},
        // The UINT32 made a UINT64 (0-7): the list offset word at 4 lies over its second half.
        {"fields overlap", [](Bytes& b, bool big) { Put(b, kField1Type, GFF::FieldType::UINT64, big); }, Fault::kFieldsOverlap, 4},
    };
    for (const Case& c : cases) {
        for (bool big : {false, true}) {
            Bytes file = SmallFile(big);
            c.damage(file, big);
            GFF::Tables t;
            ASSERT_FALSE(GFF::ReadTables(file.data(), 112, GFF::ByteOrder::kFromPlatform, t)) << c.name;
            const Bytes before = file;
            const GFF::Failure checked = GFF::CheckByteOrderWalk(t);
            EXPECT_EQ(checked.reason, c.reason) << c.name << (big ? " big" : " little") << ": " << checked.Message();
            EXPECT_EQ(checked.offset, c.offset) << c.name << (big ? " big" : " little");
            EXPECT_EQ(file, before) << c.name; // a check writes nothing
            const GFF::Failure converted = GFF::ConvertByteOrder(file.data(), 112, !big);
            EXPECT_EQ(converted.reason, c.reason) << c.name;
            EXPECT_EQ(converted.offset, c.offset) << c.name;
        }
    }
}

// gffdump's reason is the value's, without a word of the log (nothing there to search).
TEST(GFFTables, GffdumpSaysTheReasonFromTheValue)
{
    struct DumpCase {
        const char* name;
        std::function<void(Bytes&, bool big)> damage;
        std::string error;
    };
    const DumpCase cases[] = {
        {"list longer than the data", [](Bytes& b, bool big) { Put(b, kListCount, 3, big); },
         "damaged GFF file: list longer than the data (8)"},
        {"struct size 0", [](Bytes& b, bool big) { Put(b, kTopSize, 0, big); }, "damaged GFF file: struct size 0 (0)"},
        {"bad platform", [](Bytes& b, bool) { std::memcpy(b.data() + 8, "XBOX", 4); },
         "unknown platform code [XBOX] (not \"PC  \", \"PS3 \" or \"X360\"): its byte order is not known"},
        {"truncated header", [](Bytes& b, bool) { b.resize(20); }, "not a GFF V4.0 file"},
    };
    for (const DumpCase& c : cases) {
        for (bool big : {false, true}) {
            Bytes file = SmallFile(big);
            c.damage(file, big);
            LogLines log;
            std::string json, error;
            EXPECT_FALSE(GffDumpBytes("f.gff", file.data(), static_cast<uint32_t>(file.size()), GffDumpOptions{}, json, error));
            EXPECT_EQ(error, c.error) << c.name << (big ? " big" : " little");
            EXPECT_TRUE(log.lines.empty()) << c.name;
        }
    }
}
