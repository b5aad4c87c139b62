// The writer: golden files byte for byte, block placement, strings, struct types, Set paths.
#include "GFFTestSupport.h"
#include "gff/GFFSchema.h"
#include "gff/GFFWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace GFFTest;
using GFF::FourCC;
namespace FT = GFF::FieldType;

namespace {

// The event file with no events, built as the event processor builds it.
void BuildEmptyEventFile(GFFWriter& writer)
{
    // DefineEventFile adds the "evt " type after the top-level "evtl" struct, so "evt " takes
    // struct index 1 and the top-level struct keeps index 0; the golden bytes below name type 1 in
    // the list field's type word.
    const uint32_t index = DefineEventFile(writer);
    ASSERT_EQ(index, 1u);
    GFFWriter::StructHandle top = writer.GetTopLevelStruct();
    // With a count of 0, CreateStructList places nothing and returns kNone, so the list field
    // holds 0xFFFFFFFF. That word is the whole 4-byte data block of the golden file.
    top.SetReference(top.FindField(4020), writer.CreateStructList(index, 0));
}

// Header of 28 bytes with struct count 2 and data offset 0x78 = 120. The struct table at 28 holds
// "evtl" (1 field at 60, size 4) and "evt " (4 fields at 72, size 20). Five 12-byte field
// definitions fill 60 to 119. Then comes the 4-byte data block: 120 + 4 = 124 bytes.
const Bytes kEmptyEventPC = Hex("'GFF ' 'V4.0' 'PC  ' 'EVT ' 'V1.0' 02000000 78000000"
                                "'evtl' 01000000 3C000000 04000000"
                                "'evt ' 04000000 48000000 14000000"
                                "B40F0000 010000C0 00000000"
                                "B00F0000 09000000 00000000"
                                "B10F0000 04000000 08000000"
                                "B20F0000 04000000 0C000000"
                                "B30F0000 0E000000 10000000"
                                "FFFFFFFF");
// The same file with every number word byte-swapped. The four-character codes keep their byte
// order, since they are written as text.
const Bytes kEmptyEventX360 = Hex("'GFF ' 'V4.0' 'X360' 'EVT ' 'V1.0' 00000002 00000078"
                                  "'evtl' 00000001 0000003C 00000004"
                                  "'evt ' 00000004 00000048 00000014"
                                  "00000FB4 C0000001 00000000"
                                  "00000FB0 00000009 00000000"
                                  "00000FB1 00000004 00000008"
                                  "00000FB2 00000004 0000000C"
                                  "00000FB3 0000000E 00000010"
                                  "FFFFFFFF");

} // namespace

TEST(GFFWriterGolden, EmptyEventFileForPCAndConsoles)
{
    // Guards the hand-written hex: 28 header + 32 struct table + 60 field definitions + 4 data =
    // 124.
    ASSERT_EQ(kEmptyEventPC.size(), 124u);
    GFFWriter writer(FourCC("EVT "), FourCC("V1.0"));
    BuildEmptyEventFile(writer);
    EXPECT_EQ(Generate(writer, GFF::kPlatformPC), kEmptyEventPC);
    // LogLines gathers what the writer logs while it is in scope, so the count below sees any
    // warning from the X360 generation.
    LogLines log;
    EXPECT_EQ(Generate(writer, GFF::kPlatformX360), kEmptyEventX360);
    // Making a console file is no reading of one: no platform warning.
    EXPECT_EQ(log.Count(u"GFFReader(971): WARNING: An Xbox 360 format GFF is being read on a PC. This game will crash."), 0u);
    // PS3 output differs from X360 output only in the platform code at byte 8; both are
    // big-endian.
    Bytes ps3 = kEmptyEventX360;
    std::memcpy(ps3.data() + 8, "PS3 ", 4);
    EXPECT_EQ(Generate(writer, GFF::kPlatformPS3), ps3);
    // The data block is untouched by output: generating again gives the same bytes.
    EXPECT_EQ(Generate(writer, GFF::kPlatformPC), kEmptyEventPC);
}

