// The byte-swap processor ("byteswapgff") through the built binary: whole files both ways,
// mesh buffers, the messages, and damaged inputs that must leave no output behind.
#include "../../gff/GFFMeshLikeFile.h"
#include "../../gff/GFFRoundTripFiles.h"
#include "../../gff/GFFTestSupport.h"
#include "gff/GFFWriter.h"
#include "TestSupport.h"
#include "base/Utilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

using TestSupport::ProcessResult;
using TestSupport::ReadFileOr;
using TestSupport::RunAssetProc;
using TestSupport::TempDir;
using GFF::FourCC;
namespace FT = GFF::FieldType;

namespace {

std::string Generate(GFFWriter& w, uint32_t platform)
{
    Utilities::Create();
    const GFFWriter::Output out = w.GenerateOutput(platform);
    return std::string(reinterpret_cast<const char*>(out.data), out.size);
}

uint32_t Be32(const std::string& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return __builtin_bswap32(v);
}

// A mesh: one group of two 16-byte vertices (FLOAT3 position at 0, COLOR at 12), three
// 16-bit indices; with `secondStream` the declaration has a FLOAT1 element in stream 1 too.
std::string MeshFile(uint32_t platform, bool secondStream = false, bool groupTwice = false)
{
    GFFTest::MeshLike m;
    m.indexType = 0;
    m.indices = GFFTest::Hex("01 02 03 04 05 06");
    for (int i = 0; i < 32; ++i) m.vertices.push_back(static_cast<uint8_t>(0x10 + i));
    GFFTest::MeshLikeGroup group{16, 2, 0, {{0, 0, 2}, {0, 12, 4}}}; // FLOAT3, COLOR
    if (secondStream) group.elements.push_back({1, 0, 0}); // FLOAT1
    m.groups = {group};
    m.firstGroupTwice = groupTwice;
    Utilities::Create();
    const GFFTest::Bytes file = GFFTest::MeshLikeFile(m, platform);
    return std::string(file.begin(), file.end());
}

// The bytes of a UINT8 list field of the top-level struct in a big-endian file.
std::string BigEndianByteList(const std::string& file, uint32_t fieldIndex)
{
    const uint32_t data = Be32(file, 24);
    const uint32_t fieldDefs = Be32(file, 28 + 8);
    const uint32_t fieldOffset = Be32(file, fieldDefs + 12 * fieldIndex + 8);
    const uint32_t list = Be32(file, data + fieldOffset);
    return file.substr(data + list + 4, Be32(file, data + list));
}

std::string WithPlatform(std::string file, const char* platform)
{
    std::memcpy(file.data() + 8, platform, 4);
    return file;
}

} // namespace

TEST(ByteSwapProcessor, WholeFilesBothWaysAndUnchangedOrders)
{
    TempDir dir;
    for (const GFFTest::RoundTripFile& f : GFFTest::RoundTripFiles()) {
        GFFWriter w(FourCC("TEST"), FourCC("V1.0"));
        f.build(w);
        const std::string pc = Generate(w, GFF::kPlatformPC);
        const std::string x360 = Generate(w, GFF::kPlatformX360);
        ASSERT_TRUE(TestSupport::WriteFile(dir / "in.gff", pc));

        ProcessResult r = RunAssetProc({"-platform", "x360", "-outdir", "big", "byteswapgff", "in.gff"}, dir.Path());
        EXPECT_EQ(r.exitCode, 0) << f.name << r.err;
        EXPECT_EQ(r.out, "Processing [in.gff]\nSuccessfully processed 1 files\n") << f.name;
        EXPECT_EQ(ReadFileOr(dir / "big/in.gff"), x360) << f.name;

        // Back to little-endian: the original file.
        r = RunAssetProc({"-platform", "PC", "-outdir", "little", "byteswapgff", "big/in.gff"}, dir.Path());
        EXPECT_EQ(r.exitCode, 0) << f.name << r.err;
        EXPECT_EQ(ReadFileOr(dir / "little/in.gff"), pc) << f.name;

        // Same byte order: only the platform code changes.
        r = RunAssetProc({"-platform", "ps3", "-outdir", "ps3", "byteswapgff", "big/in.gff"}, dir.Path());
        EXPECT_EQ(ReadFileOr(dir / "ps3/in.gff"), WithPlatform(x360, "PS3 ")) << f.name;
        r = RunAssetProc({"-outdir", "pc", "byteswapgff", "in.gff"}, dir.Path());
        EXPECT_EQ(ReadFileOr(dir / "pc/in.gff"), pc) << f.name;
    }
}

