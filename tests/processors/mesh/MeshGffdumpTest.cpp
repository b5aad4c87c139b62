// The mesh conversion read back with the built gffdump: the sample's "MESH" file as the shared
// reader sees it, and its "PS3 " twin holding the same values with the same buffer bytes.
#include "MeshTestSupport.h"

#include "GffDumpJson.h"

#include <string>
#include <vector>

#ifdef GFFDUMP_BINARY

using TestSupport::DataPart;
using TestSupport::DumpBytes;
using TestSupport::Values;

using namespace MeshTest;

namespace {

std::string Sample()
{
    std::string xml;
    EXPECT_TRUE(TestSupport::ReadFile(TestSupport::SourcePath("examples/two_groups.msh.xml"), xml));
    return xml;
}

} // namespace

TEST(MeshGffdump, SampleAsTheReaderSeesIt)
{
    const Conversion pc = Convert("two_groups.msh.xml", Sample(), "two_groups.msh", "pc");
    ASSERT_EQ(pc.run.exitCode, 0) << pc.run.err;
    const std::string json = DumpBytes(pc.output);
    EXPECT_NE(json.find("\"fileType\": \"MESH\", \"fileVersion\": \"V0.1\", \"structCount\": 5"), std::string::npos);
    EXPECT_EQ(Values(json, "2"), (std::vector<std::string>{"\"two_groups\"", "\"quad\"", "\"instanced_triangle\""}));
    EXPECT_EQ(Values(json, "8032"), std::vector<std::string>{"0"});
    EXPECT_EQ(Values(json, "8033"), std::vector<std::string>{"0"});
    // Declarations: quad (position, normal, texcoord, colour, end), triangle (position,
    // half-float texcoord, the instanced stream in stream 1, end).
    EXPECT_EQ(Values(json, "8026"), (std::vector<std::string>{"0", "0", "0", "0", "-1", "0", "0", "1", "-1"}));
    EXPECT_EQ(Values(json, "8027"), (std::vector<std::string>{"0", "16", "28", "36", "0", "0", "16", "0", "0"}));
    EXPECT_EQ(Values(json, "8030"), (std::vector<std::string>{"0", "0", "0", "0", "0", "0", "0", "1", "0"}));
    EXPECT_EQ(Values(json, "8000"), (std::vector<std::string>{"40", "20"}));
    EXPECT_EQ(Values(json, "8006"), (std::vector<std::string>{"0", "176"})); // 160 bytes + 16 of padding
    EXPECT_EQ(Values(json, "8009"), (std::vector<std::string>{"0", "6"}));
    EXPECT_EQ(Values(json, "8019")[0], "[0, 0, 0, 1.4142135]"); // sqrt(2) as a float, shortest form
    // Indices 0 1 2 0 2 3 | 0 1 2, each group padded to whole sixteens.
    EXPECT_EQ(Values(json, "8023"), std::vector<std::string>{"\"0000010002000000020003000000010002000000000000000000000000000000\""});
    // The instanced stream: two FLOAT4 offsets, 32 bytes, instanced, frequency 1.
    EXPECT_EQ(Values(json, "8024"),
              std::vector<std::string>{"\"0000000000000000000000000000803f00000040000000000000a0400000803f\""});
    EXPECT_EQ(Values(json, "8016"), std::vector<std::string>{"1"});
}

TEST(MeshGffdump, Ps3FileHoldsTheSameValuesAndBufferBytes)
{
    const Conversion pc = Convert("two_groups.msh.xml", Sample(), "two_groups.msh", "pc");
    const Conversion ps3 = Convert("two_groups.msh.xml", Sample(), "two_groups.msh", "ps3");
    ASSERT_EQ(ps3.run.exitCode, 0) << ps3.run.err;
    const std::string a = DumpBytes(pc.output), b = DumpBytes(ps3.output);
    EXPECT_NE(b.find("\"byteOrder\": \"big-endian\""), std::string::npos);
    EXPECT_NE(b.find("\"platform\": \"PS3 \""), std::string::npos);
    EXPECT_FALSE(DataPart(a).empty());
    // Typed fields decode to the same values; the byte lists (vertex, index and stream
    // buffers) are the same little-endian bytes in both files.
    EXPECT_EQ(DataPart(a), DataPart(b));
    const std::string vertices = Values(b, "8022").at(0);
    EXPECT_EQ(vertices.substr(0, 17), "\"000080bf00000000"); // -1.0f, 0.0f as a little-endian machine stores them
}

// --names: each field keyed by its label and name, each declaration element in words, in the
// order of the sample's streams (quad: position, normal, texture coordinates, colour, end;
// triangle: position, half-float texture coordinates, the instanced stream, end).
TEST(MeshGffdump, NamesAndDeclarationsInWords)
{
    const Conversion x360 = Convert("two_groups.msh.xml", Sample(), "two_groups.msh", "x360");
    ASSERT_EQ(x360.run.exitCode, 0) << x360.run.err;
    TestSupport::TempDir dir;
    ASSERT_TRUE(TestSupport::WriteFile(dir / "m.msh", x360.output));
    const TestSupport::ProcessResult r = TestSupport::RunProgram({GFFDUMP_BINARY, "--names", dir / "m.msh"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> elements;
    for (std::string::size_type at = r.out.find("\"element\": \""); at != std::string::npos;
         at = r.out.find("\"element\": \"", at + 1)) {
        const std::string::size_type start = at + 12;
        elements.push_back(r.out.substr(start, r.out.find('"', start) - start));
    }
    EXPECT_EQ(elements, (std::vector<std::string>{"POSITION FLOAT4", "NORMAL FLOAT3", "TEXCOORD FLOAT2", "COLOR COLOR", "end",
                                                  "POSITION FLOAT4", "TEXCOORD FLOAT16_2", "TEXCOORD1 FLOAT4 (stream 1)",
                                                  "end"}));
    for (const char* key : {"\"2 Name\": {\"type\": \"String\", \"value\": \"quad\"}", "\"8019 BoundsCentreRadius\": ",
                            "\"8028 Type\": {\"type\": \"UINT32\", \"value\": 15}", "\"8032 IndexType\": ",
                            "{\"label\": 8022, \"name\": \"VertexBuffer\", \"type\": \"list of UINT8\""})
        EXPECT_NE(r.out.find(key), std::string::npos) << key;
    // Without the option the keys stay bare labels.
    EXPECT_EQ(DumpBytes(x360.output).find("\"2 Name\""), std::string::npos);
}

#endif