// The same event file from a schema table: explicit offsets and size for "evt ", the list
// field's type word found through the code of the type defined before it.
TEST(GFFSchema, EventFileFromATableIsTheGoldenFile)
{
    // Offsets 0, 8, 12 and 16 and size 20 repeat the field definitions of the golden "evt "
    // struct. The FLOAT64 of label 4016 appears there as type 9.
    static constexpr GFF::FieldSpec kEvt[] = {GFF::Field(4016, FT::FLOAT64, 0), GFF::Field(4017, FT::UINT32, 8),
                                       GFF::Field(4018, FT::UINT32, 12), GFF::Field(4019, FT::String, 16)};
    // The type word of 4020 is looked up through the code "evt ", which must already be defined by
    // an earlier row of kSchema.
    static constexpr GFF::FieldSpec kEvtl[] = {GFF::StructListField(4020, FourCC("evt "))};
    // The last row becomes the top-level struct at index 0, and the rows before it take 1, 2, … in
    // order. So "evt " gets 1 and "evtl" gets 0, exactly as DefineEventFile gives.
    static constexpr GFF::TypeSpec kSchema[] = {{FourCC("evt "), kEvt, 20}, {FourCC("evtl"), kEvtl}};
    GFFWriter writer(FourCC("EVT "), FourCC("V1.0"));
    GFF::DefinedTypes types;
    types.Add(FourCC("old "), 7); // cleared by the definition
    GFF::DefineSchema(writer, kSchema, types);
    EXPECT_EQ(types.TypeIndex(FourCC("evt ")), 1u);
    EXPECT_EQ(types.TypeIndex(FourCC("evtl")), 0u);
    EXPECT_EQ(types.TypeIndex(FourCC("old ")), GFF::kNone);
    GFFWriter::StructHandle top = writer.GetTopLevelStruct();
    // Same reference as BuildEmptyEventFile: an empty struct list gives kNone, so the output must
    // match the golden bytes.
    top.SetReference(top.FindField(4020), writer.CreateStructList(types.TypeIndex(FourCC("evt ")), 0));
    EXPECT_EQ(Generate(writer, GFF::kPlatformPC), kEmptyEventPC);
}

// Every shape of row gives its type word; a code defined twice names the later type from then on.
TEST(GFFSchema, TypeWordsOfEveryShapeAndARedefinedCode)
{
    static constexpr GFF::FieldSpec kFirst[] = {GFF::Field(1, FT::UINT32)};
    static constexpr GFF::FieldSpec kSecond[] = {GFF::Field(1, FT::UINT8), GFF::Field(2, FT::UINT8)};
    static constexpr GFF::FieldSpec kUser[] = {GFF::EmbeddedField(10, FourCC("blok")), GFF::StructListField(11, FourCC("blok")),
                                        GFF::ListField(12, FT::UINT16), GFF::GenericReferenceListField(13),
                                        GFF::GenericReferenceField(14), GFF::Field(15, FT::Vector3f),
                                        GFF::ReferenceListField(16, FourCC("blok"))};
    // "blok" is defined at index 1 and again at 2. "user" comes after the second row, so its
    // blok-typed fields name index 2. "top " is last and becomes index 0, giving four structs.
    static constexpr GFF::TypeSpec kSchema[] = {{FourCC("blok"), kFirst}, {FourCC("blok"), kSecond}, {FourCC("user"), kUser},
                                         {FourCC("top "), kFirst}};
    GFFWriter writer(FourCC("TEST"), FourCC("V1.0"));
    GFF::DefinedTypes types;
    GFF::DefineSchema(writer, kSchema, types);
    ASSERT_EQ(writer.GetStructCount(), 4u);
    EXPECT_EQ(types.TypeIndex(FourCC("blok")), 2u);
    EXPECT_EQ(types.TypeIndex(FourCC("user")), 3u);
    EXPECT_EQ(writer.GetStructDefinition(0).typeCode, FourCC("top "));
    const GFF::StructDefinition& user = writer.GetStructDefinition(3);
    ASSERT_EQ(user.fields.Size(), 7u);
    // Read from the expected words, the high bits mark the shape and the low 16 bits the type. For
    // example, embedded "blok" is 0x40000002, a struct list adds 0x80000000 to give 0xC0000002,
    // and a reference list adds 0x20000000 to give 0xE0000002. Generic forms carry 0xFFFF where a
    // type would be, and the plain Vector3f field is just 10.
    const uint32_t want[] = {0x40000002u, 0xC0000002u, 0x80000002u, 0xA000FFFFu, 0x2000FFFFu, 10u, 0xE0000002u};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(user.fields[i].type, want[i]) << user.fields[i].label;
}