TEST(ByteSwapProcessor, MeshBuffers)
{
    TempDir dir;
    const std::string pc = MeshFile(GFF::kPlatformPC);
    ASSERT_TRUE(TestSupport::WriteFile(dir / "model.msh", pc));
    ASSERT_TRUE(TestSupport::WriteFile(dir / "model.MSH", pc));
    ProcessResult r = RunAssetProc({"-platform", "x360", "-outdir", "out", "byteswapgff", "-indir", "."}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string converted = ReadFileOr(dir / "out/model.msh");
    // Field order by label: 8021, 8022 (vertices), 8023 (indices), 8032.
    EXPECT_EQ(BigEndianByteList(converted, 2), std::string("\x02\x01\x04\x03\x06\x05", 6));
    std::string vertices;
    for (int v = 0; v < 2; ++v) {
        const int b = 0x10 + 16 * v;
        const unsigned char vertex[16] = {
            static_cast<unsigned char>(b + 3),  static_cast<unsigned char>(b + 2),  static_cast<unsigned char>(b + 1),
            static_cast<unsigned char>(b + 0),  static_cast<unsigned char>(b + 7),  static_cast<unsigned char>(b + 6),
            static_cast<unsigned char>(b + 5),  static_cast<unsigned char>(b + 4),  static_cast<unsigned char>(b + 11),
            static_cast<unsigned char>(b + 10), static_cast<unsigned char>(b + 9),  static_cast<unsigned char>(b + 8),
            static_cast<unsigned char>(b + 12), static_cast<unsigned char>(b + 13), static_cast<unsigned char>(b + 14),
            static_cast<unsigned char>(b + 15)}; // three floats reversed, the COLOR as it was
        vertices.append(reinterpret_cast<const char*>(vertex), 16);
    }
    EXPECT_EQ(BigEndianByteList(converted, 1), vertices);
    // The rest of the file is what the writer makes for the console.
    std::string expected = MeshFile(GFF::kPlatformX360);
    const std::string::size_type at = expected.find(std::string("\x01\x02\x03\x04\x05\x06", 6));
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, 6, std::string("\x02\x01\x04\x03\x06\x05", 6));
    expected.replace(expected.find(std::string("\x10\x11\x12\x13", 4)), 32, vertices);
    EXPECT_EQ(converted, expected);
    // Upper-case ".MSH" is not a mesh name: the byte lists keep their order.
    EXPECT_EQ(ReadFileOr(dir / "out/model.MSH"), MeshFile(GFF::kPlatformX360));
}

