// Big-endian bytes of every field kind, written out by hand: one file per row (a top-level struct
// holding one field at offset 0), its PC bytes and its big-endian bytes both spelled in the table,
// so that neither direction of the conversion is checked against the conversion itself.
#include "GFFTestSupport.h"
#include "gff/GFFWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace GFFTest;
namespace FT = GFF::FieldType;

namespace {

struct Row {
    const char* name;
    uint32_t type;       // the field's type word
    uint32_t structSize; // bytes of the top-level struct (the field's own bytes)
    const char* pc;      // the data block, little-endian
    const char* big;     // the same data block, big-endian
};

// Plain values hold numbers whose bytes can be told apart; lists and the 16- and 64-byte
// values hold byte patterns (the conversion reverses units, it never reads them as numbers).
// Offsets inside the data block: the field's word at 0, then what it points to.
const Row kRows[] = {
    {"UINT8", FT::UINT8, 1, "A5", "A5"},
    {"INT8", FT::INT8, 1, "FD", "FD"},
    {"UINT16", FT::UINT16, 2, "3412", "1234"},
    {"INT16 -2", FT::INT16, 2, "FEFF", "FFFE"},
    {"UINT32", FT::UINT32, 4, "EFBEADDE", "DEADBEEF"},
    {"INT32 -7", FT::INT32, 4, "F9FFFFFF", "FFFFFFF9"},
    {"UINT64", FT::UINT64, 8, "0807060504030201", "0102030405060708"},
    {"INT64 -9", FT::INT64, 8, "F7FFFFFFFFFFFFFF", "FFFFFFFFFFFFFFF7"},
    {"FLOAT32 1.5", FT::FLOAT32, 4, "0000C03F", "3FC00000"},
    {"FLOAT64 2.25", FT::FLOAT64, 8, "0000000000000240", "4002000000000000"},
    {"Vector3f 1 2 3, padding kept", FT::Vector3f, 16, "0000803F 00000040 00004040 A1B2C3D4",
     "3F800000 40000000 40400000 A1B2C3D4"},
    {"Vector4f 1 2 3 4", FT::Vector4f, 16, "0000803F 00000040 00004040 00008040", "3F800000 40000000 40400000 40800000"},
    {"Quaternionf 0.5 -1 2 1", FT::Quaternionf, 16, "0000003F 000080BF 00000040 0000803F",
     "3F000000 BF800000 40000000 3F800000"},
    {"Color4f 0.25 0.5 0.75 1", FT::Color4f, 16, "0000803E 0000003F 0000403F 0000803F",
     "3E800000 3F000000 3F400000 3F800000"},
    {"Matrix4x4f", FT::Matrix4x4f, 64,
     "00010203 10111213 20212223 30313233 40414243 50515253 60616263 70717273"
     "80818283 90919293 A0A1A2A3 B0B1B2B3 C0C1C2C3 D0D1D2D3 E0E1E2E3 F0F1F2F3",
     "03020100 13121110 23222120 33323130 43424140 53525150 63626160 73727170"
     "83828180 93929190 A3A2A1A0 B3B2B1B0 C3C2C1C0 D3D2D1D0 E3E2E1E0 F3F2F1F0"},
    {"String \"ab\"", FT::String, 4, "04000000 03000000 6100 6200 0000", "00000004 00000003 0061 0062 0000"},
    {"String, none", FT::String, 4, "FFFFFFFF", "FFFFFFFF"},
    {"IdString 77 \"x\"", FT::IdString, 8, "4D000000 08000000 02000000 7800 0000",
     "0000004D 00000008 00000002 0078 0000"},
    // Lists: the field's offset word, the count at 4, the elements from 8.
    {"list of UINT8", GFF::ListOf(FT::UINT8), 4, "04000000 03000000 010203", "00000004 00000003 010203"},
    {"list of INT8", GFF::ListOf(FT::INT8), 4, "04000000 02000000 FEFF", "00000004 00000002 FEFF"},
    {"list of UINT16", GFF::ListOf(FT::UINT16), 4, "04000000 02000000 0201 0403", "00000004 00000002 0102 0304"},
    {"list of INT16", GFF::ListOf(FT::INT16), 4, "04000000 02000000 FEFF 0180", "00000004 00000002 FFFE 8001"},
    {"list of UINT32", GFF::ListOf(FT::UINT32), 4, "04000000 02000000 03020100 13121110",
     "00000004 00000002 00010203 10111213"},
    {"list of INT32", GFF::ListOf(FT::INT32), 4, "04000000 02000000 F9FFFFFF 07000000",
     "00000004 00000002 FFFFFFF9 00000007"},
    {"list of FLOAT32", GFF::ListOf(FT::FLOAT32), 4, "04000000 02000000 0000C03F 000080BF",
     "00000004 00000002 3FC00000 BF800000"},
    {"list of UINT64", GFF::ListOf(FT::UINT64), 4, "04000000 02000000 0807060504030201 1817161514131211",
     "00000004 00000002 0102030405060708 1112131415161718"},
    {"list of INT64", GFF::ListOf(FT::INT64), 4, "04000000 02000000 F7FFFFFFFFFFFFFF 0100000000000080",
     "00000004 00000002 FFFFFFFFFFFFFFF7 8000000000000001"},
    {"list of FLOAT64", GFF::ListOf(FT::FLOAT64), 4, "04000000 02000000 0000000000000240 000000000000F0BF",
     "00000004 00000002 4002000000000000 BFF0000000000000"},
    {"list of Vector3f, padding kept", GFF::ListOf(FT::Vector3f), 4,
     "04000000 02000000 00010203 04050607 08090A0B 0C0D0E0F 10111213 14151617 18191A1B 1C1D1E1F",
     "00000004 00000002 03020100 07060504 0B0A0908 0C0D0E0F 13121110 17161514 1B1A1918 1C1D1E1F"},
    {"list of Vector4f", GFF::ListOf(FT::Vector4f), 4,
     "04000000 02000000 00010203 04050607 08090A0B 0C0D0E0F 10111213 14151617 18191A1B 1C1D1E1F",
     "00000004 00000002 03020100 07060504 0B0A0908 0F0E0D0C 13121110 17161514 1B1A1918 1F1E1D1C"},
    {"list of Quaternionf", GFF::ListOf(FT::Quaternionf), 4,
     "04000000 01000000 20212223 24252627 28292A2B 2C2D2E2F",
     "00000004 00000001 23222120 27262524 2B2A2928 2F2E2D2C"},
    {"list of Color4f", GFF::ListOf(FT::Color4f), 4,
     "04000000 01000000 30313233 34353637 38393A3B 3C3D3E3F",
     "00000004 00000001 33323130 37363534 3B3A3938 3F3E3D3C"},
    {"list of Matrix4x4f", GFF::ListOf(FT::Matrix4x4f), 4,
     "04000000 01000000"
     "00010203 10111213 20212223 30313233 40414243 50515253 60616263 70717273"
     "80818283 90919293 A0A1A2A3 B0B1B2B3 C0C1C2C3 D0D1D2D3 E0E1E2E3 F0F1F2F3",
     "00000004 00000001"
     "03020100 13121110 23222120 33323130 43424140 53525150 63626160 73727170"
     "83828180 93929190 A3A2A1A0 B3B2B1B0 C3C2C1C0 D3D2D1D0 E3E2E1E0 F3F2F1F0"},
    // Strings at 16 ("a") and 24 ("b").
    {"list of String", GFF::ListOf(FT::String), 4,
     "04000000 02000000 10000000 18000000 02000000 6100 0000 02000000 6200 0000",
     "00000004 00000002 00000010 00000018 00000002 0061 0000 00000002 0062 0000"},
    // Identifiers 7 and 8, strings at 24 ("c") and 32 ("d").
    {"list of IdString", GFF::ListOf(FT::IdString), 4,
     "04000000 02000000 07000000 18000000 08000000 20000000 02000000 6300 0000 02000000 6400 0000",
     "00000004 00000002 00000007 00000018 00000008 00000020 00000002 0063 0000 00000002 0064 0000"},
    // References: typed ones to a value or a string at 4; a generic one (type word, offset) to a
    // UINT16 at 8.
    {"reference to UINT32", GFF::ReferenceTo(FT::UINT32), 4, "04000000 04030201", "00000004 01020304"},
    {"reference to Vector4f", GFF::ReferenceTo(FT::Vector4f), 4, "04000000 00010203 04050607 08090A0B 0C0D0E0F",
     "00000004 03020100 07060504 0B0A0908 0F0E0D0C"},
    {"reference to String", GFF::ReferenceTo(FT::String), 4, "04000000 02000000 6100 0000", "00000004 00000002 0061 0000"},
    {"generic reference to UINT16", GFF::kGenericReference, 8, "02000000 08000000 3412", "00000002 00000008 1234"},
    {"generic reference, none", GFF::kGenericReference, 8, "FFFFFFFF FFFFFFFF", "FFFFFFFF FFFFFFFF"},
};

// The whole file of a row: header, the struct "top " with its one field (label 1, offset 0),
// data block at 56. Numbers of the header and tables in the file's order, spelled here.
Bytes File(const Row& row, bool big)
{
    Bytes f = Hex(big ? "'GFF ' 'V4.0' 'X360' 'TEST' 'V1.0'" : "'GFF ' 'V4.0' 'PC  ' 'TEST' 'V1.0'");
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (big ? 24 - 8 * i : 8 * i)));
    };
    word(1);  // struct count
    word(56); // data offset
    for (char c : std::string("top ")) f.push_back(static_cast<uint8_t>(c));
    word(1);  // field count
    word(44); // field definitions
    word(row.structSize);
    word(1); // label
    word(row.type);
    word(0); // offset
    const Bytes data = Hex(big ? row.big : row.pc);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

} // namespace

