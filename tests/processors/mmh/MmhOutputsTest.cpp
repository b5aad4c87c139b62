// The two outputs of a model hierarchy as files: the console byte orders, landing together,
// UTF-16 input, documents that do not parse and inputs cut short.
#include "MmhTestSupport.h"

#include "processors/mmh/ProcessorMmh.h"

#include "gff/GFFFormat.h"

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace MmhTest;
using TestSupport::TempDir;

namespace {

// These are the samples shared by the byte-order, UTF-16 and cut-length tests.
const char* const kSamples[] = {"lamp_post.mmh.xml", "sparks.mmh.xml", "crate.mmh.xml"};

} // namespace

TEST(MmhOutputs, ConsoleFilesAreThePcFilesByteSwapped)
{
    for (const char* sample : kSamples) {
        SCOPED_TRACE(sample);
        const std::string xml = Sample(sample);
        // The PC conversion is the reference that each console conversion is checked against.
        const Conversion pc = Convert(xml, "pc");
        ASSERT_EQ(pc.run.exitCode, 0) << pc.run.err;
        for (const char* platform : {"x360", "ps3"}) {
            SCOPED_TRACE(platform);
            const Conversion console = Convert(xml, platform);
            ASSERT_EQ(console.run.exitCode, 0) << console.run.err;
            // The program's own byte swap of the PC files.
            TempDir dir;
            ASSERT_TRUE(TestSupport::WriteFile(dir / "t.mmh", pc.mmh));
            ASSERT_TRUE(TestSupport::WriteFile(dir / "t.phy", pc.phy));
            for (const char* file : {"t.mmh", "t.phy"}) {
                // The built program's byteswapgff command, given the console platform, writes
                // swapped copies of the PC files into "swapped/".
                const TestSupport::ProcessResult r = TestSupport::RunAssetProc(
                    {"-outdir", dir / "swapped/", "-platform", platform, "byteswapgff", dir / file});
                ASSERT_EQ(r.exitCode, 0) << r.err;
            }
            // The swapped PC outputs must match, byte for byte, what the console conversion writes
            // directly.
            EXPECT_EQ(TestSupport::ReadFileOr(dir / "swapped/t.mmh"), console.mmh);
            EXPECT_EQ(TestSupport::ReadFileOr(dir / "swapped/t.phy"), console.phy);
            // The two dumps must agree once DataPart is applied to each of them.
            EXPECT_EQ(TestSupport::DataPart(console.mmhJson), TestSupport::DataPart(pc.mmhJson));
        }
    }
}