TEST(ByteSwapProcessor, MeshMessages)
{
    TempDir dir;
    ASSERT_TRUE(TestSupport::WriteFile(dir / "two.msh", MeshFile(GFF::kPlatformPC, true)));
    ProcessResult r = RunAssetProc({"-platform", "ps3", "-outdir", "out", "byteswapgff", "two.msh"}, dir.Path(),
                                   {"ASSETPROC_LOG=stderr"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err,
              "two.msh: error: Byte swapping of additional streams not implemented yet\n"
              "ProcessorGFFByteSwap(298): ERROR: Byte swapping of additional streams not implemented yet\n"
              "two.msh: error: Byte swapping of additional streams not implemented yet\n"
              "ProcessorGFFByteSwap(298): ERROR: Byte swapping of additional streams not implemented yet\n");

    // The way back swaps the buffers back too (it used to log "Unswapping of mesh data not
    // implemented" and leave big-endian vertices in a file marked PC): PC -> console -> PC is exact.
    const std::string pc = MeshFile(GFF::kPlatformPC, true);
    ASSERT_TRUE(TestSupport::WriteFile(dir / "round.msh", pc));
    r = RunAssetProc({"-platform", "x360", "-outdir", "big", "byteswapgff", "round.msh"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(ReadFileOr(dir / "big/round.msh"), WithPlatform(pc, "X360"));
    r = RunAssetProc({"-outdir", "back", "byteswapgff", "big/round.msh"}, dir.Path(), {"ASSETPROC_LOG=stderr"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err.find("Unswapping"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileOr(dir / "back/round.msh"), pc);
    for (const bool separate : {false, true}) {
        const std::string plain = MeshFile(GFF::kPlatformPC, separate);
        ASSERT_TRUE(TestSupport::WriteFile(dir / "plain.msh", plain));
        ASSERT_EQ(RunAssetProc({"-platform", "ps3", "-outdir", "big", "byteswapgff", "plain.msh"}, dir.Path()).exitCode, 0);
        ASSERT_EQ(RunAssetProc({"-outdir", "back", "byteswapgff", "big/plain.msh"}, dir.Path()).exitCode, 0);
        EXPECT_EQ(ReadFileOr(dir / "back/plain.msh"), plain) << separate;
    }
}

TEST(ByteSwapProcessor, FailuresWriteNothing)
{
    TempDir dir;
    GFFWriter w(FourCC("TEST"), FourCC("V1.0"));
    GFFTest::RoundTripFiles()[2].build(w);
    const std::string pc = Generate(w, GFF::kPlatformPC);
    std::string badCount = pc;
    const uint32_t big = 0x7FFFFFFF;
    std::memcpy(badCount.data() + 20, &big, 4);
    std::string badMesh = MeshFile(GFF::kPlatformPC);
    // The group's vertex count (8001) made larger than the buffer holds.
    const std::string::size_type countAt = badMesh.find(std::string("\x02\x00\x00\x00\x00\x00\x00\x00", 8));
    ASSERT_NE(countAt, std::string::npos);
    badMesh[countAt] = 3;

    struct Case {
        const char* name;
        std::string bytes; // empty: a folder in the input's place
        std::string platform;
        std::string log;   // a line the log must hold
    };
    const Case cases[] = {
        {"missing.gff", "", "x360", "ProcessorGFFByteSwap(57): WARNING: Failed to open file [missing.gff]\n"},
        {"short.gff", "GFF V4.0PC  ", "x360", "ProcessorGFFByteSwap(75): ERROR: Not a GFF V4.0 file [short.gff]\n"},
        {"text.gff", std::string(64, 'x'), "pc", "ProcessorGFFByteSwap(75): ERROR: Not a GFF V4.0 file [text.gff]\n"},
        {"counts.gff", badCount, "x360",
         "GFFWriter(1010): WARNING: Damaged GFF file, not converted: struct count beyond the file (2147483647)\n"},
        {"cut.gff", pc.substr(0, pc.size() - 3), "ps3", "ProcessorGFFByteSwap(105): ERROR: Damaged GFF file, nothing written [cut.gff]\n"},
        {"cutbig.gff", WithPlatform(pc.substr(0, 40), "X360"), "pc", "ProcessorGFFByteSwap(105): ERROR: Damaged GFF file, nothing written [cutbig.gff]\n"},
        {"bad.msh", badMesh, "x360", "ProcessorGFFByteSwap(290): ERROR: Vertices of mesh group 0 lie outside the vertex buffer\n"},
        {"twice.msh", MeshFile(GFF::kPlatformPC, false, true), "x360",
         "ProcessorGFFByteSwap(291): ERROR: Mesh groups overlap in the vertex buffer (group 1)\n"},
    };
    for (const Case& c : cases) {
        // No bytes: a folder of that name, which exists but cannot be opened as a file.
        if (!c.bytes.empty()) ASSERT_TRUE(TestSupport::WriteFile(dir / c.name, c.bytes));
        else ASSERT_TRUE(TestSupport::MakeDirs(dir / c.name));
        const ProcessResult r = RunAssetProc({"-platform", c.platform, "-outdir", "out", "byteswapgff", c.name},
                                             dir.Path(), {"ASSETPROC_LOG=stderr"});
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_EQ(r.out, "Processing [" + std::string(c.name) + "]\n") << c.name;
        EXPECT_NE(r.err.find(c.log), std::string::npos) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("Failed to process file [" + std::string(c.name) + "]\n"), std::string::npos) << c.name;
        EXPECT_FALSE(TestSupport::FileExists(dir / ("out/" + std::string(c.name)))) << c.name;
    }

    // An output that cannot be created: the folder "blocked" is a file.
    ASSERT_TRUE(TestSupport::WriteFile(dir / "ok.gff", pc));
    ASSERT_TRUE(TestSupport::WriteFile(dir / "blocked", "x"));
    const ProcessResult r = RunAssetProc({"-outdir", "blocked", "byteswapgff", "ok.gff"}, dir.Path(), {"ASSETPROC_LOG=stderr"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("ProcessorGFFByteSwap(123): WARNING: Failed to open file [blocked/ok.gff]\n"), std::string::npos) << r.err;
}

TEST(ByteSwapProcessor, LargeFileBothWays)
{
    // Large enough for the input buffer that large pages may back (over 8 MB).
    TempDir dir;
    GFFWriter w(FourCC("TEST"), FourCC("V1.0"));
    GFF::StructDefinition top;
    top.AddField(1, GFF::ListOf(FT::FLOAT32));
    top.AddField(2, GFF::ListOf(FT::UINT16));
    w.SetTopLevelStruct(top);
    std::vector<float> floats(2500000);
    for (size_t i = 0; i < floats.size(); ++i) floats[i] = static_cast<float>(i) * 0.5f;
    std::vector<uint16_t> shorts(100001);
    for (size_t i = 0; i < shorts.size(); ++i) shorts[i] = static_cast<uint16_t>(i * 7);
    GFFWriter::StructHandle h = w.GetTopLevelStruct();
    h.SetReference(h.FindField(1), w.CreateList<float>(static_cast<uint32_t>(floats.size()), floats.data()));
    h.SetReference(h.FindField(2), w.CreateList<uint16_t>(static_cast<uint32_t>(shorts.size()), shorts.data()));
    const std::string pc = Generate(w, GFF::kPlatformPC);
    const std::string x360 = Generate(w, GFF::kPlatformX360);
    ASSERT_GT(pc.size(), 8u << 20);
    ASSERT_TRUE(TestSupport::WriteFile(dir / "big.gff", pc));
    ProcessResult r = RunAssetProc({"-platform", "x360", "-outdir", "x", "byteswapgff", "big.gff"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadFileOr(dir / "x/big.gff") == x360);
    r = RunAssetProc({"-outdir", "pc", "byteswapgff", "x/big.gff"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadFileOr(dir / "pc/big.gff") == pc);
}

namespace {

uint32_t Le32(const std::string& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

void PutLe32(std::string& b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

// File offset of the offset word of the top-level struct's field `label` (little-endian file).
size_t FieldOffsetWord(const std::string& file, uint32_t label)
{
    const uint32_t count = Le32(file, GFF::kHeaderSize + GFF::kStructDefFieldCount);
    const uint32_t first = Le32(file, GFF::kHeaderSize + GFF::kStructDefFieldOffset);
    for (uint32_t f = 0; f < count; ++f) {
        const size_t at = first + f * GFF::kFieldDefSize;
        if (Le32(file, at + GFF::kFieldDefLabel) == label) return at + GFF::kFieldDefOffset;
    }
    return std::string::npos;
}

} // namespace

// A file whose structure the conversion could not undo is refused, whichever way it goes:
// before, a word that was both a list count and a value, or two overlapping fields, were
// converted with success into a file with other values.
TEST(ByteSwapProcessor, StructuresThatCannotConvertExactlyAreRefused)
{
    GFFWriter w(FourCC("TEST"), FourCC("V1.0"));
    GFF::StructDefinition top;
    top.AddField(1, FT::UINT32);
    top.AddField(2, FT::UINT16);
    top.AddField(3, GFF::ListOf(FT::FLOAT32));
    top.AddField(4, FT::UINT32);
    w.SetTopLevelStruct(top);
    GFFWriter::StructHandle h = w.GetTopLevelStruct();
    h.Set(h.FindField(1), uint32_t{0x11223344});
    h.Set(h.FindField(2), uint16_t{0x5566});
    h.Set(h.FindField(4), uint32_t{0x778899AA});
    const float values[2] = {1.0f, 2.0f};
    h.SetReference(h.FindField(3), w.CreateList<float>(2, values));
    const std::string pc = Generate(w, GFF::kPlatformPC);
    const uint32_t data = Le32(pc, GFF::kHeaderDataOffset);
    const size_t field1 = FieldOffsetWord(pc, 1), field2 = FieldOffsetWord(pc, 2), field3 = FieldOffsetWord(pc, 3),
                 field4 = FieldOffsetWord(pc, 4);
    ASSERT_NE(field4, std::string::npos);
    const uint32_t list = Le32(pc, data + Le32(pc, field3)); // data-block offset of the list's count

    struct Case {
        const char* name;
        size_t patchAt;
        uint32_t value;
        const char* fault;
    };
    const Case cases[] = {
        {"a UINT16 inside a UINT32", field2, Le32(pc, field1) + 2, "fields overlap"},
        {"a UINT32 at an odd offset", field1, 1, "value misaligned for its type"},
        {"a value that is the list's count", field4, list, "fields overlap"},
        {"a UINT16 over half of a list element", field2, list + 8, "fields overlap"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string bad = pc;
        PutLe32(bad, c.patchAt, c.value);
        ASSERT_TRUE(TestSupport::WriteFile(dir / "in.gff", bad));
        const ProcessResult r =
            RunAssetProc({"-platform", "x360", "-outdir", "out", "byteswapgff", "in.gff"}, dir.Path(), {"ASSETPROC_LOG=stderr"});
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_NE(r.err.find(std::string("Damaged GFF file, not converted: ") + c.fault), std::string::npos)
            << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find("Failed to process file [in.gff]"), std::string::npos) << c.name;
        EXPECT_FALSE(TestSupport::FileExists(dir / "out/in.gff")) << c.name;
    }
    // A UINT32 that is a FLOAT32 list element (a word of the same size, reversed once) is sound,
    // like the file as written: both convert both ways exactly.
    std::string shared = pc;
    PutLe32(shared, field4, list + 8);
    ASSERT_TRUE(TestSupport::WriteFile(dir / "shared.gff", shared));
    ASSERT_EQ(RunAssetProc({"-platform", "x360", "-outdir", "out", "byteswapgff", "shared.gff"}, dir.Path()).exitCode, 0);
    ASSERT_EQ(RunAssetProc({"-outdir", "back", "byteswapgff", "out/shared.gff"}, dir.Path()).exitCode, 0);
    EXPECT_EQ(ReadFileOr(dir / "back/shared.gff"), shared);
    ASSERT_TRUE(TestSupport::WriteFile(dir / "in.gff", pc));
    ASSERT_EQ(RunAssetProc({"-platform", "x360", "-outdir", "out", "byteswapgff", "in.gff"}, dir.Path()).exitCode, 0);
    ASSERT_EQ(RunAssetProc({"-outdir", "back", "byteswapgff", "out/in.gff"}, dir.Path()).exitCode, 0);
    EXPECT_EQ(ReadFileOr(dir / "back/in.gff"), pc);
}

// A mesh whose vertex elements overlap would have bytes reversed twice: refused both ways.
// A mesh larger than the parts a PC mesh is written in (1 MiB), whose 13-byte vertices put a
// FLOAT3 at offset 1: units cross every part boundary at every alignment. The console file must be
// the writer's own console file of the same mesh with its buffers reversed here by hand, and the
// way back the PC file.
TEST(ByteSwapProcessor, LargeMeshAcrossPartsMatchesBuffersReversedByHand)
{
    constexpr uint32_t kVertices = 200000, kStride = 13, kIndexBytes = 1200001; // an odd index byte stays
    GFFTest::MeshLike pc, big;
    pc.indexType = big.indexType = 0;
    pc.vertices.resize(static_cast<size_t>(kVertices) * kStride);
    for (size_t i = 0; i < pc.vertices.size(); ++i) pc.vertices[i] = static_cast<uint8_t>(i * 7 + i / 251);
    big.vertices = pc.vertices;
    for (size_t v = 0; v < kVertices; ++v)
        for (size_t u = 0; u < 3; ++u) {
            uint8_t* unit = big.vertices.data() + v * kStride + 1 + 4 * u;
            std::swap(unit[0], unit[3]);
            std::swap(unit[1], unit[2]);
        }
    pc.indices = GFFTest::Bytes(kIndexBytes);
    for (size_t i = 0; i < kIndexBytes; ++i) (*pc.indices)[i] = static_cast<uint8_t>(i * 13 + i / 509);
    big.indices = pc.indices;
    for (size_t i = 0; i + 1 < kIndexBytes; i += 2) std::swap((*big.indices)[i], (*big.indices)[i + 1]);
    pc.groups = big.groups = {GFFTest::MeshLikeGroup{kStride, kVertices, 0, {{0, 1, 2}}}}; // FLOAT3 at 1
    Utilities::Create();
    const GFFTest::Bytes pcFile = GFFTest::MeshLikeFile(pc, GFF::kPlatformPC);
    const GFFTest::Bytes bigFile = GFFTest::MeshLikeFile(big, GFF::kPlatformX360);
    ASSERT_GT(pcFile.size(), 3u << 20);

    TempDir dir;
    ASSERT_TRUE(TestSupport::WriteFile(dir / "large.msh", std::string(pcFile.begin(), pcFile.end())));
    ProcessResult r = RunAssetProc({"-platform", "x360", "-outdir", "x360", "byteswapgff", "large.msh"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string converted = ReadFileOr(dir / "x360/large.msh", "");
    EXPECT_TRUE(converted == std::string(bigFile.begin(), bigFile.end()));
    r = RunAssetProc({"-platform", "pc", "-outdir", "pc", "byteswapgff", "x360/large.msh"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadFileOr(dir / "pc/large.msh", "") == std::string(pcFile.begin(), pcFile.end()));
}

#ifndef _WIN32 // the file-size limit through prlimit
TEST(ByteSwapProcessor, LargeMeshWhoseWriteFailsReportsItOnceAndWritesNothing)
{
    // A 6 MB mesh is written a part at a time on a second thread; the file-size limit makes a
    // write fail part way (at 1.5 MB, or in the last part). The write's failure is reported once,
    // the old output stays, no temporary file is left.
    GFFTest::MeshLike m;
    m.indexType = 0;
    m.vertices.resize(6u << 20);
    for (size_t i = 0; i < m.vertices.size(); ++i) m.vertices[i] = static_cast<uint8_t>(i * 11 + i / 257);
    m.indices = GFFTest::Hex("01 02 03 04 05 06");
    m.groups = {GFFTest::MeshLikeGroup{16, static_cast<uint32_t>(m.vertices.size() / 16), 0, {{0, 0, 2}}}};
    Utilities::Create();
    const GFFTest::Bytes file = GFFTest::MeshLikeFile(m, GFF::kPlatformPC);
    ASSERT_GT(file.size(), 6u << 20);
    TempDir dir;
    ASSERT_TRUE(TestSupport::WriteFile(dir / "big.msh", std::string(file.begin(), file.end())));
    ASSERT_TRUE(TestSupport::MakeDirs(dir / "out"));
    for (const uint64_t limit : {uint64_t{1536} << 10, static_cast<uint64_t>(file.size()) - 100}) {
        SCOPED_TRACE(limit);
        ASSERT_TRUE(TestSupport::WriteFile(dir / "out/big.msh", "old"));
        const ProcessResult r = TestSupport::RunProgram(
            {"/usr/bin/prlimit", "--fsize=" + std::to_string(limit), TestSupport::AssetProcPath(), "-platform", "x360",
             "-outdir", "out", "byteswapgff", "big.msh"},
            dir.Path(), {"ASSETPROC_LOG=stderr"});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const std::string line = "ProcessorGFFByteSwap(118): WARNING: Failed to write out GFF file [out/big.msh]\n";
        const size_t first = r.err.find(line);
        EXPECT_NE(first, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(line, first + 1), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Failed to read"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileOr(dir / "out/big.msh"), "old");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "out")) names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"big.msh"});
    }
}
#endif

TEST(ByteSwapProcessor, MeshElementsThatOverlapAreRefused)
{
    std::string pc = MeshFile(GFF::kPlatformPC);
    // The COLOR element's offset (12) moved to 8, over the position's third float; the element
    // type COLOR becomes FLOAT1 so that it is swapped.
    const std::string colorDecl("\x00\x00\x00\x00\x0C\x00\x00\x00\x04\x00\x00\x00", 12);
    const size_t at = pc.find(colorDecl);
    ASSERT_NE(at, std::string::npos);
    pc.replace(at, 12, std::string("\x00\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00", 12));
    TempDir dir;
    ASSERT_TRUE(TestSupport::WriteFile(dir / "m.msh", pc));
    const ProcessResult r =
        RunAssetProc({"-platform", "ps3", "-outdir", "out", "byteswapgff", "m.msh"}, dir.Path(), {"ASSETPROC_LOG=stderr"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Vertex elements of mesh group 0 overlap"), std::string::npos) << r.err;
    EXPECT_FALSE(TestSupport::FileExists(dir / "out/m.msh"));
}

namespace {

// The vertex and index buffers of a mesh, element type by element type: one group per row, one
// 16-byte vertex each, whose PC bytes are 00 01 .. 0F and whose big-endian bytes are written out
// here by hand (a declaration of one element of the row's type at the row's offset).
struct ElementRow {
    const char* name;
    uint32_t type;
    int32_t offset;
    const char* big;
};
const ElementRow kElementRows[] = {
    {"FLOAT1", 0, 0, "03020100 04050607 08090A0B 0C0D0E0F"},
    {"FLOAT2", 1, 0, "03020100 07060504 08090A0B 0C0D0E0F"},
    {"FLOAT3", 2, 0, "03020100 07060504 0B0A0908 0C0D0E0F"},
    {"FLOAT4", 3, 0, "03020100 07060504 0B0A0908 0F0E0D0C"},
    {"COLOR", 4, 0, "00010203 04050607 08090A0B 0C0D0E0F"},
    {"UBYTE4", 5, 0, "00010203 04050607 08090A0B 0C0D0E0F"},
    {"SHORT2", 6, 0, "0100 0302 04050607 08090A0B 0C0D0E0F"},
    {"SHORT4", 7, 0, "0100 0302 0504 0706 08090A0B 0C0D0E0F"},
    {"UBYTE4N", 8, 0, "00010203 04050607 08090A0B 0C0D0E0F"},
    {"SHORT2N", 9, 0, "0100 0302 04050607 08090A0B 0C0D0E0F"},
    {"SHORT4N", 10, 0, "0100 0302 0504 0706 08090A0B 0C0D0E0F"},
    {"USHORT2N", 11, 0, "0100 0302 04050607 08090A0B 0C0D0E0F"},
    {"USHORT4N", 12, 0, "0100 0302 0504 0706 08090A0B 0C0D0E0F"},
    {"UDEC3", 13, 0, "00010203 04050607 08090A0B 0C0D0E0F"},
    {"DEC3N", 14, 0, "00010203 04050607 08090A0B 0C0D0E0F"},
    {"FLOAT16_2", 15, 0, "0100 0302 04050607 08090A0B 0C0D0E0F"},
    {"FLOAT16_4", 16, 0, "0100 0302 0504 0706 08090A0B 0C0D0E0F"},
    {"unknown code 17", 17, 0, "00010203 04050607 08090A0B 0C0D0E0F"},
    {"FLOAT3 at 4", 2, 4, "00010203 07060504 0B0A0908 0F0E0D0C"},
    {"FLOAT16_2 at 12", 15, 12, "00010203 04050607 08090A0B 0D0C 0F0E"},
};
// The index buffer 01 .. 08 by index type (8032): 16-bit, 32-bit, another code (left alone).
struct IndexRow {
    uint32_t type;
    const char* big;
};
const IndexRow kIndexRows[] = {{0, "0201 0403 0605 0807"}, {1, "04030201 08070605"}, {2, "01020304 05060708"}};

// The table's mesh with the buffers of the PC file (`big` false) or the hand-written ones.
std::string ElementTableMesh(uint32_t platform, const IndexRow& index, bool big)
{
    GFFTest::MeshLike m;
    m.indexType = index.type;
    m.indices = GFFTest::Hex(big ? index.big : "01020304 05060708");
    for (uint32_t g = 0; g < std::size(kElementRows); ++g) {
        const ElementRow& row = kElementRows[g];
        const GFFTest::Bytes vertex = GFFTest::Hex(big ? row.big : "00010203 04050607 08090A0B 0C0D0E0F");
        EXPECT_EQ(vertex.size(), 16u) << row.name;
        m.vertices.insert(m.vertices.end(), vertex.begin(), vertex.end());
        m.groups.push_back(GFFTest::MeshLikeGroup{16, 1, 16 * g, {{0, row.offset, row.type}}});
    }
    Utilities::Create();
    const GFFTest::Bytes file = GFFTest::MeshLikeFile(m, platform);
    return std::string(file.begin(), file.end());
}

} // namespace

// PC to console gives the hand-written buffers, and the console file with the hand-written
// buffers gives the PC file: each direction against the table, not against the other.
TEST(ByteSwapProcessor, MeshBuffersOfEveryElementAndIndexTypeBothWays)
{
    TempDir dir;
    ASSERT_TRUE(TestSupport::MakeDirs(dir / "pc"));
    ASSERT_TRUE(TestSupport::MakeDirs(dir / "x360"));
    for (const IndexRow& index : kIndexRows) {
        const std::string name = "/index" + std::to_string(index.type) + ".msh";
        ASSERT_TRUE(TestSupport::WriteFile(dir / ("pc" + name), ElementTableMesh(GFF::kPlatformPC, index, false)));
        ASSERT_TRUE(TestSupport::WriteFile(dir / ("x360" + name), ElementTableMesh(GFF::kPlatformX360, index, true)));
    }
    ProcessResult r = RunAssetProc({"-platform", "x360", "-outdir", "toBig", "byteswapgff", "-indir", "pc"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = RunAssetProc({"-platform", "pc", "-outdir", "toPc", "byteswapgff", "-indir", "x360"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const IndexRow& index : kIndexRows) {
        SCOPED_TRACE(index.type);
        const std::string name = "/index" + std::to_string(index.type) + ".msh";
        EXPECT_EQ(ReadFileOr(dir / ("toBig" + name)), ElementTableMesh(GFF::kPlatformX360, index, true));
        EXPECT_EQ(ReadFileOr(dir / ("toPc" + name)), ElementTableMesh(GFF::kPlatformPC, index, false));
    }
}

// The byte order comes from the platform code: a code other than the three is refused (the design
// took any such code for big-endian and rewrote it). A conversion that keeps the byte order checks
// the file as a swap does: a damaged file is refused, not given a new code.
TEST(ByteSwapProcessor, UnknownPlatformCodesAndDamagedSameOrderFilesAreRefused)
{
    TempDir dir;
    GFFWriter w(FourCC("TEST"), FourCC("V1.0"));
    GFFTest::RoundTripFiles()[2].build(w);
    const std::string pc = Generate(w, GFF::kPlatformPC);
    const std::string x360 = Generate(w, GFF::kPlatformX360);
    std::string damagedBig = x360;
    const uint32_t big = 0x7FFFFFFF; // struct count, in either byte order beyond the file
    std::memcpy(damagedBig.data() + 20, &big, 4);
    std::string damagedPc = pc;
    std::memcpy(damagedPc.data() + 20, &big, 4);

    struct Case {
        const char* name;
        std::string bytes;
        const char* platform;
        const char* message;
    };
    const Case cases[] = {
        {"xbox.gff", WithPlatform(pc, "XBOX"), "x360", "Unknown platform code [XBOX]"},
        {"lower.gff", WithPlatform(x360, "pc  "), "pc", "Unknown platform code [pc  ]"},
        {"zero.gff", WithPlatform(x360, std::string(4, '\0').c_str()), "ps3", "Unknown platform code [????]"},
        {"ps4.gff", WithPlatform(x360, "PS4 "), "x360", "Unknown platform code [PS4 ]"},
        {"big.gff", damagedBig, "ps3", "Damaged GFF file, nothing written [big.gff]"},
        {"little.gff", damagedPc, "pc", "Damaged GFF file, nothing written [little.gff]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TestSupport::WriteFile(dir / c.name, c.bytes));
        const ProcessResult r = RunAssetProc({"-platform", c.platform, "-outdir", "out", "byteswapgff", c.name}, dir.Path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(std::string(c.name) + ": error: " + c.message), std::string::npos) << r.err;
        EXPECT_FALSE(TestSupport::FileExists(dir / ("out/" + std::string(c.name))));
    }
}

// Reading console files is what the byte swap is for: converting the examples to a console
// order and back warns of nothing (it used to say "An Xbox 360 format GFF is being read on a PC.
// This game will crash." for every file), with the log switched on as well.
TEST(ByteSwapProcessor, ConsoleFilesAreNoFalseAlarm)
{
    TempDir dir;
    const std::string examples = TestSupport::SourcePath("examples");
    ProcessResult r = RunAssetProc({"-outdir", "pc", "-quiet", "mmdtogff", "-indir", examples}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* platform : {"x360", "ps3"}) {
        SCOPED_TRACE(platform);
        r = RunAssetProc({"-outdir", platform, "-platform", platform, "byteswapgff", "-indir", "pc"}, dir.Path(),
                         {"ASSETPROC_LOG=stderr"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("being read on a PC"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(": warning: "), std::string::npos) << r.err;
        r = RunAssetProc({"-outdir", std::string(platform) + "-back", "-platform", "pc", "byteswapgff", "-indir", platform},
                         dir.Path(), {"ASSETPROC_LOG=stderr"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("being read on a PC"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(": warning: "), std::string::npos) << r.err;
    }
}