TEST(GFFBigEndianTable, EveryFieldKindBothWays)
{
    LogLines quiet; // reading a console file warns
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const Bytes pc = File(row, false);
        const Bytes big = File(row, true);
        ASSERT_EQ(pc.size(), big.size());

        Bytes converted = pc;
        ASSERT_TRUE(GFFWriter::ConvertToBigEndian(converted.data(), static_cast<uint32_t>(converted.size())));
        std::memcpy(converted.data() + 8, "X360", 4); // the conversion leaves the platform code to its caller
        EXPECT_EQ(converted, big);

        converted = big;
        ASSERT_TRUE(GFFWriter::ConvertFromBigEndian(converted.data(), static_cast<uint32_t>(converted.size())));
        std::memcpy(converted.data() + 8, "PC  ", 4);
        EXPECT_EQ(converted, pc);
    }
}

TEST(GFFBigEndianTable, CoversEveryValueTypeAloneAndInAList)
{
    std::set<uint32_t> types;
    for (const Row& row : kRows) types.insert(row.type);
    for (uint32_t id = 0; id < FT::kCount; ++id) {
        if (!GFF::IsSupportedTypeId(id)) continue;
        EXPECT_TRUE(types.count(id)) << "no row for type " << id;
        EXPECT_TRUE(types.count(GFF::ListOf(id))) << "no row for a list of type " << id;
    }
}
