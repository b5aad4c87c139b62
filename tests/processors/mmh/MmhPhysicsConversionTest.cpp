// The PHY and MMH outputs of whole conversions through the built binary, read back with the
// built gffdump: shapes, cooked blocks that load back with their mass, joints, cloth, and the
// console outputs that are the PC outputs in big-endian order.
#include "GffDumpJson.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include "gff/GFFFormat.h"
#include "gff/GFFWriter.h"
#include "physics/MemoryStreams.h"
#include "physics/sdk/PhysSdk.h"
#include "physics/PhysicsManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#ifdef GFFDUMP_BINARY

using TestSupport::DumpBytes;
using TestSupport::Values;

namespace {

// These are the exit result plus the MMH, PHY and log contents, each read back as text.
struct Conversion {
    TestSupport::ProcessResult run;
    std::string mmh, phy, log;
};

Conversion Convert(const std::string& xml, const std::string& platform = "pc")
{
    TestSupport::TempDir dir;
    EXPECT_TRUE(TestSupport::WriteFile(dir / "m.mmh.xml", xml));
    Conversion c;
    // The log goes to a file in the temporary folder, so each test can match the messages of its
    // own run.
    c.run = TestSupport::RunAssetProc({"-outdir", dir / "out", "-platform", platform, dir / "m.mmh.xml"}, "",
                                      {"ASSETPROC_LOG=" + (dir / "log.txt")});
    // A file that was not written reads as "".
    c.mmh = TestSupport::ReadFileOr(dir / "out/m.mmh", "");
    c.phy = TestSupport::ReadFileOr(dir / "out/m.phy", "");
    c.log = TestSupport::ReadFileOr(dir / "log.txt", "");
    return c;
}

Conversion ConvertSample(const std::string& name, const std::string& platform = "pc")
{
    std::string xml;
    // Samples are read from the source tree's examples folder.
    EXPECT_TRUE(TestSupport::ReadFile(TestSupport::SourcePath("examples/" + name), xml));
    return Convert(xml, platform);
}

std::vector<uint8_t> Hex(const std::string& quoted)
{
    std::vector<uint8_t> bytes;
    // The first character, the dump's opening quote, is skipped, and pairs stop before the closing
    // quote. "\"0aff\"" (six characters) gives 0x0a from position 1 and 0xff from position 3, then
    // stops at position 5.
    for (size_t i = 1; i + 2 < quoted.size(); i += 2) bytes.push_back(uint8_t(std::stoul(quoted.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A model with one collision object around the shapes (and joints) given.
std::string Model(const std::string& body)
{
    // The wrapping collision object has CollisionGroup "None", and each shape in the tests sets
    // the same.
    return "<ModelHierarchy Name=\"m\"><MeshHierarchy Name=\"b\"><CollisionObject CollisionGroup=\"None\">" + body +
           "</CollisionObject></MeshHierarchy></ModelHierarchy>";
}

// These are the eight corners of a unit cube and its twelve triangles, thirty-six indices in all.
const char* const kCube =
    "<VertexData>0 0 0 1 0 0 1 1 0 0 1 0 0 0 1 1 0 1 1 1 1 0 1 1</VertexData>"
    "<IndexData>0 2 1 0 3 2 4 5 6 4 6 7 0 1 5 0 5 4 1 2 6 1 6 5 2 3 7 2 7 6 3 0 4 3 4 7</IndexData>";

// Cooking brought up in the test process, to weigh cooked blocks as the mass test does.
class PhysicsConversion : public ::testing::Test {
protected:
    // Cooking is set up in the test process so Mass can read the cooked blocks that the conversion
    // wrote.
    void SetUp() override { Physics::PrepareCooking(GFF::kPlatformPC); }
    // The shared PhysicsManager instance is shut down after each test, to match the per-test
    // SetUp.
    void TearDown() override { Physics::PhysicsManager::GetInstance().Shutdown(); }
    // The block is loaded into a memory stream and weighed. The convex flag says whether it is
    // read as a hull or as a triangle mesh.
    static float Mass(const std::vector<uint8_t>& block, bool convex)
    {
        Physics::MemoryStream stream;
        stream.StoreBuffer(block.data(), static_cast<uint32_t>(block.size()));
        return Physics::CookedMass(stream, convex);
    }
};

} // namespace

TEST_F(PhysicsConversion, ShapeKindsVolumesAndFields)
{
    const Conversion c = Convert(Model(
        R"(<Shape Type="SPHERE" Radius="1" CollisionGroup="None"/>)"
        R"(<Shape Type="Capsule" Radius="1" Height="2" CollisionGroup="None"/>)"
        R"(<Shape Type="Box" DimX="1" DimY="2" DimZ="3" CollisionGroup="None" GROUP_MASK_WAYPOINTS="true" Fadeable="TRUE" AllowEmitterSpawn="0x10"/>)"
        R"(<Shape Type="Cylinder" CollisionGroup="None"/>)"));
    ASSERT_EQ(c.run.exitCode, 0) << c.run.err;
    const std::string json = DumpBytes(c.phy);
    // The shapes are sphere 1, capsule 3, box 2, and the unknown Cylinder stored as 0xFFFFFFFF,
    // the -1 of the error message.
    EXPECT_EQ(Values(json, "6058"), (std::vector<std::string>{"1", "3", "2", "4294967295"}));
    // Volumes: the sphere is 4/3·π·1³ ≈ 4.18879, and the capsule is π·1²·2 + 4.18879 ≈ 10.47198.
    // The box is 1·2·3 = 6, and the unknown shape gets 0.
    EXPECT_EQ(Values(json, "6240"), (std::vector<std::string>{"4.1887903", "10.471976", "6", "0"}));
    // Only the box sets these, with "true" and "TRUE", so both spellings are accepted.
    EXPECT_EQ(Values(json, "6179"), (std::vector<std::string>{"0", "0", "1", "0"}));
    EXPECT_EQ(Values(json, "6252"), (std::vector<std::string>{"0", "0", "1", "0"}));
    // AllowEmitterSpawn="0x10" on the box gives 1, and the three shapes without it also show 1.
    EXPECT_EQ(Values(json, "6244"), (std::vector<std::string>{"1", "1", "1", "1"}));
    // Only the box writes dimensions, as given.
    EXPECT_EQ(Values(json, "6071"), std::vector<std::string>{"[1, 2, 3]"});
    // The unknown shape has no kind block: three blocks for four shapes.
    EXPECT_EQ(Values(json, "6998").size(), 4u);
    EXPECT_NE(json.find("\"6998\": {\"type\": \"generic reference\", \"value\": null}"), std::string::npos) << json;
    EXPECT_NE(c.log.find("ProcessorMmh(304): WARNING: Unknown collision object type: [Cylinder]"), std::string::npos) << c.log;
    EXPECT_NE(c.log.find("ProcessorMmh(2561): ERROR: Unknown shape type [-1]"), std::string::npos) << c.log;
}

TEST_F(PhysicsConversion, CookedBytesPresentAndAbsent)
{
    const Conversion c = Convert(Model(
        std::string(R"(<Shape Type="Mesh" MeshFlags="ssc" HeightAxis="2" HeightExtent="4" CollisionGroup="None">)") + kCube +
        "</Shape>" + R"(<Shape Type="Convex" CollisionGroup="None">)" + kCube + "</Shape>" +
        R"(<Shape Type="Convex" CollisionGroup="None"><VertexData>0 0 0 1 0 0 0 1 0 1 1 0</VertexData><IndexData>0 1 2</IndexData></Shape>)"
        R"(<Shape Type="Mesh" CollisionGroup="None"><VertexData>0 0 0 1 0 0 0 1 0</VertexData></Shape>)"
        R"(<Shape Type="Box" CollisionGroup="None"><VertexData>0 0 0 1 0 0 1 1 0 0 1 0</VertexData><IndexData>0 2 1 0 3 2</IndexData></Shape>)"
        R"(<Shape Type="Mesh" CollisionGroup="None"><VertexData>0 0 1 1 0 1 1 1 1 0 1 1</VertexData>)"
        R"(<IndexData>4 5 6 4 6 7 0 1 5 0 5 4 1 2 6 1 6 5 2 3 7 2 7 6 3 0 4 3 4 7</IndexData></Shape>)"));
    ASSERT_EQ(c.run.exitCode, 0) << c.run.err;
    const std::string json = DumpBytes(c.phy);
    // The first three mesh labels carry "ssc" as 1, HeightAxis 2 and HeightExtent 4. The other two
    // values of each are 0.
    EXPECT_EQ(Values(json, "6074"), (std::vector<std::string>{"1", "0", "0"}));
    EXPECT_EQ(Values(json, "6075"), (std::vector<std::string>{"2", "0", "0"}));
    EXPECT_EQ(Values(json, "6076"), (std::vector<std::string>{"4", "0", "0"}));
    const std::vector<std::string> cooked = Values(json, "6077");
    ASSERT_EQ(cooked.size(), 5u); // cube mesh, cube hull, flat hull, mesh without indices, joined mesh
    // Each unit-cube block must weigh 10, within 1e-4, whether it is read as a mesh or as a hull.
    EXPECT_NEAR(Mass(Hex(cooked[0]), false), 10.0f, 1e-4f);
    EXPECT_NEAR(Mass(Hex(cooked[1]), true), 10.0f, 1e-4f);
    // The four coplanar points make a flat hull that cannot be cooked, so its block is null. Its
    // errors are checked in the log below.
    EXPECT_EQ(cooked[2], "null");
    EXPECT_EQ(cooked[3], "null");
    EXPECT_NEAR(Mass(Hex(cooked[4]), false), 10.0f, 1e-4f); // the box's data and the mesh's
    PhysSdk::TriangleMesh mesh;
    const std::vector<uint8_t> block = Hex(cooked[0]);
    const char* error = nullptr;
    // The first cooked block loads back through PhysSdk and keeps the HeightAxis and HeightExtent
    // it was given.
    ASSERT_TRUE(PhysSdk::LoadTriangleMesh(block.data(), block.size(), mesh, error)) << error;
    EXPECT_EQ(mesh.heightFieldAxis, 2u);
    EXPECT_EQ(mesh.heightFieldExtent, 4.0f);
    // The flat hull's two errors come together and in this order.
    EXPECT_NE(c.log.find("ProcessorMmh(3126): ERROR: 0 mass convex mesh.\n"
                         "ProcessorMmh(2750): ERROR: Couldn't look convex mesh.\n"),
              std::string::npos)
        << c.log;
    EXPECT_EQ(c.log.find("Couldn't cook mesh."), std::string::npos) << c.log; // vertices without indices: silent
}

TEST_F(PhysicsConversion, DensityMotionAndGroups)
{
    const Conversion c = Convert(
        "<ModelHierarchy Name=\"m\"><MeshHierarchy Name=\"b\">"
        R"(<CollisionObject CollisionGroup="Particles"/><CollisionObject Density="abc" Static="true" Kinematic="true" CollisionGroup="cloth"/>)"
        R"(<CollisionObject Density="3" Kinematic="TRUE" CollisionGroup="None"/><CollisionObject Static="yes" CollisionGroup="Air"/>)"
        "</MeshHierarchy></ModelHierarchy>");
    ASSERT_EQ(c.run.exitCode, 0) << c.run.err;
    const std::string json = DumpBytes(c.phy);
    // Density is 10 when absent and 0 when it is "abc"; the value 3 is read as given.
    EXPECT_EQ(Values(json, "6056"), (std::vector<std::string>{"10", "0", "3", "10"}));
    // Static and Kinematic together give 2, and Kinematic="TRUE" alone gives 1. Static="yes" is
    // not taken as true and gives 0.
    EXPECT_EQ(Values(json, "6057"), (std::vector<std::string>{"0", "2", "1", "0"}));
    // Groups are Particles 1, lower-case "cloth" 2, None 0, and the unknown "Air" 0 with a
    // warning.
    EXPECT_EQ(Values(json, "6245"), (std::vector<std::string>{"1", "2", "0", "0"}));
    EXPECT_NE(c.log.find("ProcessorMmh(417): WARNING: Unknown collision group: [Air]"), std::string::npos) << c.log;
}

TEST_F(PhysicsConversion, JointSample)
{
    const Conversion c = ConvertSample("joints.mmh.xml");
    ASSERT_EQ(c.run.exitCode, 0) << c.run.err;
    const std::string json = DumpBytes(c.phy);
    // These are the kinds of the sample's ten joints, in file order.
    EXPECT_EQ(Values(json, "6079"), (std::vector<std::string>{"8", "9", "2", "7", "1", "3", "6", "0", "4", "5"}));
    // Kind blocks for every kind but point on line.
    for (const char* code : {"revj", "sphj", "dstj", "plyj", "d6j ", "fxdj", "prsj", "cylj", "pipj"})
        EXPECT_NE(json.find(std::string("\"struct\": \"") + code + "\""), std::string::npos) << code;
    // Only the point-on-line joint leaves 6080 as a null reference.
    EXPECT_NE(json.find("\"6080\": {\"type\": \"generic reference\", \"value\": null}"), std::string::npos);
    EXPECT_EQ(Values(json, "6100"), std::vector<std::string>{"[-1.5, 0, 1]"});
    EXPECT_EQ(Values(json, "6101"), std::vector<std::string>{"[1.5, 0, 1]"});
    EXPECT_EQ(Values(json, "6104"), std::vector<std::string>{"1"});
    EXPECT_EQ(Values(json, "6106"), std::vector<std::string>{"2"});
    EXPECT_EQ(Values(json, "6107"), std::vector<std::string>{"100"});
    EXPECT_EQ(Values(json, "6108"), std::vector<std::string>{"1"});
    EXPECT_EQ(Values(json, "6109"), std::vector<std::string>{"3"});
    EXPECT_EQ(Values(json, "6099"), std::vector<std::string>{"31"});
    EXPECT_EQ(Values(json, "6122"), std::vector<std::string>{"3"});
    EXPECT_EQ(Values(json, "6155"), std::vector<std::string>{"2"});
    EXPECT_EQ(Values(json, "6158"), std::vector<std::string>{"1000"});
    EXPECT_EQ(Values(json, "6135"), std::vector<std::string>{"0"});
    // gffdump prints this value as the quoted string "inf".
    EXPECT_EQ(Values(json, "6138"), std::vector<std::string>{"\"inf\""});
    EXPECT_EQ(Values(json, "6165"), std::vector<std::string>{"1"});
    EXPECT_EQ(Values(json, "6166"), std::vector<std::string>{"2"});
    EXPECT_EQ(Values(json, "6087")[0], "1000");
    EXPECT_EQ(Values(json, "6088")[0], "\"inf\"");
    // Only "door" is a body of the sample; the other targets name bodies outside the file.
    std::string expected;
    for (const char* joint : {"Spherical] targets [lamp", "Distance] targets [lamp", "Pulley] targets [winch",
                              "Fixed] targets [plate", "Prismatic] targets [drawer", "Cylindrical] targets [axle",
                              "PointInPlane] targets [slider", "PointOnLine] targets [bead"})
        expected += "ProcessorMmh(2402): WARNING: Joint [" + std::string(joint) +
                    "], which names no mesh hierarchy or shape of this model\n";
    // The log must equal exactly these warnings, so the sample produces no other message.
    EXPECT_EQ(c.log, expected);
}

// gffdump --names on the physics samples: labels keyed with the names of the attributes that
// feed them (the joint sample's revolute motor "2 100 1", its 6DOF slerp drive "2 100 10 1000").
TEST_F(PhysicsConversion, NamedFields)
{
    // The joint sample is converted for X360, so gffdump --names reads a console file together
    // with a PC one.
    const Conversion joints = ConvertSample("joints.mmh.xml", "x360");
    const Conversion crate = ConvertSample("crate_physics.mmh.xml");
    ASSERT_EQ(joints.run.exitCode, 0) << joints.run.err;
    ASSERT_EQ(crate.run.exitCode, 0) << crate.run.err;
    TestSupport::TempDir dir;
    ASSERT_TRUE(TestSupport::WriteFile(dir / "joints.phy", joints.phy));
    ASSERT_TRUE(TestSupport::WriteFile(dir / "crate.phy", crate.phy));
    const TestSupport::ProcessResult r =
        TestSupport::RunProgram({GFFDUMP_BINARY, "--names", dir / "joints.phy", dir / "crate.phy"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* key : {
             R"("6106 MotorVelocityTarget": {"type": "FLOAT32", "value": 2})",
             R"("6107 MotorMaxForce": {"type": "FLOAT32", "value": 100})",
             R"("6108 MotorFreeSpin": {"type": "UINT8", "value": 1})",
             R"("6155 SlerpDriveType": {"type": "UINT32", "value": 2})",
             R"("6158 SlerpDriveForceLimit": {"type": "FLOAT32", "value": 1000})",
             R"("6083 LocalAnchor1": {"type": "Vector3f", "value": [0, 0, 1]})",
             R"("6078 Target": {"type": "String", "value": "door"})",
             R"("6058 ShapeType": {"type": "UINT32", "value": 2})",
             R"("6071 Dimensions": {"type": "Vector3f", "value": [1, 2, 3]})",
             R"("6056 Density": {"type": "FLOAT32", "value": 12.5})",
             R"("6059 PMatName": {"type": "String", "value": "wood"})",
             R"("6069 GROUP_MASK_STATICGEOMETRY": {"type": "UINT8", "value": 1})",
             R"("6999 Children": )",
         })
        EXPECT_NE(r.out.find(key), std::string::npos) << key;
}

TEST_F(PhysicsConversion, ClothSample)
{
    const Conversion c = ConvertSample("cloth_banner.mmh.xml");
    ASSERT_EQ(c.run.exitCode, 0) << c.run.err;
    const std::string json = DumpBytes(c.mmh);
    // First the cloth's embedded "msgr" (6233), which is never written and keeps the writer's
    // fill; then the mesh group in the cloth's children.
    EXPECT_EQ(Values(json, "8000"), (std::vector<std::string>{"4294967295", "28"}));
    // Each of these labels has two values: the embedded struct's 0xFFFFFFFF fill first, then the
    // mesh group's value.
    EXPECT_EQ(Values(json, "8001"), (std::vector<std::string>{"4294967295", "9"}));
    EXPECT_EQ(Values(json, "8002"), (std::vector<std::string>{"4294967295", "24"}));
    EXPECT_EQ(Values(json, "8004"), (std::vector<std::string>{"4294967295", "0"}));
    const std::vector<std::string> names = Values(json, "6000");
    EXPECT_NE(std::find(names.begin(), names.end(), "\"banner_mesh\""), names.end());
    EXPECT_EQ(Values(json, "8027"), (std::vector<std::string>{"0", "16"}));
    EXPECT_EQ(Values(json, "6225"), (std::vector<std::string>{"3", "3", "2"}));
    // The shape attachment has no position: the writer's fill.
    EXPECT_EQ(Values(json, "6231"), (std::vector<std::string>{"[0, 0, 0]", "[1, 0, 0]", "[\"nan\", \"nan\", \"nan\"]"}));
    const std::vector<std::string> cooked = Values(json, "6232");
    ASSERT_EQ(cooked.size(), 1u);
    const std::vector<uint8_t> block = Hex(cooked[0]);
    PhysSdk::ClothMesh mesh;
    const char* error = nullptr;
    ASSERT_TRUE(PhysSdk::LoadClothMesh(block.data(), block.size(), mesh, error)) << error;
    // 27 floats hold nine vertices of three coordinates each.
    ASSERT_EQ(mesh.vertices.size(), 27u);
    // The last position of the stream's text (1 0 -1) is the last cooked vertex.
    EXPECT_EQ(mesh.vertices[24], 1.0f);
    EXPECT_EQ(mesh.vertices[26], -1.0f);
    EXPECT_EQ(mesh.triangles.size(), 24u);
    // Cooking the cloth logs one line, and the run logs nothing else.
    EXPECT_EQ(c.log, "PhysicsManager(215): CookClothMesh used [0.56] kB\n");
}

// The console files are the PC files with every typed value byte-swapped, the platform code set
// and each cooked block in the console's byte order.
TEST_F(PhysicsConversion, ConsoleOutputsAreThePcOutputsInBigEndianOrder)
{
    for (const char* sample : {"crate_physics.mmh.xml", "cloth_banner.mmh.xml", "joints.mmh.xml"}) {
        const Conversion pc = ConvertSample(sample);
        ASSERT_EQ(pc.run.exitCode, 0) << pc.run.err;
        for (const auto& [platform, code, target] :
             {std::tuple{"x360", GFF::kPlatformX360, 1u}, std::tuple{"ps3", GFF::kPlatformPS3, 2u}}) {
            SCOPED_TRACE(std::string(sample) + " " + platform);
            const Conversion console = ConvertSample(sample, platform);
            ASSERT_EQ(console.run.exitCode, 0) << console.run.err;
            int blocks = 0;
            // The MMH and PHY files get the same treatment in turn.
            for (const auto& [pcFile, consoleFile] : {std::pair{pc.mmh, console.mmh}, std::pair{pc.phy, console.phy}}) {
                std::string expected = pcFile;
                uint8_t* bytes = reinterpret_cast<uint8_t*>(expected.data());
                // The writer swaps the PC file's typed values in place; the cooked blocks are
                // swapped by hand below.
                ASSERT_TRUE(GFFWriter::ConvertToBigEndian(bytes, static_cast<uint32_t>(expected.size())));
                // The header's platform field is set to the console's code.
                GFF::Store32(bytes + GFF::kHeaderPlatform, code);
                for (const char* kind : {"KTRI", "KCVX", "KCLO"})
                    for (size_t at = expected.find(kind); at != std::string::npos; at = expected.find(kind, at + 4)) {
                        uint32_t size;
                        // The block size is read in host order from the block's bytes, twelve
                        // bytes past the marker.
                        std::memcpy(&size, bytes + at + 12, 4);
                        // The block's size must fit in the bytes left after the marker before
                        // words are reversed.
                        ASSERT_LE(size, expected.size() - at);
                        // Every four-byte word from just past the marker to the block's end is
                        // reversed.
                        for (size_t w = at + 4; w < at + size; w += 4) std::reverse(bytes + w, bytes + w + 4);
                        // The byte three past the marker's end is set to the target, 1 for X360
                        // and 2 for PS3.
                        bytes[at + 7] = static_cast<uint8_t>(target);
                        ++blocks;
                    }
                EXPECT_EQ(expected, consoleFile);
            }
            // There are two cooked blocks for the crate sample, one for the cloth and none for the
            // joints, per file pass.
            EXPECT_EQ(blocks, std::string(sample) == "crate_physics.mmh.xml" ? 2 : std::string(sample) == "cloth_banner.mmh.xml" ? 1 : 0);
        }
    }
}

#endif
