// Collision objects and shapes: kinds and volumes, density and motion, groups and masks, and the
// collision mesh cooked into mesh and convex shapes, with its lifetime across shapes.
#include "MmhPhysicsTestSupport.h"

#include "physics/MemoryStreams.h"
#include "physics/sdk/PhysSdk.h"

#include <cstring>

using namespace MmhPhysicsTest;

namespace {

using Shapes = HandlerTest;

// A closed unit cube as VertexData / IndexData text (outward triangles).
const char* const kCubeVertices = "0 0 0  1 0 0  1 1 0  0 1 0  0 0 1  1 0 1  1 1 1  0 1 1";
// Twelve triangles, two per face, indexing the eight corners of kCubeVertices; the cube tests
// count on them enclosing volume 1, so that the default density of 10 cooks to mass 10.
const char* const kCubeIndices =
    "0 2 1 0 3 2  4 5 6 4 6 7  0 1 5 0 5 4  1 2 6 1 6 5  2 3 7 2 7 6  3 0 4 3 4 7";

// Reads a cooked block back through the physics layer and returns the mass it reports; convex
// picks how the bytes are read, so it must match the shape type that wrote them.
float CookedBlockMass(const std::vector<uint8_t>& bytes, bool convex)
{
    Physics::MemoryStream stream;
    stream.StoreBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return Physics::CookedMass(stream, convex);
}

// Packs four characters low byte first, the order the struct's type code is compared in; for
// example "boxs" gives 0x73786F62. It always reads four characters, so callers pass only
// four-letter codes, and the empty block code is kept away by the check on *c.block.
uint32_t Code(const char* c)
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 | uint32_t(uint8_t(c[3])) << 24;
}

// Returns an empty string for a block shorter than four bytes, so an absent list compares unequal
// to any tag instead of reading past its end.
std::string Tag(const std::vector<uint8_t>& bytes) { return bytes.size() < 4 ? "" : std::string(bytes.begin(), bytes.begin() + 4); }

} // namespace

