// The reader over writer files: values, lists, struct lists, reference lists and its warnings.
#include "gff/GFFReader.h"
#include "GFFMeshLikeFile.h"
#include "GFFTestSupport.h"
#include "gff/GFFWriter.h"

#include <gtest/gtest.h>

using namespace GFFTest;
using GFF::FourCC;
namespace FT = GFF::FieldType;

namespace {

// A mesh-like file: index type 1, a byte list (7 8 9), one group (stride 24) through the
// reference list with two declaration elements; the index list field is left without a list.
Bytes ReaderMeshFile(uint32_t platform = GFF::kPlatformPC)
{
    MeshLike m;
    m.indexType = 1;
    m.vertices = {7, 8, 9};
    // One group with stride 24 and two declaration elements. The second element's 12 and 3 come
    // back through fields 8027 and 8028 in WalksAWriterFile below.
    m.groups = {MeshLikeGroup{24, 0, 0, {{0, 0, 2}, {0, 12, 3}}}};
    return MeshLikeFile(m, platform);
}

} // namespace

TEST(GFFReaderRead, WalksAWriterFile)
{
    const Bytes file = ReaderMeshFile();
    // The log collector lives for the whole walk, so the check at the end covers every read above
    // it, including the empty list.
    LogLines log;
    GFFReader r(file.data(), static_cast<uint32_t>(file.size()));
    const GFFReader::StructHandle top = r.GetTopLevelStruct();
    // Field 8032 holds the index type, 1. The default 0 is returned only when the field is
    // missing, so a 0 here would mean a failed lookup.
    EXPECT_EQ(r.Get<uint32_t>(top, r.FindField(top, 8032), 0), 1u);
    const GFFReader::ListView bytes = r.GetList<uint8_t>(top, r.FindField(top, 8022));
    ASSERT_EQ(bytes.GetCount(), 3u);
    EXPECT_EQ(bytes.GetElements()[2], 9);
    EXPECT_TRUE(r.GetList<uint8_t>(top, r.FindField(top, 8023)).IsEmpty()); // 0xFFFFFFFF: no warning
    // The groups are reached through a reference list, while each group's declarations at 8025 are
    // an inline struct list. The two need different getters, as the warning cases show.
    const GFFReader::StructList groups = r.GetReferenceList(top, r.FindField(top, 8021));
    ASSERT_EQ(groups.GetCount(), 1u);
    const GFFReader::StructHandle g = groups[0];
    EXPECT_EQ(r.Get<uint32_t>(g, r.FindField(g, 8000), 0), 24u);
    const GFFReader::StructList decls = r.GetStructList(g, r.FindField(g, 8025));
    ASSERT_EQ(decls.GetCount(), 2u);
    EXPECT_EQ(r.Get<int32_t>(decls[1], r.FindField(decls[1], 8027), 0), 12);
    EXPECT_EQ(r.Get<uint32_t>(decls[1], r.FindField(decls[1], 8028), 0), 3u);
    EXPECT_TRUE(log.lines.empty());
}