TEST(GFFWriterGolden, SmallestFiles)
{
    {
        // A top-level struct with one UINT32: 60 bytes, field definition at 44, data at 56.
        GFFWriter writer(FourCC("TEST"), FourCC("V1.0"));
        // Sizes: 28 header + 16 struct table = 44 (0x2C) for the field definition, + 12 = 56
        // (0x38) for the data offset, + 4 data bytes = 60.
        GFF::StructDefinition top;
        top.typeCode = FourCC("top ");
        top.AddField(7, FT::UINT32);
        writer.SetTopLevelStruct(top);
        GFFWriter::StructHandle h = writer.GetTopLevelStruct();
        h.Set(h.FindField(7), uint32_t{0x01020304});
        // PC stores 0x01020304 little-endian as 04030201. The X360 form below stores it big-endian
        // as 01020304.
        EXPECT_EQ(Generate(writer, GFF::kPlatformPC),
                  Hex("'GFF ' 'V4.0' 'PC  ' 'TEST' 'V1.0' 01000000 38000000"
                      "'top ' 01000000 2C000000 04000000"
                      "07000000 04000000 00000000"
                      "04030201"));
        EXPECT_EQ(Generate(writer, GFF::kPlatformX360),
                  Hex("'GFF ' 'V4.0' 'X360' 'TEST' 'V1.0' 00000001 00000038"
                      "'top ' 00000001 0000002C 00000004"
                      "00000007 00000004 00000000"
                      "01020304"));
    }
    {
        // A top-level struct without fields: size 1, data offset 44, 45 bytes.
        GFFWriter writer(FourCC("TEST"), FourCC("V1.0"));
        // The struct has no fields, so its field offset equals the data offset (0x2C) and its size
        // is 1. That one data byte shows as FF, because nothing is written to it.
        GFF::StructDefinition top;
        top.typeCode = FourCC("none");
        writer.SetTopLevelStruct(top);
        EXPECT_EQ(Generate(writer, GFF::kPlatformPC),
                  Hex("'GFF ' 'V4.0' 'PC  ' 'TEST' 'V1.0' 01000000 2C000000"
                      "'none' 00000000 2C000000 01000000 FF"));
    }
}

TEST(GFFWriterGolden, OneEventWithText)
{
    // The one-event file of the event processor: count at 4, element 8..27, string at 28.
    GFFWriter writer(FourCC("EVT "), FourCC("V1.0"));
    const uint32_t index = DefineEventFile(writer);
    // The top-level "evtl" struct takes 4 bytes at 0, so the list's count is placed at 4 and its
    // one 20-byte element at 8 to 27.
    const uint32_t list = writer.CreateStructList(index, 1);
    EXPECT_EQ(list, 4u);
    GFFWriter::StructHandle top = writer.GetTopLevelStruct();
    top.SetReference(top.FindField(4020), list);
    GFFWriter::StructHandle e = writer.GetStructList(list)[0];
    EXPECT_EQ(e.GetOffset(), 8u);
    e.Set(e.FindField(4016), 0.5);
    e.Set(e.FindField(4017), uint32_t{1});
    e.Set(e.FindField(4018), uint32_t{2});
    // The next free multiple of 4 after the element (ending at 27) is 28 = 0x1C, where the
    // string's count goes.
    const uint32_t text = writer.CreateString(u"x");
    EXPECT_EQ(text, 28u);
    e.SetReference(e.FindField(4019), text);
    // The FLOAT64 in the "evt " element raises the data block's alignment to 8.
    EXPECT_EQ(writer.GetDataAlignment(), 8u);
    const Bytes pc = Generate(writer, GFF::kPlatformPC);
    // 120 bytes of header and tables plus 36 of data: 4 (top) + 4 (count) + 20 (element) + 4
    // (string count) + 2 ("x") + 2 (terminating 0).
    ASSERT_EQ(pc.size(), 156u);
    // Reading across: list offset 4, count 1, 0.5 as a double, 1, 2, string offset 0x1C, string
    // count 2 (one character + 1), unit 'x', terminator.
    EXPECT_EQ(Bytes(pc.begin() + 120, pc.end()),
              Hex("04000000 01000000 000000000000E03F 01000000 02000000 1C000000 02000000 7800 0000"));
    const Bytes x360 = Generate(writer, GFF::kPlatformX360);
    // Each number is swapped at its own width, so the 2-byte UTF-16 unit becomes 0078 and the
    // double becomes 3FE0….
    EXPECT_EQ(Bytes(x360.begin() + 120, x360.end()),
              Hex("00000004 00000001 3FE0000000000000 00000001 00000002 0000001C 00000002 0078 0000"));
}