TEST(MmhOutputs, BothFilesLandTogetherOrNeither)
{
    const std::string xml = Sample("crate.mmh.xml");
    struct Blocked {
        const char* what;
        // A folder made at an output path keeps that one file from being written.
        const char* directory; // an output path taken by a folder: that file cannot be written
        const char* log;
        const char* saveLog;
    };
    const Blocked cases[] = {
        {"PHY cannot be written", "crate.phy", "ProcessorMmh(596): WARNING: Failed to output PHY GFF",
         "ProcessorMmh(663): ERROR: Failed to save the PHY MMH to a file."},
        {"MMH cannot be written", "crate.mmh", "ProcessorMmh(586): WARNING: Failed to output MMH GFF",
         "ProcessorMmh(627): ERROR: Failed to save the GFF MMH to a file."},
    };
    for (const Blocked& b : cases) {
        SCOPED_TRACE(b.what);
        TempDir dir;
        ASSERT_TRUE(TestSupport::WriteFile(dir / "crate.mmh.xml", xml));
        ASSERT_TRUE(TestSupport::MakeDirs(dir / "out"));
        // The output that is not blocked is pre-filled, so the test can see whether a failed run
        // replaced it.
        const std::string other = std::string(b.directory) == "crate.phy" ? "crate.mmh" : "crate.phy";
        ASSERT_TRUE(TestSupport::WriteFile(dir / ("out/" + other), "older output"));
        ASSERT_TRUE(TestSupport::MakeDirs(dir / ("out/" + std::string(b.directory))));
        const TestSupport::ProcessResult r =
            TestSupport::RunAssetProc({"-outdir", dir / "out/", dir / "crate.mmh.xml"}, "", {"ASSETPROC_LOG=stderr"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(b.log), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(b.saveLog), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("ProcessorMmh(899): WARNING: Failed to open file ["), std::string::npos) << r.err;
        // The output that could have been written still holds its old text, so the files land
        // together or not at all.
        EXPECT_EQ(TestSupport::ReadFileOr(dir / ("out/" + other)), "older output");
        // No temporary file is left beside them.
        EXPECT_EQ(TestSupport::ListFolder(dir / "out").size(), 2u);
    }
}

TEST(MmhOutputs, DocumentThatDoesNotParseWritesNothing)
{
    TempDir dir;
    // The document stops inside an open Translation element, so it cannot parse.
    ASSERT_TRUE(TestSupport::WriteFile(dir / "bad.mmh.xml", "<ModelHierarchy Name=\"m\"><Translation>"));
    ASSERT_TRUE(TestSupport::MakeDirs(dir / "out"));
    ASSERT_TRUE(TestSupport::WriteFile(dir / "out/bad.mmh", "old mmh"));
    ASSERT_TRUE(TestSupport::WriteFile(dir / "out/bad.phy", "old phy"));
    const TestSupport::ProcessResult r =
        TestSupport::RunAssetProc({"-outdir", dir / "out/", dir / "bad.mmh.xml"}, "", {"ASSETPROC_LOG=stderr"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("ProcessorMmh(558): ERROR: Couldn't load file ["), std::string::npos) << r.err;
    // A failed load leaves both earlier outputs as they were.
    EXPECT_EQ(TestSupport::ReadFileOr(dir / "out/bad.mmh"), "old mmh");
    EXPECT_EQ(TestSupport::ReadFileOr(dir / "out/bad.phy"), "old phy");
    EXPECT_EQ(TestSupport::ListFolder(dir / "out").size(), 2u);
}

TEST(MmhOutputs, InputThatCannotBeRead)
{
    TempDir dir;
    // A folder named like an input cannot be loaded as a file.
    ASSERT_TRUE(TestSupport::MakeDirs(dir / "folder.mmh.xml"));
    const TestSupport::ProcessResult r =
        TestSupport::RunAssetProc({"-outdir", dir / "out/", dir / "folder.mmh.xml"}, "", {"ASSETPROC_LOG=stderr"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("ProcessorMmh(558): ERROR: Couldn't load file ["), std::string::npos) << r.err;
    // A failed load writes no output.
    EXPECT_FALSE(TestSupport::FileExists(dir / "out/folder.mmh"));
}

TEST(MmhOutputs, Utf16InputGivesTheSameBytes)
{
    for (const char* sample : kSamples) {
        SCOPED_TRACE(sample);
        const std::string utf8 = Sample(sample);
        // The sample is ASCII apart from its declaration: widen it, and name the encoding.
        std::string text = utf8;
        const std::string declared = "encoding=\"utf-8\"";
        const size_t at = text.find(declared);
        // The declared encoding is renamed only if the sample has the UTF-8 declaration. Otherwise
        // the text is widened as it is.
        if (at != std::string::npos) text.replace(at, declared.size(), "encoding=\"utf-16\"");
        // FF FE is the little-endian UTF-16 byte order mark. Each ASCII byte then gets a zero high
        // byte, so "<" becomes "<\0".
        std::string utf16 = "\xFF\xFE";
        for (char ch : text) {
            utf16 += ch;
            utf16 += '\0';
        }
        const Conversion a = Convert(utf8);
        const Conversion b = Convert(utf16);
        ASSERT_EQ(b.run.exitCode, 0) << b.run.err;
        // The same document in either encoding must give identical output files.
        EXPECT_EQ(a.mmh, b.mmh);
        EXPECT_EQ(a.phy, b.phy);
    }
}

// Every cut of every sample converts or is refused, in memory (both files generated).
TEST(MmhOutputs, SamplesCutAtEveryLength)
{
    for (const char* sample : kSamples) {
        SCOPED_TRACE(sample);
        const std::string xml = Sample(sample);
        uint32_t converted = 0;
        // n runs from 0 to the full size inclusive, so the full document is one of the cuts.
        for (size_t n = 0; n <= xml.size(); ++n)
            if (Kordane::Mmh::ConvertInMemory(xml.data(), static_cast<uint32_t>(n), GFF::kPlatformPC)) ++converted;
        // At least the uncut document must convert.
        EXPECT_GE(converted, 1u);
        // The full document must also convert for the X360 platform.
        EXPECT_TRUE(Kordane::Mmh::ConvertInMemory(xml.data(), static_cast<uint32_t>(xml.size()), GFF::kPlatformX360));
    }
}

TEST(MmhOutputs, DeeplyNestedDocument)
{
    // The nesting is 200000 MeshHierarchy levels around a single collision object.
    const int depth = 200000;
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<MeshHierarchy>";
    xml += "<CollisionObject/>";
    for (int i = 0; i < depth; ++i) xml += "</MeshHierarchy>";
    // The document must convert despite its depth.
    EXPECT_TRUE(Kordane::Mmh::ConvertInMemory(xml.data(), static_cast<uint32_t>(xml.size()), GFF::kPlatformPC));
}

// Stream text on one long line reaches the tokenizer's handler in pieces cut anywhere, even inside
// a number: the files are those of the same numbers written a triple per line.
TEST(MmhOutputs, LongStreamLinesGiveTheSameFilesAsShortOnes)
{
    auto model = [](const std::string& separator) {
        std::string vertices, indices;
        for (int i = 0; i < 400; ++i) {
            // Each vertex has three numbers; i = 10, for example, gives "10.125 3.375 -10.0625".
            // The separator follows each vertex.
            vertices += std::to_string(i) + ".125 " + std::to_string(i % 7) + ".375 -" + std::to_string(i % 11) +
                        ".0625" + separator;
            // Triangles stop at i = 397, so 398 triples give the 1194 indices that IndexCount
            // declares.
            if (i + 2 < 400) indices += std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + separator;
        }
        return Model("<NodeEmitter Name=\"e\"><SpawnVolume SpawnWithinVolume=\"1\">"
                     "<Data Semantic=\"POSITION\" Type=\"FLOAT3\" ElementCount=\"400\">" + vertices + "</Data>"
                     "<Data Semantic=\"Indices\" IndexType=\"Index16\" IndexCount=\"1194\" PrimitiveType=\"TRIANGLES\">" +
                     indices + "</Data></SpawnVolume></NodeEmitter>"
                     "<MeshHierarchy Name=\"b\"><CollisionObject><Shape Name=\"s\" Type=\"Mesh\">"
                     "<VertexData>" + vertices + "</VertexData><IndexData>" + indices + "</IndexData>"
                     "</Shape></CollisionObject></MeshHierarchy>");
    };
    // The separator is a space, so each stream is one long line.
    const Conversion oneLine = Convert(model(" "));
    const Conversion lines = Convert(model("\n"));
    ASSERT_EQ(lines.run.exitCode, 0) << lines.run.err;
    ASSERT_EQ(oneLine.run.exitCode, 0) << oneLine.run.err;
    // A mismatch reports only "false" here, without printing both large binary files.
    EXPECT_TRUE(oneLine.mmh == lines.mmh);
    EXPECT_TRUE(oneLine.phy == lines.phy);
}