TEST_F(Shapes, KindsAndVolumes)
{
    // The volume is compared bit for bit: 4.1887903 is 4/3·π for radius 1, and 10.471976 is a
    // unit-radius capsule, π·1²·2 for its height-2 middle plus 4.18879 for its two caps.
    struct Case {
        const char* xml;
        uint32_t kind;
        const char* block; // "" for none
        float volume;
    } cases[] = {
        {R"(<Shape Type="SPHERE" Radius="1"/>)", 1, "sphs", 4.1887903f},
        {R"(<Shape Type="capsule" Radius="1" Height="2"/>)", 3, "caps", 10.471976f},
        {R"(<Shape Type="Box" DimX="1" DimY="2" DimZ="3"/>)", 2, "boxs", 6.0f},
        {R"(<Shape Type="Mesh"/>)", 5, "mshs", 0.0f},
        {R"(<Shape Type="Convex"/>)", 4, "cvxs", 0.0f},
        {R"(<Shape Type="Cylinder" Radius="1"/>)", 0xFFFFFFFFu, "", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // Cleared for each case so the warnings looked for in the unknown-type branch come from
        // that case alone.
        m_lines.clear();
        GFFWriter::StructHandle s = Run(HandleShape, "shap", c.xml);
        EXPECT_EQ(U32(s, 6058), c.kind);
        // Bits compares the raw float word, so even a last-bit rounding difference in the volume
        // fails the case.
        EXPECT_EQ(Bits(s, 6240), std::bit_cast<uint32_t>(c.volume));
        uint32_t type = 0;
        GFFWriter::StructHandle block = Referenced(s, 6998, &type);
        if (*c.block) {
            // A set reference carries the struct flag ORed with the struct's type index;
            // Referenced masks the flag back out with kTypeIdMask.
            EXPECT_EQ(type, GFF::kFlagStruct | block.GetStructType());
            EXPECT_EQ(CodeOf(block), Code(c.block));
        } else {
            // Cylinder is not a known type: the kind becomes 0xFFFFFFFF, which the error prints as
            // signed -1, and no block is made, so the reference keeps its preset.
            EXPECT_EQ(type, GFF::kNone); // never set
            EXPECT_NE(std::find(m_lines.begin(), m_lines.end(),
                                "ProcessorMmh: WARNING: Unknown collision object type: [Cylinder]"),
                      m_lines.end());
            EXPECT_NE(std::find(m_lines.begin(), m_lines.end(), "ProcessorMmh: ERROR: Unknown shape type [-1]"),
                      m_lines.end());
        }
    }
    // The blocks hold what they were given.
    GFFWriter::StructHandle box = Referenced(Run(HandleShape, "shap", R"(<Shape Type="Box" DimX="1" DimY="2" DimZ="3"/>)"), 6998);
    // The box block stores the three dimensions as given, with a zero fourth float.
    EXPECT_EQ(Floats(box, 6071, 4), (std::vector<float>{1, 2, 3, 0}));
    // The capsule block keeps radius and height as written, not a derived volume.
    GFFWriter::StructHandle capsule = Referenced(Run(HandleShape, "shap", R"(<Shape Type="Capsule" Radius="0.5" Height="4"/>)"), 6998);
    EXPECT_EQ(F32(capsule, 6072), 0.5f);
    EXPECT_EQ(F32(capsule, 6073), 4.0f);
}

TEST_F(Shapes, ShapeFieldsMasksAndDefaults)
{
    // The attributes mix casings ("TRUE", "true", "yes", "True") and give Position only three
    // numbers, to check which spellings are accepted and what fills the gap.
    GFFWriter::StructHandle s = Run(HandleShape, "shap",
                                    R"(<Shape Type="Sphere" Radius="2" Name="hull" PMatName="wood" Rotation="0 0.5 0 0.5")"
                                    R"( Position="1 2 3" CollisionGroup="particles" GROUP_MASK_ALL="TRUE")"
                                    R"( GROUP_MASK_EFFECTS="true" GROUP_MASK_NONWALKABLE="yes" Fadeable="True"/>)");
    EXPECT_EQ(Str(s, 6241), "hull");
    EXPECT_EQ(Str(s, 6059), "wood");
    // The rotation is stored in the written order without normalising: 0 0.5 0 0.5 is not unit
    // length and comes back unchanged.
    EXPECT_EQ(Floats(s, 6060, 4), (std::vector<float>{0, 0.5f, 0, 0.5f}));
    EXPECT_EQ(Floats(s, 6061, 4), (std::vector<float>{1, 2, 3, 1})); // the fourth keeps its preset
    // "particles" resolves case-insensitively to 1, the same value "PARTICLES" gives in the
    // collision object test.
    EXPECT_EQ(U32(s, 6245), 1u);
    // Ten mask bytes in the order of the expected row; exactly two are set although three mask
    // attributes are given, so not every truthy-looking spelling sets a mask.
    const uint32_t masks[] = {6063, 6064, 6065, 6066, 6067, 6068, 6069, 6178, 6179, 6070};
    const uint8_t expected[] = {1, 0, 0, 0, 0, 0, 0, 1, 0, 0};
    for (size_t i = 0; i < std::size(masks); ++i) EXPECT_EQ(U8(s, masks[i]), expected[i]) << masks[i];
    EXPECT_EQ(U8(s, 6244), 1); // "AllowEmitterSpawn" absent
    EXPECT_EQ(U8(s, 6252), 1);
    // Three numbers for a four-float position log the parser's early-end warning, and the value is
    // still written with its preset fourth component.
    EXPECT_NE(std::find(m_lines.begin(), m_lines.end(),
                        "ProcessorCommon: WARNING: Input ended before finishing Parse<Vector4f>()"),
              m_lines.end());

    struct Spawn {
        const char* value;
        uint8_t expected;
    } spawns[] = {{"0", 0}, {"0x10", 1}, {"1", 1}, {"letters", 0}};
    for (const Spawn& c : spawns) {
        GFFWriter::StructHandle t =
            Run(HandleShape, "shap", std::string(R"(<Shape Type="Box" AllowEmitterSpawn=")") + c.value + "\"/>");
        EXPECT_EQ(U8(t, 6244), c.expected) << c.value;
    }

    // Without placement: identity rotation and origin, each after the parser's warning.
    m_lines.clear();
    GFFWriter::StructHandle bare = Run(HandleShape, "shap", R"(<Shape Type="Box"/>)");
    EXPECT_EQ(Floats(bare, 6060, 4), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(Floats(bare, 6061, 4), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(Str(bare, 6241), "<none>");
    // The whole log is compared, so these three lines are the only ones and come in this order:
    // rotation, position, then the empty collision group.
    EXPECT_EQ(m_lines, (std::vector<std::string>{
                           "ProcessorCommon: WARNING: Input ended before finishing Parse<Quaternionf>()",
                           "ProcessorCommon: WARNING: Input ended before finishing Parse<Vector4f>()",
                           "ProcessorMmh: WARNING: Unknown collision group: []",
                       }));
}

TEST_F(Shapes, CollisionObjectDensityMotionAndGroup)
{
    // Density defaults to 10 when absent or empty but becomes 0 when its text does not parse;
    // motion is 2 whenever Static is true, even with Kinematic, 1 for Kinematic "TRUE" alone, and
    // 0 for Kinematic "1"; an unknown group such as Items stores 0 and warns.
    struct Case {
        const char* attributes;
        float density;
        uint32_t motion;
        uint32_t group;
    } cases[] = {
        {R"(CollisionGroup="None")", 10.0f, 0, 0},
        {R"(Density="" CollisionGroup="Cloth")", 10.0f, 0, 2},
        {R"(Density="abc" CollisionGroup="PARTICLES")", 0.0f, 0, 1},
        {R"(Density="2.5" Static="true" Kinematic="true")", 2.5f, 2, 0},
        {R"(Kinematic="TRUE")", 10.0f, 1, 0},
        {R"(Static="false" Kinematic="1")", 10.0f, 0, 0},
        {R"(CollisionGroup="Items")", 10.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // m_lines is not cleared between cases, so the check after the loop sees the warning of
        // the Items case.
        GFFWriter::StructHandle s = Run(HandleCollisionObject, "cobj", std::string("<CollisionObject ") + c.attributes + "/>");
        EXPECT_EQ(F32(s, 6056), c.density);
        EXPECT_EQ(U32(s, 6057), c.motion);
        EXPECT_EQ(U32(s, 6245), c.group);
    }
    EXPECT_NE(std::find(m_lines.begin(), m_lines.end(), "ProcessorMmh: WARNING: Unknown collision group: [Items]"),
              m_lines.end());
}

TEST_F(Shapes, MeshBlockFieldsAndFlags)
{
    // MeshFlags matches "ssc" case-insensitively to 1 while "SSC2" stores 0; HeightAxis accepts
    // hex ("0x3" is 3); HeightExtent defaults to 0 and may be negative.
    struct Case {
        const char* attributes;
        uint32_t flags, axis;
        float extent;
    } cases[] = {
        {"", 0, 0, 0.0f},
        {R"(MeshFlags="ssc" HeightAxis="2" HeightExtent="-5.5")", 1, 2, -5.5f},
        {R"(MeshFlags="SSC2" HeightAxis="0x3")", 0, 3, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        GFFWriter::StructHandle block =
            Referenced(Run(HandleShape, "shap", std::string(R"(<Shape Type="Mesh" )") + c.attributes + "/>"), 6998);
        EXPECT_EQ(U32(block, 6074), c.flags);
        EXPECT_EQ(U32(block, 6075), c.axis);
        EXPECT_EQ(F32(block, 6076), c.extent);
        EXPECT_EQ(U32(block, 6077), GFF::kNone); // no data: nothing cooked, nothing said
    }
}

TEST_F(Shapes, ClosedCubeAsMeshAndAsConvexHullLoadsBackWithItsMass)
{
    // Both passes share one fixture, so the second pass only cooks the cube alone if the first
    // pass left the carried lists empty.
    for (const bool convex : {false, true}) {
        SCOPED_TRACE(convex ? "convex" : "mesh");
        m_lines.clear();
        // RunWithout passes no struct: the vertex and index handlers only add to the context's
        // carried collision data, which the next Mesh or Convex shape consumes.
        RunWithout(HandleVertexData, std::string("<VertexData>\n  ") + kCubeVertices + "\n</VertexData>");
        RunWithout(HandleIndexData, std::string("<IndexData>") + kCubeIndices + "</IndexData>");
        GFFWriter::StructHandle block =
            Referenced(Run(HandleShape, "shap", convex ? R"(<Shape Type="Convex" CollisionGroup="None" Rotation="0 0 0 1" Position="0 0 0 1"/>)"
                                                        : R"(<Shape Type="Mesh" CollisionGroup="None" Rotation="0 0 0 1" Position="0 0 0 1"/>)"),
                       6998);
        const std::vector<uint8_t> bytes = ByteList(block, 6077);
        // The first four bytes name the cooked form: KTRI for the triangle mesh, KCVX for the
        // convex hull.
        EXPECT_EQ(Tag(bytes), convex ? "KCVX" : "KTRI");
        EXPECT_NEAR(CookedBlockMass(bytes, convex), 10.0f, 1e-4f); // density 10, volume 1
        // Cooking empties the carried lists and clears both seen flags, so the next shape starts
        // from nothing.
        EXPECT_TRUE(m_ctx->carried.collision.vertices.IsEmpty());
        EXPECT_TRUE(m_ctx->carried.collision.indices.IsEmpty());
        EXPECT_FALSE(m_ctx->carried.collision.vertexDataSeen || m_ctx->carried.collision.indexDataSeen);
        EXPECT_EQ(m_lines, std::vector<std::string>{});
    }
}

TEST_F(Shapes, OpenSurfaceIsCookedAsAShellAndAFlatHullFailsTheMassTest)
{
    // A single open triangle is not rejected as a mesh: it cooks as a shell to the nonzero mass
    // 0.05.
    RunWithout(HandleVertexData, "<VertexData>0 0 0 1 0 0 0 1 0</VertexData>");
    RunWithout(HandleIndexData, "<IndexData>0 1 2</IndexData>");
    GFFWriter::StructHandle mesh = Referenced(Run(HandleShape, "shap", R"(<Shape Type="Mesh" CollisionGroup="None" Rotation="0 0 0 1" Position="0 0 0 1"/>)"), 6998);
    EXPECT_NEAR(CookedBlockMass(ByteList(mesh, 6077), false), 0.05f, 1e-6f);

    m_lines.clear();
    // Two triangles in the plane z=0 enclose no volume, so the convex hull fails its mass check:
    // the list stays absent and both errors are logged, the mass error first.
    RunWithout(HandleVertexData, "<VertexData>0 0 0 1 0 0 0 1 0 1 1 0</VertexData>");
    RunWithout(HandleIndexData, "<IndexData>0 1 2 1 3 2</IndexData>");
    GFFWriter::StructHandle s = Run(HandleShape, "shap", R"(<Shape Type="Convex" CollisionGroup="None" Rotation="0 0 0 1" Position="0 0 0 1"/>)");
    bool present = true;
    ByteList(Referenced(s, 6998), 6077, &present);
    EXPECT_FALSE(present);
    EXPECT_EQ(m_lines, (std::vector<std::string>{"ProcessorMmh: ERROR: 0 mass convex mesh.",
                                                 "ProcessorMmh: ERROR: Couldn't look convex mesh."}));
    // The carried vertices are emptied even though the cook failed.
    EXPECT_TRUE(m_ctx->carried.collision.vertices.IsEmpty());
}

TEST_F(Shapes, VertexDataWithoutIndexDataIsDroppedSilently)
{
    RunWithout(HandleVertexData, std::string("<VertexData>") + kCubeVertices + "</VertexData>");
    m_lines.clear();
    // Without indices the Mesh shape still writes its flags, but cooks nothing, logs nothing and
    // discards the vertices instead of carrying them to a later shape.
    GFFWriter::StructHandle block =
        Referenced(Run(HandleShape, "shap", R"(<Shape Type="Mesh" MeshFlags="SSC" CollisionGroup="None" Rotation="0 0 0 1" Position="0 0 0 1"/>)"), 6998);
    EXPECT_EQ(U32(block, 6074), 1u);
    EXPECT_EQ(U32(block, 6077), GFF::kNone);
    EXPECT_EQ(m_lines, std::vector<std::string>{});
    EXPECT_TRUE(m_ctx->carried.collision.vertices.IsEmpty());
    EXPECT_FALSE(m_ctx->carried.collision.vertexDataSeen);
}

TEST_F(Shapes, EmptyListsMakeAFailedCookAndTheConversionGoesOn)
{
    for (const char* type : {"Mesh", "Convex"}) {
        SCOPED_TRACE(type);
        m_lines.clear();
        // Whitespace-only vertex text and an empty index element leave empty lists; the cook then
        // fails with a 0-mass error, and the type's final error is the last log line.
        RunWithout(HandleVertexData, "<VertexData> \n </VertexData>");
        RunWithout(HandleIndexData, "<IndexData/>");
        GFFWriter::StructHandle block = Referenced(
            Run(HandleShape, "shap", std::string(R"(<Shape CollisionGroup="None" Rotation="0 0 0 1" Position="0 0 0 1" Type=")") + type + "\"/>"), 6998);
        EXPECT_EQ(U32(block, 6077), GFF::kNone);
        const bool convex = std::string(type) == "Convex";
        ASSERT_FALSE(m_lines.empty());
        EXPECT_EQ(m_lines.back(), convex ? "ProcessorMmh: ERROR: Couldn't look convex mesh."
                                         : "ProcessorMmh: ERROR: Couldn't cook mesh.");
        EXPECT_NE(std::find(m_lines.begin(), m_lines.end(),
                            convex ? "ProcessorMmh: ERROR: 0 mass convex mesh." : "ProcessorMmh: ERROR: 0 mass triangle mesh."),
                  m_lines.end());
        // The seen flags are cleared even after a failed cook.
        EXPECT_FALSE(m_ctx->carried.collision.vertexDataSeen || m_ctx->carried.collision.indexDataSeen);
    }
    // The next shape cooks as if nothing had happened.
    RunWithout(HandleVertexData, std::string("<VertexData>") + kCubeVertices + "</VertexData>");
    // The cube cooked next reaches mass 10, so the failed cook left no vertices behind to shift
    // the new indices.
    RunWithout(HandleIndexData, std::string("<IndexData>") + kCubeIndices + "</IndexData>");
    GFFWriter::StructHandle block = Referenced(Run(HandleShape, "shap", R"(<Shape Type="Mesh" CollisionGroup="None" Rotation="0 0 0 1" Position="0 0 0 1"/>)"), 6998);
    EXPECT_NEAR(CookedBlockMass(ByteList(block, 6077), false), 10.0f, 1e-4f);
}

TEST_F(Shapes, DataUnderABoxJoinsTheNextMeshShape)
{
    // The box's data (the cube's first four corners) stays gathered ...
    RunWithout(HandleVertexData, "<VertexData>0 0 0  1 0 0  1 1 0  0 1 0</VertexData>");
    RunWithout(HandleIndexData, "<IndexData>0 2 1 0 3 2</IndexData>");
    // A Box shape leaves the carried lists alone: after it, the four corners remain as 12 floats.
    Run(HandleShape, "shap", R"(<Shape Type="Box" DimX="1" DimY="1" DimZ="1" CollisionGroup="None" Rotation="0 0 0 1" Position="0 0 0 1"/>)");
    EXPECT_EQ(m_ctx->carried.collision.vertices.Size(), 12u);
    // ... and the mesh brings the rest: together they are the closed cube.
    RunWithout(HandleVertexData, "<VertexData>0 0 1  1 0 1  1 1 1  0 1 1</VertexData>");
    // These indices also name corners 0 to 3 from the first batch, so the two batches are joined
    // and indexed as one list.
    RunWithout(HandleIndexData,
               "<IndexData>4 5 6 4 6 7  0 1 5 0 5 4  1 2 6 1 6 5  2 3 7 2 7 6  3 0 4 3 4 7</IndexData>");
    GFFWriter::StructHandle block = Referenced(Run(HandleShape, "shap", R"(<Shape Type="Mesh" CollisionGroup="None" Rotation="0 0 0 1" Position="0 0 0 1"/>)"), 6998);
    const std::vector<uint8_t> bytes = ByteList(block, 6077);
    PhysSdk::TriangleMesh mesh;
    const char* error = nullptr;
    ASSERT_TRUE(PhysSdk::LoadTriangleMesh(bytes.data(), bytes.size(), mesh, error)) << error;
    // 24 and 36 match eight corners of three coordinates and twelve triangles of three indices,
    // and the mesh is reported closed like the cube cooked in one go.
    EXPECT_EQ(mesh.vertices.size(), 24u);
    EXPECT_EQ(mesh.triangles.size(), 36u);
    EXPECT_TRUE(mesh.closed);
    EXPECT_NEAR(CookedBlockMass(bytes, false), 10.0f, 1e-4f);
}

TEST_F(Shapes, ConsoleCookedBlocksAreThePcBlocksInBigEndianOrder)
{
    std::vector<uint8_t> blocks[3];
    const uint32_t platforms[] = {GFF::kPlatformPC, GFF::kPlatformX360, GFF::kPlatformPS3};
    for (int p = 0; p < 3; ++p) {
        // Use makes a new writer and context and prepares cooking for the platform, so each pass
        // cooks the same cube for a different target.
        Use(Schema::Phy, platforms[p]);
        RunWithout(HandleVertexData, std::string("<VertexData>") + kCubeVertices + "</VertexData>");
        RunWithout(HandleIndexData, std::string("<IndexData>") + kCubeIndices + "</IndexData>");
        blocks[p] = ByteList(Referenced(Run(HandleShape, "shap", R"(<Shape Type="Mesh" CollisionGroup="None" Rotation="0 0 0 1" Position="0 0 0 1"/>)"), 6998), 6077);
        // At least 16 bytes, so the tag and platform words exist before the blocks are compared.
        ASSERT_GE(blocks[p].size(), 16u);
        EXPECT_NEAR(CookedBlockMass(blocks[p], false), 10.0f, 1e-4f);
    }
    ASSERT_EQ(blocks[0].size(), blocks[1].size());
    ASSERT_EQ(blocks[0].size(), blocks[2].size());
    // From the second word on, each four-byte word of a console block is the PC word with its
    // bytes reversed, so PC bytes a b c d appear as d c b a; the first word, the tag, is not
    // compared.
    for (size_t i = 4; i < blocks[0].size(); i += 4)
        for (int b = 0; b < 4; ++b) {
            if (i == 4) continue; // the platform word differs
            ASSERT_EQ(blocks[1][i + b], blocks[0][i + 3 - b]) << i;
            ASSERT_EQ(blocks[2][i + b], blocks[0][i + 3 - b]) << i;
        }
    // The consoles write the platform word big-endian, so its value sits in its last byte: 1 in
    // the X360 block, 2 in the PS3 block.
    EXPECT_EQ(blocks[1][7], 1);
    EXPECT_EQ(blocks[2][7], 2);
}