TEST(GFFWriterBlocks, PlacementEdgeCases)
{
    struct Case {
        const char* name;
        uint32_t topSize;    // explicit size of the block before the list
        uint32_t listType;   // element id
        uint32_t count;
        uint32_t wantOffset; // offset of the count
        uint32_t wantEnd;    // data block size afterwards
        uint32_t wantAlign;  // data alignment afterwards
    };
    // The count goes at the next multiple of 4 after the data so far, and elements follow it. In
    // the Vector3f case the elements must start on 16, so 16 - 4 = 12 is chosen for the count and
    // the end is 16 + 16 = 32. The UINT8 case gives 8 + 4 + 3 = 15.
    const Case cases[] = {
        {"UINT8 list after 5 bytes", 5, FT::UINT8, 3, 8, 15, 4},
        {"Vector3f list after 4 bytes", 4, FT::Vector3f, 1, 12, 32, 16},
        {"UINT16 list after 6 bytes", 6, FT::UINT16, 2, 8, 16, 4},
        {"FLOAT32 list after 1 byte", 1, FT::FLOAT32, 1, 4, 12, 4},
    };
    for (const Case& c : cases) {
        GFFWriter writer(FourCC("TEST"), FourCC("V1.0"));
        GFF::StructDefinition empty;
        writer.SetTopLevelStruct(empty); // 1 byte, alignment 1
        GFF::StructDefinition pad;
        // The top-level struct supplies 1 byte, so the pad struct takes topSize - 1 to make the
        // data block exactly topSize bytes long.
        pad.structSize = c.topSize - 1;
        pad.typeCode = FourCC("pad ");
        const uint32_t padIndex = writer.AddStruct(pad);
        if (c.topSize > 1) {
            // The pad struct lands right after the 1-byte top-level struct, at offset 1.
            ASSERT_EQ(writer.CreateStruct(padIndex), 1u) << c.name;
        }
        ASSERT_EQ(writer.GetDataBlock().Size(), c.topSize) << c.name;
        uint32_t at = 0;
        switch (c.listType) {
        case FT::UINT8: at = writer.CreateList<uint8_t>(c.count); break;
        case FT::UINT16: at = writer.CreateList<uint16_t>(c.count); break;
        case FT::FLOAT32: at = writer.CreateList<float>(c.count); break;
        default: at = writer.CreateList<GFF::Vector3f>(c.count); break;
        }
        EXPECT_EQ(at, c.wantOffset) << c.name;
        EXPECT_EQ(writer.GetDataBlock().Size(), c.wantEnd) << c.name;
        EXPECT_EQ(writer.GetDataAlignment(), c.wantAlign) << c.name;
        uint32_t count;
        // Reads the count word in host order straight from the data block, before any output
        // conversion.
        std::memcpy(&count, writer.GetDataBlock().Data() + at, 4);
        EXPECT_EQ(count, c.count) << c.name;
        // Gap bytes between the earlier blocks and the count stay 0xFF.
        for (uint32_t i = c.topSize; i < at; ++i) EXPECT_EQ(writer.GetDataBlock()[i], 0xFF) << c.name;
    }
}

TEST(GFFWriterBlocks, EmptyListsAndStrings)
{
    GFFWriter writer(FourCC("TEST"), FourCC("V1.0"));
    GFF::StructDefinition top;
    top.AddField(1, FT::UINT32);
    writer.SetTopLevelStruct(top);
    const uint32_t before = writer.GetDataBlock().Size();
    // A zero count, an empty text or a null pointer all give kNone and place nothing; the size
    // check after them holds this.
    EXPECT_EQ(writer.CreateList<uint8_t>(0), GFF::kNone);
    EXPECT_EQ(writer.CreateStructList(0, 0), GFF::kNone);
    EXPECT_EQ(writer.CreateReferenceList(0, 0), GFF::kNone);
    EXPECT_EQ(writer.CreateGenericReferenceList(0), GFF::kNone);
    EXPECT_EQ(writer.CreateString(u""), GFF::kNone);
    EXPECT_EQ(writer.CreateString(static_cast<const char16_t*>(nullptr)), GFF::kNone);
    EXPECT_EQ(writer.GetDataBlock().Size(), before);

    const uint32_t a = writer.CreateString(u"shared");
    const uint32_t b = writer.CreateString(VxString(u"other"));
    // The same text through the VxString overload is found in the shared-string index and returns
    // the first offset.
    EXPECT_EQ(writer.CreateString(VxString(u"shared")), a);
    EXPECT_NE(a, b);
    // count = characters + 1, units in order, terminating 0.
    const uint8_t* s = writer.GetDataBlock().Data() + a;
    EXPECT_EQ(GFF::Load32(s), 7u);
    // u"shared" is 7 units with its terminating 0, so 14 bytes cover the text and its terminator.
    EXPECT_EQ(std::memcmp(s + 4, u"shared", 14), 0);
}