TEST(GFFReaderRead, WarningsThenTheValueAllTheSame)
{
    const Bytes file = ReaderMeshFile();
    GFFReader r(file.data(), static_cast<uint32_t>(file.size()));
    const GFFReader::StructHandle top = r.GetTopLevelStruct();
    const GFFReader::Field list = r.FindField(top, 8022);
    const GFFReader::Field refs = r.FindField(top, 8021);
    const GFFReader::Field value = r.FindField(top, 8032);
    uint32_t listOffset;
    // The header word at 24 is the data block's offset. Adding the field's offset gives the raw
    // word stored in the list field, which the first case expects Get to hand back after its
    // warnings.
    std::memcpy(&listOffset, file.data() + Le32(file, 24) + list->offset, 4);

    struct Case {
        const char* name;
        std::function<void()> read;
        std::vector<std::u16string> lines;
    };
    // The GFF log channel is switched on for these cases and off again at the end, so tests run
    // afterwards find it as it was.
    Utilities::Create().GetLog().SetEnabled(LOG_GFF, true);
    // Each read still returns a value after warning. The expected lines include the reader's
    // source locations, so moving code in the reader changes these strings.
    const Case cases[] = {
        {"Get of a list field returns the list offset",
         [&] { EXPECT_EQ(r.Get<uint32_t>(top, list, 5), listOffset); },
         {u"GFFReader(1074): WARNING: Data requested but stored type is a list\n",
          u"GFFReader(1078): WARNING: Type requested does not match stored type\n"}},
        {"Get of a reference list",
         [&] { r.Get<int32_t>(top, refs, 0); },
         {u"GFFReader(1074): WARNING: Data requested but stored type is a list\n",
          u"GFFReader(1075): WARNING: Data requested but stored type is a struct\n",
          u"GFFReader(1076): WARNING: Data requested but stored type is a reference\n",
          u"GFFReader(1078): WARNING: Type requested does not match stored type\n"}},
        {"Get of the wrong type", [&] { EXPECT_EQ(r.Get<int32_t>(top, value, 0), 1); },
         {u"GFFReader(1078): WARNING: Type requested does not match stored type\n"}},
        {"Get of a missing field", [&] { EXPECT_EQ(r.Get<uint32_t>(top, r.FindField(top, 1), 42), 42u); },
         {u"GFFReader(1082): Reading missing field from GFF. Returning default value\n"}},
        {"GetList of a value", [&] { r.GetList<uint8_t>(top, value); },
         {u"GFFReader(1104): WARNING: List type requested but stored type is not a list\n",
          u"GFFReader(1111): WARNING: Type requested does not match stored type\n",
          u"GFFReader(990): WARNING: Outside the file: List elements at offset 1\n"}},
        {"GetList of references", [&] { r.GetList<uint8_t>(top, refs); },
         {u"GFFReader(1105): WARNING: List of base type requested but found a struct\n",
          u"GFFReader(1106): WARNING: List of base type requested but found a reference\n",
          u"GFFReader(1111): WARNING: Type requested does not match stored type\n"}},
        {"GetList of a missing field", [&] { r.GetList<uint8_t>(top, std::nullopt); },
         {u"GFFReader(1115): Reading missing field from GFF. Returning empty list\n"}},
        {"GetStructList of a byte list", [&] { r.GetStructList(top, list); },
         {u"GFFReader(34): WARNING: List of struct type requested but found base type\n"}},
        {"GetStructList of a value", [&] { r.GetStructList(top, value); },
         {u"GFFReader(33): WARNING: List type requested but stored type is not a list\n",
          u"GFFReader(34): WARNING: List of struct type requested but found base type\n",
          u"GFFReader(990): WARNING: Outside the file: List at offset 1\n"}},
        {"GetStructList of references", [&] { r.GetStructList(top, refs); },
         // read as a list of "chnk" structs, whose elements do not fit in the data. The data
         // block: "mesh" 0-15, the byte list 16-22, "chnk" (four words) 24-39, the "decl" list
         // (count and two 12-byte elements) 40-67, the reference list at 68.
         {u"GFFReader(35): WARNING: List of struct type requested but found a reference\n",
          u"GFFReader(990): WARNING: Outside the file: List elements at offset 68\n"}},
        {"GetStructList of a missing field", [&] { r.GetStructList(top, std::nullopt); },
         {u"GFFReader(45): Reading missing field from GFF. Returning default value\n"}},
        {"GetReferenceList of a byte list", [&] { r.GetReferenceList(top, list); },
         {u"GFFReader(54): WARNING: List of reference to struct requested but not found\n",
          u"GFFReader(55): WARNING: List of reference to struct requested but not found\n"}},
        {"GetReferenceList of a missing field", [&] { r.GetReferenceList(top, std::nullopt); },
         {u"GFFReader(65): Reading missing field from GFF. Returning empty list\n"}},
    };
    for (const Case& c : cases) {
        // A fresh collector for each case keeps one case's lines out of the next. The comparison
        // is of the exact sequence, so order and count both matter.
        LogLines log;
        c.read();
        EXPECT_EQ(log.lines, c.lines) << c.name;
    }
    Utilities::Create().GetLog().SetEnabled(LOG_GFF, false);
}

TEST(GFFReaderRead, PlatformWarningsAndEdgeCases)
{
    // Each platform case starts from the PC file and overwrites only the four-byte platform code
    // at offset 8. The rest of the bytes stay little-endian.
    const Bytes pc = ReaderMeshFile();
    struct Case {
        const char* platform;
        const char16_t* line;
    };
    const Case cases[] = {
        {"PC  ", nullptr},
        {"PS3 ", u"GFFReader(972): WARNING: A PS3 format GFF is being read on a PC. This game will crash.\n"},
        {"X360", u"GFFReader(971): WARNING: An Xbox 360 format GFF is being read on a PC. This game will crash.\n"},
    };
    for (const Case& c : cases) {
        Bytes file = pc;
        // Platform codes are four characters, with short names padded with spaces, as in "PC  "
        // and "PS3 ".
        std::memcpy(file.data() + 8, c.platform, 4);
        LogLines log;
        GFFReader r(file.data(), static_cast<uint32_t>(file.size()));
        // A console code gives exactly one warning over construction plus one lookup. The PC code
        // gives none.
        r.FindField(r.GetTopLevelStruct(), 8032);
        if (c.line) {
            EXPECT_EQ(log.lines, std::vector<std::u16string>{c.line}) << c.platform;
        } else {
            EXPECT_TRUE(log.lines.empty()) << c.platform;
        }
    }
    // A struct type without fields finds nothing; a reader over too few bytes reads nothing.
    GFFWriter w(FourCC("TEST"), FourCC("V1.0"));
    // An empty definition gives a top-level struct with no fields, so FindField of any id, here 0,
    // finds nothing.
    w.SetTopLevelStruct(GFF::StructDefinition{});
    const GFFWriter::Output out = w.GenerateOutput(GFF::kPlatformPC);
    GFFReader r(out.data, out.size);
    EXPECT_FALSE(r.FindField(r.GetTopLevelStruct(), 0).has_value());
    // Ten bytes do not reach the header word at 24 that locates the data block. The reader then
    // treats the file as holding no data: lookups fail and the data size is 0.
    GFFReader tiny(out.data, 10);
    EXPECT_FALSE(tiny.FindField(tiny.GetTopLevelStruct(), 0).has_value());
    EXPECT_EQ(tiny.GetDataSize(), 0u);
}
