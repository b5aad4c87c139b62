// Input that used to convert with exit 0 and not a word, through the built binary: lists that stop
// at a token that is not a number, non-finite physics attributes, references that name nothing,
// a cloth whose positions come from another stream; every such warning carries the element's line
// and makes -werror fail the input. And cloths that share one mesh group: one cook, one copy.
#include "MmhTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace MmhTest;
using namespace TestSupport;

namespace {

struct Outcome {
    ProcessResult result;
    std::string diagnostics; // the lines "INPUT:..." of standard error
    bool mmhWritten = false;
};

// Converts `xml` (saved as t.mmh.xml) with the extra arguments; the log stays off, so standard
// error holds the diagnostics and the run's own lines only.
Outcome ConvertQuietly(const std::string& xml, const std::vector<std::string>& extra = {})
{
    TempDir dir;
    EXPECT_TRUE(WriteFile(dir / "t.mmh.xml", xml));
    std::vector<std::string> args = {"-outdir", dir / "out/"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(dir / "t.mmh.xml");
    Outcome r;
    r.result = RunAssetProc(args, "", {"ASSETPROC_LOG="});
    r.diagnostics = DiagnosticLines(r.result.err, dir / "t.mmh.xml");
    // Diagnostics name the input by its path: keep the part after it.
    std::string shortened;
    for (size_t at = 0; at < r.diagnostics.size();) {
        const size_t end = r.diagnostics.find('\n', at);
        const std::string line = r.diagnostics.substr(at, end - at);
        shortened += line.substr((dir / "t.mmh.xml").size()) + "\n";
        at = end == std::string::npos ? r.diagnostics.size() : end + 1;
    }
    r.diagnostics = shortened;
    r.mmhWritten = FileExists(dir / "out/t.mmh");
    return r;
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

const char* const kCubeVertices = "0 0 0  1 0 0  1 1 0  0 1 0  0 0 1  1 0 1  1 1 1  0 1 1";

// A closed cube whose IndexData (line 5) holds `indices`.
std::string Cube(const std::string& indices)
{
    return "<ModelHierarchy Name=\"m\">\n"                                                       // 1
           "<MeshHierarchy Name=\"box\">\n"                                                      // 2
           "<CollisionObject CollisionGroup=\"None\">\n"                                         // 3
           "<Shape Name=\"s\" Type=\"Mesh\" CollisionGroup=\"None\" Position=\"0 0 0 1\" Rotation=\"0 0 0 1\">\n" // 4
           "<VertexData>" + std::string(kCubeVertices) + "</VertexData><IndexData>" + indices + "</IndexData>\n" // 5
           "</Shape></CollisionObject></MeshHierarchy></ModelHierarchy>\n";
}

} // namespace

// A token that ends a list before its text does is named, with the line of its element; the values
// before it stay as the design reads them; -werror fails the input and leaves no output.
TEST(MmhDoubtfulInput, ListThatStopsAtATokenIsReported)
{
    struct Case {
        const char* indices;
        const char* token;
    } cases[] = {
        {"0 2 1  0 3 2  0 1 5 O 5 4  1 2 6", "O"},
        {"0 2 1  0 3 2  nan 1 2", "nan"},
        {"0 2 1  0 3 2  1e39 1 2", "1e39"},
        {"0 2 1  0 3 2  0x10 1 2", "0x10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indices);
        const Outcome plain = ConvertQuietly(Cube(c.indices));
        EXPECT_EQ(plain.result.exitCode, 0) << plain.result.err;
        EXPECT_TRUE(Has(plain.diagnostics, ":5: warning: [IndexData] stops at the token \"" + std::string(c.token) + "\""))
            << plain.diagnostics;
        const Outcome strict = ConvertQuietly(Cube(c.indices), {"-werror"});
        EXPECT_EQ(strict.result.exitCode, 1);
        EXPECT_FALSE(strict.mmhWritten);
    }
    // A list read to its end says nothing.
    const Outcome whole = ConvertQuietly(Cube("0 2 1 0 3 2 4 5 6 4 6 7 0 1 5 0 5 4 1 2 6 1 6 5 2 3 7 2 7 6 3 0 4 3 4 7"));
    EXPECT_EQ(whole.result.exitCode, 0);
    EXPECT_FALSE(Has(whole.diagnostics, "stops at")) << whole.diagnostics;
}

// The same for vertex data, spawn-volume streams and the vector attributes, each at its line.
TEST(MmhDoubtfulInput, OtherListsAndVectorsNameTheirToken)
{
    const std::string xml =
        "<ModelHierarchy Name=\"m\">\n"                                                                  // 1
        "<NodeEmitter Name=\"e\"><SpawnVolume SpawnWithinVolume=\"1\">\n"                               // 2
        "<Data Semantic=\"POSITION\" Type=\"FLOAT3\" ElementCount=\"2\">0 0 0 1 q 1</Data>\n"            // 3
        "</SpawnVolume></NodeEmitter>\n"                                                                 // 4
        "<MeshHierarchy Name=\"box\"><CollisionObject CollisionGroup=\"None\">\n"                        // 5
        "<Shape Name=\"s\" Type=\"Convex\" CollisionGroup=\"None\" Position=\"0 nan 0 1\" Rotation=\"0 0 0 1\">\n" // 6
        "<VertexData>0 0 0 1 0 0 1 1 0 0 1 0 0 0 1 1 0 1 1 1 1 0 1 1 z 1</VertexData>\n"              // 7
        "<IndexData>0 2 1 0 3 2 4 5 6 4 6 7 0 1 5 0 5 4 1 2 6 1 6 5 2 3 7 2 7 6 3 0 4 3 4 7</IndexData>\n"   // 8
        "</Shape></CollisionObject></MeshHierarchy></ModelHierarchy>\n";
    const Outcome r = ConvertQuietly(xml);
    EXPECT_EQ(r.result.exitCode, 0) << r.result.err;
    EXPECT_TRUE(Has(r.diagnostics, ":3: warning: [Data] stops at the token \"q\"")) << r.diagnostics;
    EXPECT_TRUE(Has(r.diagnostics, ":7: warning: [VertexData] stops at the token \"z\"")) << r.diagnostics;
    EXPECT_TRUE(Has(r.diagnostics, ":6: warning: Parse<Vector4f>() stops at the token \"nan\"")) << r.diagnostics;
    EXPECT_FALSE(Has(r.diagnostics, "IndexData")) << r.diagnostics;
    EXPECT_EQ(ConvertQuietly(xml, {"-werror"}).result.exitCode, 1);

    // A cloth's stream is read by the mesh builder, for which a letter separates numbers: it
    // stops nothing there, and nothing is said.
    const Outcome cloth = ConvertQuietly(
        "<ModelHierarchy Name=\"m\">\n<NodeCloth Name=\"c\">\n<MeshGroup Name=\"g\">\n"
        "<Data Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"3\">0 0 0 1 x 1 0 0 1 0 1 0 1</Data>\n"
        "<Data Semantic=\"Indices\" IndexType=\"Index16\" IndexCount=\"3\" PrimitiveType=\"TRIANGLES\">0 1 2</Data>\n"
        "</MeshGroup></NodeCloth></ModelHierarchy>\n");
    EXPECT_EQ(cloth.result.exitCode, 0) << cloth.result.err;
    EXPECT_FALSE(Has(cloth.diagnostics, "stops at")) << cloth.diagnostics;
}

// Attributes that become physics values: not finite, or beyond the 32-bit range, warned about with
// the attribute, its text, the element and its line. +infinity is a breaking force's "never".
TEST(MmhDoubtfulInput, NonFinitePhysicsAttributesAreReported)
{
    struct Case {
        const char* element; // on line 4, inside a collision object
        const char* expected; // "" for no warning
    } cases[] = {
        {R"(<Shape Name="s" Type="Box" DimX="1e39" DimY="1" DimZ="1"/>)", R"([DimX] "1e39" of [Shape] is not a finite number)"},
        {R"(<Shape Name="s" Type="Sphere" Radius="nan"/>)", R"([Radius] "nan" of [Shape] is not a finite number)"},
        {R"(<Shape Name="s" Type="Capsule" Radius="1" Height="-inf"/>)", R"([Height] "-inf" of [Shape] is not a finite number)"},
        {R"(<Joint Type="Fixed" Target="box" MaxForce="-inf"/>)", R"([MaxForce] "-inf" of [Joint] is not a finite number)"},
        {R"(<Joint Type="Fixed" Target="box" MaxTorque="nan"/>)", R"([MaxTorque] "nan" of [Joint] is not a finite number)"},
        {R"(<Joint Type="Distance" Target="box" MinDistance="1e40"/>)", R"([MinDistance] "1e40" of [Joint] is not a finite number)"},
        {R"(<Joint Type="Fixed" Target="box" MaxForce="inf" MaxTorque="1e30"/>)", ""},
        {R"(<Shape Name="s" Type="Box" DimX="3.4e38" DimY="1" DimZ="1"/>)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        const std::string xml = "<ModelHierarchy Name=\"m\">\n<MeshHierarchy Name=\"box\">\n"
                                "<CollisionObject CollisionGroup=\"None\">\n" + std::string(c.element) +
                                "\n</CollisionObject></MeshHierarchy></ModelHierarchy>\n";
        const Outcome r = ConvertQuietly(xml);
        EXPECT_EQ(r.result.exitCode, 0) << r.result.err;
        if (*c.expected) EXPECT_TRUE(Has(r.diagnostics, ":4: warning: " + std::string(c.expected))) << r.diagnostics;
        else EXPECT_FALSE(Has(r.diagnostics, "not a finite number")) << r.diagnostics;
    }
    const Outcome density = ConvertQuietly("<ModelHierarchy Name=\"m\">\n<MeshHierarchy Name=\"box\">\n"
                                "<CollisionObject Density=\"nan\" CollisionGroup=\"None\"/>\n</MeshHierarchy></ModelHierarchy>\n");
    EXPECT_TRUE(Has(density.diagnostics, ":3: warning: [Density] \"nan\" of [CollisionObject] is not a finite number"))
        << density.diagnostics;
    const Outcome cloth = ConvertQuietly("<ModelHierarchy Name=\"m\">\n<NodeCloth Name=\"c\" Thickness=\"-inf\"/>\n</ModelHierarchy>\n");
    EXPECT_TRUE(Has(cloth.diagnostics, ":2: warning: [Thickness] \"-inf\" of [NodeCloth] is not a finite number"))
        << cloth.diagnostics;
}

// Joint targets that are empty or name no body of the model, spawn-volume indices beyond its
// vertices, a cloth group whose first stream is not POSITION.
TEST(MmhDoubtfulInput, UnresolvedReferencesAreReported)
{
    const std::string joints = "<ModelHierarchy Name=\"m\">\n"               // 1
                               "<MeshHierarchy Name=\"frame\">\n"           // 2
                               "<CollisionObject CollisionGroup=\"None\">\n" // 3
                               "<Shape Name=\"post\" Type=\"Sphere\" Radius=\"1\" CollisionGroup=\"None\" Position=\"0 0 0 1\" Rotation=\"0 0 0 1\"/>\n" // 4
                               "<Joint Type=\"Fixed\" Target=\"\"/>\n"         // 5
                               "<Joint Type=\"Fixed\" Target=\"nowhere\"/>\n"  // 6
                               "<Joint Type=\"Fixed\" Target=\"door\"/>\n"     // 7 a mesh hierarchy
                               "<Joint Type=\"Fixed\" Target=\"post\"/>\n"     // 8 a shape
                               "</CollisionObject></MeshHierarchy>\n"
                               "<MeshHierarchy Name=\"door\"/>\n"
                               "</ModelHierarchy>\n";
    const Outcome j = ConvertQuietly(joints);
    EXPECT_EQ(j.result.exitCode, 0) << j.result.err;
    EXPECT_TRUE(Has(j.diagnostics, ":5: warning: Joint [Fixed] has no Target")) << j.diagnostics;
    EXPECT_TRUE(Has(j.diagnostics, ":6: warning: Joint [Fixed] targets [nowhere], which names no mesh hierarchy or shape"))
        << j.diagnostics;
    EXPECT_FALSE(Has(j.diagnostics, ":7:")) << j.diagnostics;
    EXPECT_FALSE(Has(j.diagnostics, ":8:")) << j.diagnostics;

    auto spawn = [](const char* indices) {
        return "<ModelHierarchy Name=\"m\">\n<NodeEmitter Name=\"e\">\n<SpawnVolume SpawnWithinVolume=\"1\">\n"
               "<Data Semantic=\"POSITION\" Type=\"FLOAT3\" ElementCount=\"3\">0 0 0 1 0 0 0 1 0</Data>\n"
               "<Data Semantic=\"Indices\" IndexType=\"Index16\" IndexCount=\"3\" PrimitiveType=\"TRIANGLES\">" +
               std::string(indices) + "</Data>\n</SpawnVolume></NodeEmitter></ModelHierarchy>\n";
    };
    const Outcome beyond = ConvertQuietly(spawn("0 1 3"));
    EXPECT_TRUE(Has(beyond.diagnostics, ":3: warning: Spawn volume index 3 is beyond its 3 vertices")) << beyond.diagnostics;
    EXPECT_FALSE(Has(ConvertQuietly(spawn("0 1 2")).diagnostics, "beyond"));

    auto cloth = [](const char* first, const char* second) {
        return "<ModelHierarchy Name=\"m\">\n<NodeCloth Name=\"c\">\n<MeshGroup Name=\"g\">\n"
               "<Data Semantic=\"" + std::string(first) + "\" Type=\"FLOAT4\" ElementCount=\"3\">0 0 0 1 1 0 0 1 0 1 0 1</Data>\n"
               "<Data Semantic=\"" + std::string(second) + "\" Type=\"FLOAT4\" ElementCount=\"3\">0 0 1 0 0 0 1 0 0 0 1 0</Data>\n"
               "<Data Semantic=\"Indices\" IndexType=\"Index16\" IndexCount=\"3\" PrimitiveType=\"TRIANGLES\">0 1 2</Data>\n"
               "</MeshGroup></NodeCloth></ModelHierarchy>\n";
    };
    const Outcome normalFirst = ConvertQuietly(cloth("NORMAL", "POSITION"));
    EXPECT_TRUE(Has(normalFirst.diagnostics, ":2: warning: The first stream of mesh group [g] is not POSITION"))
        << normalFirst.diagnostics;
    EXPECT_FALSE(Has(ConvertQuietly(cloth("POSITION", "NORMAL")).diagnostics, "not POSITION"));
}

// Each further cloth that uses the same mesh group costs its struct, not another cooked mesh: the
// cooked bytes are written once and every cloth refers to them.
TEST(MmhDoubtfulInput, ClothsShareTheCookOfTheirGroup)
{
    std::string sample = Sample("cloth_banner.mmh.xml");
    const size_t end = sample.rfind("</ModelHierarchy>");
    ASSERT_NE(end, std::string::npos);
    auto withCloths = [&](int n) {
        std::string xml = sample;
        std::string cloths;
        for (int i = 0; i < n; ++i) cloths += "<NodeCloth Name=\"c\"/>\n";
        return xml.insert(end, cloths);
    };
    const MmhTest::Conversion one = MmhTest::Convert(withCloths(0));
    const MmhTest::Conversion many = MmhTest::Convert(withCloths(40));
    ASSERT_EQ(many.run.exitCode, 0) << many.run.err;
    const std::vector<std::string> blocks = Values(many.mmhJson, "6232");
    ASSERT_EQ(blocks.size(), 41u);
    for (const std::string& b : blocks) EXPECT_EQ(b, blocks[0]);
    const size_t cooked = blocks[0].size() / 2; // hex digits, two per byte, in quotes
    ASSERT_GT(cooked, 400u);
    // A cloth's struct, its entry in the children and its name: far below one cooked block.
    EXPECT_LT(many.mmh.size() - one.mmh.size(), 40 * 400u);
    // The byte swap takes the shared list (reached forty-one times) and gives it back exactly.
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "c.mmh", many.mmh));
    ASSERT_EQ(RunAssetProc({"-outdir", dir / "x/", "-platform", "x360", "byteswapgff", dir / "c.mmh"}).exitCode, 0);
    ASSERT_EQ(RunAssetProc({"-outdir", dir / "p/", "byteswapgff", dir / "x/c.mmh"}).exitCode, 0);
    EXPECT_EQ(ReadFileOr(dir / "p/c.mmh"), many.mmh);
}