TEST(GFFWriterBlocks, SharedStringsFoundByTheirStoredText)
{
    // Texts that share a prefix, differ in length only or by one unit, among thousands of
    // others (the index grows several times while blocks are placed between the strings).
    GFFWriter writer(FourCC("TEST"), FourCC("V1.0"));
    GFF::StructDefinition top;
    top.AddField(1, FT::UINT32);
    writer.SetTopLevelStruct(top);
    const std::u16string texts[] = {u"a", u"ab", u"abc", u"abd", u"b", u"\u00E9t\u00E9",
                                    std::u16string(u"ab\u0000c", 4), std::u16string(u"ab\u0000d", 4)};
    std::vector<uint32_t> first;
    for (const std::u16string& t : texts) first.push_back(writer.CreateString(t));
    std::vector<uint32_t> many;
    for (int i = 0; i < 5000; ++i) {
        std::u16string t = u"name_";
        for (char c : std::to_string(i)) t.push_back(static_cast<char16_t>(c));
        many.push_back(writer.CreateString(t));
        // Every i with i % 3 == 0 asks for an empty list and places nothing. The others put 1- or
        // 2-byte lists between strings, so string offsets are not evenly spaced.
        writer.CreateList<uint8_t>(static_cast<uint32_t>(i % 3)); // other blocks in between
    }
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(writer.CreateString(texts[i]), first[i]) << i;
        // Texts that differ by one unit, by length only or after an embedded 0 each got their own
        // offset.
        for (size_t j = 0; j < i; ++j) EXPECT_NE(first[i], first[j]) << i << " " << j;
    }
    for (int i = 0; i < 5000; i += 7) {
        std::u16string t = u"name_";
        for (char c : std::to_string(i)) t.push_back(static_cast<char16_t>(c));
        EXPECT_EQ(writer.CreateString(t), many[i]) << i;
    }
    const uint32_t size = writer.GetDataBlock().Size();
    EXPECT_EQ(writer.CreateString(u"abc"), first[2]);
    EXPECT_EQ(writer.GetDataBlock().Size(), size); // found again: nothing placed
    // After a new top-level struct the data block starts again, and so do the shared strings.
    writer.SetTopLevelStruct(top);
    const uint32_t again = writer.CreateString(u"abc");
    EXPECT_NE(again, GFF::kNone);
    EXPECT_EQ(writer.CreateString(u"abc"), again);
}

TEST(GFFWriterStructs, LayoutAndDeduplication)
{
    GFFWriter writer(FourCC("TEST"), FourCC("V1.0"));
    GFF::StructDefinition mixed;
    mixed.typeCode = FourCC("mix ");
    mixed.AddField(50, FT::UINT8);
    mixed.AddField(40, FT::Vector3f);
    mixed.AddField(30, FT::UINT16);
    mixed.AddField(20, FT::FLOAT64);
    mixed.AddField(10, GFF::ListOf(FT::UINT8));
    mixed.AddField(5, GFF::kGenericReference);
    // Laid out by hand: Vector3f at 0-15 and FLOAT64 at 16-23 come first. The 4-aligned list word
    // (label 10, defined before 5) goes at 24, and the 8-byte generic reference at 28-35. Then
    // UINT16 at 36 and UINT8 at 38, ending at 39.
    const uint32_t index = writer.AddStructWithLayout(mixed);
    const GFF::StructDefinition& stored = writer.GetStructDefinition(index);
    // Largest alignment first, definition order among equals; fields kept in label order.
    ASSERT_EQ(stored.fields.Size(), 6u);
    const uint32_t wantLabels[] = {5, 10, 20, 30, 40, 50};
    const uint32_t wantOffsets[] = {28, 24, 16, 36, 0, 38};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(stored.fields[i].label, wantLabels[i]);
        EXPECT_EQ(stored.fields[i].offset, wantOffsets[i]) << wantLabels[i];
    }
    EXPECT_EQ(stored.structSize, 48u); // 39 rounded up to 16
    // A second identical definition is recognised and returns the same index instead of adding a
    // type.
    EXPECT_EQ(writer.AddStructWithLayout(mixed), index);

    // Explicit definitions: equal ones share an index, any difference gives a new one.
    GFF::StructDefinition a;
    a.typeCode = FourCC("aaaa");
    a.structSize = 8;
    a.AddField(2, FT::UINT32, 4);
    a.AddField(1, FT::UINT32, 0);
    const uint32_t ia = writer.AddStruct(a);
    EXPECT_EQ(writer.AddStruct(a), ia);
    GFF::StructDefinition b = a;
    // b's two fields get offsets other than a's, so it is not equal to a and must get an index of
    // its own.
    b.fields[0].offset = 0;
    b.fields[1].offset = 4;
    EXPECT_NE(writer.AddStruct(b), ia);
    GFF::StructDefinition c;
    c.typeCode = FourCC("cccc");
    const uint32_t ic = writer.AddStruct(c);
    // A definition with no fields is stored with size 1, as in the smallest file above.
    EXPECT_EQ(writer.GetStructDefinition(ic).structSize, 1u);

    // Embedded struct: its size and its alignment (that of its field at offset 0).
    GFF::StructDefinition outer;
    outer.AddField(1, FT::UINT8);
    outer.AddField(2, GFF::StructType(index));
    // The embedded "mix " struct (48 bytes, alignment 16 from its Vector3f at 0) goes first at 0
    // and the UINT8 at 48. The end of 49 is then rounded to the 16 alignment, giving 64.
    const uint32_t io = writer.AddStructWithLayout(outer);
    EXPECT_EQ(writer.GetStructDefinition(io).fields[0].offset, 48u);
    EXPECT_EQ(writer.GetStructDefinition(io).fields[1].offset, 0u);
    EXPECT_EQ(writer.GetStructDefinition(io).structSize, 64u);
}

TEST(GFFWriterSet, WarningsAndWrites)
{
    LogLines log;
    GFFWriter writer(FourCC("TEST"), FourCC("V1.0"));
    GFF::StructDefinition target;
    target.typeCode = FourCC("tgt ");
    target.AddField(1, FT::UINT32);
    const uint32_t ti = writer.AddStructWithLayout(target);
    GFF::StructDefinition top;
    top.AddField(1, FT::FLOAT32);
    top.AddField(2, FT::String);
    top.AddField(3, GFF::ReferenceTo(GFF::StructType(ti)));
    top.AddField(4, GFF::kGenericReference);
    top.AddField(5, FT::UINT32);
    // StructType(ti + 1) names a type other than the one sh has, so assigning sh there must be
    // refused.
    top.AddField(6, GFF::ReferenceTo(GFF::StructType(ti + 1)));
    writer.SetTopLevelStruct(top);
    GFFWriter::StructHandle h = writer.GetTopLevelStruct();
    const GFF::FieldDefinition* f32 = h.FindField(1);
    const uint8_t* data = writer.GetDataBlock().Data();

    struct Case {
        const char* name;
        std::function<void()> action;
        const char16_t* warning; // nullptr: none
    };
    const uint32_t s = writer.CreateStruct(ti);
    // CreateStruct can grow the data block, so the data pointer is fetched again rather than kept
    // from before.
    data = writer.GetDataBlock().Data();
    GFFWriter::StructHandle sh = writer.GetStruct(s);
    const Case cases[] = {
        {"UINT32 into FLOAT32", [&] { h.Set(f32, uint32_t{0x40490FDB}); }, u"GFFWriter(295): WARNING: Attempting to set incorrect type"},
        {"missing field", [&] { h.Set(h.FindField(99), 1.0f); }, u"GFFWriter(300): WARNING: Attempting to set non-existent field"},
        {"SetReference null", [&] { h.SetReference(nullptr, 4u); }, u"GFFWriter(230): WARNING: NULL argument, doing nothing"},
        {"SetReference on value", [&] { h.SetReference(h.FindField(5), 4u); }, u"GFFWriter(225): WARNING: Attempting to SetReference on non-reference field"},
        {"SetReference untyped generic", [&] { h.SetReference(h.FindField(4), 4u); }, u"GFFWriter(220): WARNING: Attempting to SetReference on generic reference without specifying type"},
        {"typed SetReference null", [&] { h.SetReference(nullptr, 1u, 4u); }, u"GFFWriter(273): WARNING: NULL field argument, doing nothing"},
        {"typed SetReference on value", [&] { h.SetReference(h.FindField(5), 1u, 4u); }, u"GFFWriter(268): WARNING: Attempting to SetReference on a non-reference field"},
        {"new type on typed reference", [&] { h.SetReference(h.FindField(3), 1u, 4u); }, u"GFFWriter(263): WARNING: Attempting to specify new type to reference"},
        {"struct into null", [&] { h.SetReference(nullptr, sh); }, u"GFFWriter(318): WARNING: Field argument is NULL, doing nothing"},
        {"struct into value", [&] { h.SetReference(h.FindField(5), sh); }, u"GFFWriter(313): WARNING: Attempting to SetReference on a non-reference field"},
        {"struct into other type", [&] { h.SetReference(h.FindField(6), sh); }, u"GFFWriter(308): WARNING: Attempting to assign struct to reference of incorrect type"},
        {"GetStruct of top", [&] { writer.GetStruct(0); }, u"GFFWriter(759): WARNING: Struct requested but not found"},
        {"GetStructList of a struct", [&] { writer.GetStructList(s); }, u"GFFWriter(371): WARNING: Attempted to read list but found either non list or a list of the wrong type"},
        {"GetGenericReferenceList of a struct", [&] { writer.GetGenericReferenceList(s); }, u"GFFWriter(903): WARNING: Attempted to read list but found either non list or a list of the wrong type"},
        {"embedded of no field", [&] { h.GetEmbeddedStruct(nullptr); }, u"GFFWriter(48): WARNING: Attempting to write to non-existent field"},
        {"invalid platform", [&] { writer.GenerateOutput(FourCC("WII ")); }, u"GFFWriter(994): WARNING: Invalid target platform as argument to GenerateOutput"},
        {"good writes", [&] {
             h.SetReference(h.FindField(3), sh);
             h.SetReference(h.FindField(4), sh);
             h.SetReference(h.FindField(2), writer.CreateString(u"a"));
             // kNone stands for an empty list, so asking for it logs nothing, unlike asking with a
             // struct's offset.
             writer.GetStructList(GFF::kNone);
             writer.GetGenericReferenceList(GFF::kNone);
         }, nullptr},
    };
    // The log is cleared before each case, so every case must produce exactly its own single
    // warning line, or none.
    for (const Case& c : cases) {
        log.lines.clear();
        c.action();
        if (c.warning) {
            ASSERT_EQ(log.lines.size(), 1u) << c.name;
            EXPECT_EQ(log.lines[0], std::u16string(c.warning) + u"\n") << c.name;
        } else {
            EXPECT_TRUE(log.lines.empty()) << c.name;
        }
    }
    data = writer.GetDataBlock().Data();
    // The integer's bits went into the FLOAT32 field all the same.
    EXPECT_EQ(GFF::Load32(data + f32->offset), 0x40490FDBu);
    // A typed reference stores just the struct's offset in its 4-byte word.
    EXPECT_EQ(GFF::Load32(data + h.FindField(3)->offset), s);
    // A generic reference stores two words: the struct type, then the offset.
    EXPECT_EQ(GFF::Load32(data + h.FindField(4)->offset), GFF::StructType(ti));
    EXPECT_EQ(GFF::Load32(data + h.FindField(4)->offset + 4), s);
    // The refused writes left the other fields as they were.
    EXPECT_EQ(GFF::Load32(data + h.FindField(5)->offset), GFF::kNone);
    EXPECT_EQ(GFF::Load32(data + h.FindField(6)->offset), GFF::kNone);
    // The platform that was not known went into the header, little-endian output.
    const GFFWriter::Output out = writer.GenerateOutput(FourCC("WII "));
    EXPECT_EQ(std::memcmp(out.data + 8, "WII ", 4), 0);
    // With the little-endian layout, byte 20 is the low byte of the struct count word.
    EXPECT_EQ(out.data[20], writer.GetStructCount());
}

TEST(GFFWriterSet, IndexOutOfBoundsAndWritesOutsideTheBlock)
{
    LogLines log;
    GFFWriter writer(FourCC("TEST"), FourCC("V1.0"));
    GFF::StructDefinition item;
    item.structSize = 4;
    item.AddField(1, FT::UINT32, 0);
    // Field 2 at 8 to 11 lies past the 4-byte struct, so through an element at the end of a list
    // it points beyond the data block.
    item.AddField(2, FT::UINT32, 8); // beyond the struct size: a producer's mistake
    const uint32_t ii = writer.AddStruct(item);
    GFF::StructDefinition top;
    top.AddField(1, GFF::StructListType(ii));
    writer.SetTopLevelStruct(top);
    const uint32_t list = writer.CreateStructList(ii, 2);
    GFFWriter::StructListHandle l = writer.GetStructList(list);
    EXPECT_EQ(l.GetCount(), 2u);
    // Elements follow the count one struct size apart: count at list, element 0 at list + 4,
    // element 1 at list + 8.
    EXPECT_EQ(l[1].GetOffset(), list + 4 + 4);
    EXPECT_TRUE(log.lines.empty());
    GFFWriter::StructHandle past = l[2];
    EXPECT_EQ(log.Count(u"GFFWriter(766): WARNING: Index out of bounds"), 1u);
    // Index 2 is logged but still gives a handle, one stride past the last element, where the data
    // block ends.
    EXPECT_EQ(past.GetOffset(), list + 4 + 8);
    const uint32_t size = writer.GetDataBlock().Size();
    // Writing through it would fall outside the data block: refused with a warning.
    past.Set(past.FindField(2), uint32_t{7});
    EXPECT_EQ(writer.GetDataBlock().Size(), size);
    EXPECT_EQ(log.Count(u"lies outside the data block"), 1u);
}

TEST(GFFWriterOutput, Vector3fFourthWordStaysLittleEndian)
{
    GFFWriter writer(FourCC("TEST"), FourCC("V1.0"));
    GFF::StructDefinition top;
    top.AddField(1, FT::Vector3f);
    top.AddField(2, GFF::ListOf(FT::Vector3f));
    writer.SetTopLevelStruct(top);
    GFFWriter::StructHandle h = writer.GetTopLevelStruct();
    GFF::Vector3f v;
    const uint32_t words[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF01};
    std::memcpy(&v, words, 16);
    h.Set(h.FindField(1), v);
    h.SetReference(h.FindField(2), writer.CreateList<GFF::Vector3f>(1, &v));
    const Bytes x = Generate(writer, GFF::kPlatformX360);
    // The header word at 24 is the data offset, read big-endian since this is X360 output.
    const uint32_t data = Be32(x, 24);
    // The first three words are swapped to big-endian, and the fourth keeps its little-endian
    // bytes, 01FFEEDD.
    const Bytes want = Hex("11223344 55667788 99AABBCC 01FFEEDD");
    EXPECT_EQ(Bytes(x.begin() + data, x.begin() + data + 16), want);
    // The top-level Vector3f takes data bytes 0 to 15, so the list field's offset word sits at 16.
    const uint32_t list = Be32(x, data + 16);
    EXPECT_EQ(Be32(x, data + list), 1u);
    // The list's element follows its 4-byte count and carries the same mixed byte order as the
    // field.
    EXPECT_EQ(Bytes(x.begin() + data + list + 4, x.begin() + data + list + 20), want);
}

TEST(GFFWriterOutput, UnsupportedTypesAndFilesThatCannotBeConverted)
{
    LogLines log;
    GFFWriter writer(FourCC("TEST"), FourCC("V1.0"));
    GFF::StructDefinition odd;
    odd.AddField(1, 11);        // not supported: 4 bytes, alignment 4
    odd.AddField(2, FT::UINT8);
    const uint32_t index = writer.AddStructWithLayout(odd);
    // An unsupported type is laid out as 4 bytes with alignment 4, and each of the two lookups
    // logs once.
    EXPECT_EQ(log.Count(u"GFFReader(140): WARNING: Unsupported type 11"), 2u); // its size and its alignment
    EXPECT_EQ(writer.GetStructDefinition(index).fields[1].offset, 4u);
    // Field 1 at 0-3, UINT8 at 4, end 5, rounded up to the alignment of 4 to give 8.
    EXPECT_EQ(writer.GetStructDefinition(index).structSize, 8u);

    // A producer's explicit definition whose field lies beyond the struct: fine little-endian,
    // refused big-endian rather than handed out half converted.
    GFF::StructDefinition top;
    top.AddField(1, GFF::ReferenceTo(GFF::StructType(2)));
    writer.SetTopLevelStruct(top);
    GFF::StructDefinition broken;
    broken.structSize = 4;
    broken.AddField(1, FT::UINT32, 64);
    const uint32_t bi = writer.AddStruct(broken);
    // Index 0 is the top-level struct and 1 the "odd " layout, so the broken definition must take
    // 2, the type the top-level reference was declared with.
    ASSERT_EQ(bi, 2u);
    GFFWriter::StructHandle h = writer.GetTopLevelStruct();
    h.SetReference(h.FindField(1), writer.GetStruct(writer.CreateStruct(bi)));
    // Little-endian output copies the data block as it stands, so the field beyond the struct does
    // no harm there.
    EXPECT_GT(writer.GenerateOutput(GFF::kPlatformPC).size, 0u);
    log.lines.clear();
    // Byte-swapping walks every field, and the one at 64 falls outside the data block. Big-endian
    // output is therefore refused whole, with size 0 and a null pointer.
    const GFFWriter::Output big = writer.GenerateOutput(GFF::kPlatformPS3);
    EXPECT_EQ(big.size, 0u);
    EXPECT_EQ(big.data, nullptr);
    EXPECT_EQ(log.Count(u"GFFWriter(1010): WARNING: Damaged GFF file, not converted: field outside the data"), 1u);

    // The copying form: the little-endian file byte for byte; the refused one leaves the bytes alone.
    const GFFWriter::Output little = writer.GenerateOutput(GFF::kPlatformPC);
    // The bytes are copied into a vector at once, so the comparisons below do not depend on that
    // returned buffer after later generations.
    const std::vector<uint8_t> expected(little.data, little.data + little.size);
    VxDynArray<uint8_t> copy;
    ASSERT_TRUE(writer.GenerateOutput(GFF::kPlatformPC, copy));
    EXPECT_EQ(std::vector<uint8_t>(copy.Data(), copy.Data() + copy.Size()), expected);
    // A refused conversion returns false and leaves copy holding the little-endian bytes from the
    // call before.
    EXPECT_FALSE(writer.GenerateOutput(GFF::kPlatformPS3, copy));
    EXPECT_EQ(std::vector<uint8_t>(copy.Data(), copy.Data() + copy.Size()), expected);
}
