// Cloth: the "NodeCloth" fields and defaults, the mesh group packed from the pending "Data"
// streams, the cooked cloth mesh with masses, flags and the tearable flag, the most recent mesh
// group rule, and attachments.
#include "MmhPhysicsTestSupport.h"

#include "geometry/DataNode.h"
#include "physics/sdk/PhysSdk.h"

#include <cstring>

using namespace MmhPhysicsTest;

namespace {

class Cloth : public HandlerTest {
protected:
    void SetUp() override
    {
        HandlerTest::SetUp();
        Use(Schema::Cloth);
    }
    // A "Data" element's stream, waiting for the next mesh group.
    void Pending(const std::string& xml)
    {
        std::unique_ptr<DataNode> node(CreateDataNode(Element(xml)));
        ASSERT_NE(node, nullptr) << xml;
        m_ctx->carried.meshGroupStreams.push_back(std::move(node));
    }
    GFFWriter::StructHandle Group(const std::string& xml = "<MeshGroup/>") { return Run(HandleMeshGroup, "msgr", xml); }
    GFFWriter::StructHandle Node(const std::string& xml = "<NodeCloth/>") { return Run(HandleNodeCloth, "nclt", xml); }
    // The cooked cloth of a "nclt" struct; false when it has none or it does not load.
    bool Cooked(const GFFWriter::StructHandle& s, PhysSdk::ClothMesh& outMesh, uint32_t* outFlags = nullptr)
    {
        bool present = false;
        const std::vector<uint8_t> bytes = ByteList(s, 6232, &present);
        if (!present) return false;
        const char* error = nullptr;
        const bool loaded = PhysSdk::LoadClothMesh(bytes.data(), bytes.size(), outMesh, error);
        EXPECT_TRUE(loaded) << error;
        if (outFlags && bytes.size() >= 20) std::memcpy(outFlags, bytes.data() + 16, 4);
        return loaded;
    }
    // A quad of four FLOAT4 positions (two triangles, 16-bit indices).
    void QuadStreams(const char* positions = "0 0 0 1  1 0 0 1  1 1 0 1  0 1 0 1")
    {
        Pending(std::string(R"(<Data Semantic="POSITION" Type="FLOAT4" ElementCount="4">)") + positions + "</Data>");
        Pending(R"(<Data Semantic="Indices" IndexType="Index16" IndexCount="6">0 1 2 0 2 3</Data>)");
    }
    bool HasLine(const std::string& line) const
    {
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }
};

} // namespace

TEST_F(Cloth, NodeClothWithoutAttributesOrMeshGroup)
{
    GFFWriter::StructHandle s = Node();
    const std::pair<uint32_t, float> floats[] = {{6195, 0.01f}, {6196, 10.0f}, {6197, 1.0f}, {6198, 1.0f}, {6199, 0.5f},
                                                 {6200, 0.5f},  {6201, 1.0f},  {6202, 1.5f}, {6203, 0.2f}, {6204, 0.2f},
                                                 {6205, 1.5f},  {6208, 0.4f},  {6209, -1.0f}};
    for (const auto& [label, value] : floats) EXPECT_EQ(F32(s, label), value) << label;
    EXPECT_EQ(U32(s, 6206), 5u);
    EXPECT_EQ(Floats(s, 6207, 4), (std::vector<float>{0, 0, 0, 0}));
    for (uint32_t label : {6000u, 6004u, 6001u, 6002u}) EXPECT_EQ(Str(s, label), "<none>");
    EXPECT_EQ(U8(s, 6176), 0);
    for (uint32_t label = 6211; label <= 6224; ++label) EXPECT_EQ(U8(s, label), 0) << label;
    for (uint32_t label : {6063u, 6064u, 6065u, 6066u, 6067u, 6068u, 6069u, 6178u, 6179u, 6070u})
        EXPECT_EQ(U8(s, label), 0) << label;
    EXPECT_EQ(U32(s, 6232), GFF::kNone);
    EXPECT_EQ(m_lines, std::vector<std::string>{"ProcessorMmh: ERROR: Didn't parse any MeshGroup/Data nodes"});
}

TEST_F(Cloth, NodeClothFieldsFlagsAndMasks)
{
    GFFWriter::StructHandle s =
        Node(R"(<NodeCloth Name="flag" ID="7" MaterialObject="cloth" MaterialLibrary="lib" ShadowCasting="2")"
             R"( Thickness="0.5" SleepLinearVelocity="abc" SolverIterations="0x10" ExternalAcceleration="0 -9.8 0")"
             R"( CF_TEARABLE="0x10" CF_GRAVITY="letters" CF_PRESSURE="0" CF_COMDAMPING="-1")"
             R"( QEL_COLLISIONMASK_ALL="1" QEL_COLLISIONMASK_NONWALKABLE="true" QEL_COLLISIONMASK_WAYPOINTS="3"/>)");
    EXPECT_EQ(Str(s, 6000), "flag");
    EXPECT_EQ(Str(s, 6004), "7");
    EXPECT_EQ(Str(s, 6001), "cloth");
    EXPECT_EQ(Str(s, 6002), "lib");
    EXPECT_EQ(U8(s, 6176), 1);
    EXPECT_EQ(F32(s, 6195), 0.5f);
    EXPECT_EQ(F32(s, 6209), 0.0f); // given, so not the default
    EXPECT_EQ(U32(s, 6206), 16u);
    EXPECT_EQ(Floats(s, 6207, 4), (std::vector<float>{0, -9.8f, 0, 0}));
    EXPECT_EQ(U8(s, 6222), 1);
    EXPECT_EQ(U8(s, 6216), 0);
    EXPECT_EQ(U8(s, 6211), 0);
    EXPECT_EQ(U8(s, 6224), 1);
    EXPECT_EQ(U8(s, 6063), 1);
    EXPECT_EQ(U8(s, 6070), 0); // read as an integer: "true" is 0
    EXPECT_EQ(U8(s, 6179), 1);
}

TEST_F(Cloth, MeshGroupFieldsAndTheCookedClothOfItsStreams)
{
    // Texture coordinates first: the cloth reads its positions from the first 12 bytes of each
    // vertex. The text of each stream ends with its last number (nothing follows it).
    Pending(R"(<Data Semantic="TEXCOORD" Type="FLOAT3" ElementCount="4">0 0 0 1 0 0 1 1 0 0 1 0.75</Data>)");
    Pending(R"(<Data Semantic="NORMAL" Type="FLOAT3" ElementCount="4">0 0 1 0 0 1 0 0 1 0 0 -1</Data>)");
    Pending(R"(<Data Semantic="Indices" IndexType="Index32" IndexCount="6">0 1 2 0 2 3</Data>)");
    GFFWriter::StructHandle g = Group(R"(<MeshGroup Name="banner"/>)");
    EXPECT_TRUE(m_ctx->carried.meshGroupStreams.empty());
    EXPECT_EQ(Str(g, 6000), "banner");
    EXPECT_EQ(U32(g, 8000), 24u);
    EXPECT_EQ(U32(g, 8001), 4u);
    EXPECT_EQ(U32(g, 8002), 6u);
    EXPECT_EQ(U32(g, 8003), 0u);
    EXPECT_EQ(U32(g, 8004), 1u);
    const std::vector<uint8_t> vertices = ByteList(g, 8022);
    ASSERT_EQ(vertices.size(), 96u);
    float lastTexcoord, lastNormal;
    std::memcpy(&lastTexcoord, vertices.data() + 3 * 24 + 8, 4);
    std::memcpy(&lastNormal, vertices.data() + 3 * 24 + 20, 4);
    EXPECT_EQ(lastTexcoord, 0.75f);
    EXPECT_EQ(lastNormal, -1.0f);
    EXPECT_EQ(ByteList(g, 8023).size(), 24u);
    // The declaration: two elements, the end element left out.
    const uint32_t list = U32(g, 8025);
    ASSERT_NE(list, GFF::kNone);
    const GFFWriter::StructListHandle decl = m_writer->GetStructList(list);
    ASSERT_EQ(decl.GetCount(), 2u);
    EXPECT_EQ(Get<int32_t>(decl[1], 8026), 0);
    EXPECT_EQ(Get<int32_t>(decl[1], 8027), 12);
    EXPECT_EQ(U32(decl[1], 8028), 2u);
    EXPECT_EQ(U32(decl[1], 8029), 3u);
    EXPECT_EQ(U32(decl[1], 8030), 0u);
    EXPECT_EQ(U32(decl[1], 8031), 0u);

    // A declaration whose last element is FLOAT3 at offset 12 gives the cloth a stride of 24;
    // the last value of the first stream reaches the cooked block.
    PhysSdk::ClothMesh mesh;
    uint32_t flags = 1;
    ASSERT_TRUE(Cooked(Node(), mesh, &flags));
    EXPECT_EQ(flags, 0u);
    ASSERT_EQ(mesh.vertices.size(), 12u);
    EXPECT_EQ(mesh.vertices[11], 0.75f);
    EXPECT_EQ(mesh.triangles.size(), 6u);
    EXPECT_TRUE(mesh.masses.empty());
    EXPECT_TRUE(mesh.vertexFlags.empty());
    // Cooking takes those texture coordinates for positions: said in a warning.
    EXPECT_EQ(m_lines, (std::vector<std::string>{"ProcessorMmh: WARNING: The first stream of mesh group [banner] is not "
                                                 "POSITION (semantic 5): the cloth takes its positions from it",
                                                 "PhysicsManager: CookClothMesh used [0.20] kB"}));
}

TEST_F(Cloth, FloatFourPositionsAndSixteenBitIndices)
{
    QuadStreams("0 0 0 1  1 0 0 1  1 1 0 1  0 1 0.5 2");
    GFFWriter::StructHandle g = Group();
    EXPECT_EQ(Str(g, 6000), "<none>");
    EXPECT_EQ(U32(g, 8000), 16u);
    EXPECT_EQ(U32(g, 8004), 0u);
    const std::vector<uint8_t> vertices = ByteList(g, 8022);
    ASSERT_EQ(vertices.size(), 64u);
    float w;
    std::memcpy(&w, vertices.data() + 60, 4);
    EXPECT_EQ(w, 2.0f); // the stream's last number
    PhysSdk::ClothMesh mesh;
    ASSERT_TRUE(Cooked(Node(), mesh));
    EXPECT_EQ(mesh.vertices[11], 0.5f);
    EXPECT_EQ(mesh.triangles, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

// A separate stream (here an instanced one) may come last in the declaration, at offset 0 of its
// own stream: the cloth's stride is still that of the interleaved vertex, so the positions are
// read where they are (a stride of 12 would read the second vertex from the first one's w).
TEST_F(Cloth, ASeparateStreamLastInTheDeclarationLeavesTheStrideAlone)
{
    QuadStreams("0 0 0 1  1 0 0 1  1 1 0 1  0 1 0 1");
    Pending(R"(<Data Semantic="TEXCOORD" Type="FLOAT3" ElementCount="1" Instance="1">5 6 7</Data>)");
    GFFWriter::StructHandle g = Group();
    const GFFWriter::StructListHandle decl = m_writer->GetStructList(U32(g, 8025));
    ASSERT_EQ(decl.GetCount(), 2u);
    EXPECT_EQ(Get<int32_t>(decl[1], 8026), 1);
    EXPECT_EQ(Get<int32_t>(decl[1], 8027), 0);
    EXPECT_EQ(U32(g, 8000), 16u);
    PhysSdk::ClothMesh mesh;
    ASSERT_TRUE(Cooked(Node(), mesh));
    EXPECT_EQ(mesh.vertices, (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
}

// Masses and flags gathered by the VertexMasses and VertexFlags handlers (the walk calls them for
// those elements below a cloth; MmhConversionTest converts such a file) make a tearable mesh.
TEST_F(Cloth, MassesAndFlagsMakeATearableMesh)
{
    RunWithout(HandleVertexMasses, "<VertexMasses>\n 1 2 </VertexMasses>");
    RunWithout(HandleVertexMasses, "<VertexMasses>3 4.5\n</VertexMasses>");
    RunWithout(HandleVertexFlags, "<VertexFlags> 1 0 0 0x8</VertexFlags>"); // ends the list at 0x8's "x"
    RunWithout(HandleVertexFlags, "<VertexFlags>   </VertexFlags>");
    EXPECT_EQ(m_ctx->carried.cloth.vertexMasses.Size(), 4u);
    RunWithout(HandleVertexFlags, "<VertexFlags>4</VertexFlags>");
    QuadStreams();
    Group();
    PhysSdk::ClothMesh mesh;
    uint32_t flags = 0;
    ASSERT_TRUE(Cooked(Node(), mesh, &flags));
    EXPECT_EQ(flags, 0x100u);
    EXPECT_EQ(mesh.masses, (std::vector<float>{1, 2, 3, 4.5f}));
    EXPECT_EQ(mesh.vertexFlags.size(), 4u);
    EXPECT_EQ(mesh.vertexFlags[0], 1u);
    EXPECT_TRUE(m_ctx->carried.cloth.vertexMasses.IsEmpty());
    EXPECT_TRUE(m_ctx->carried.cloth.vertexFlags.IsEmpty());
}

// Masses or flags fewer than the vertices: the cook refuses them rather than read past them.
TEST_F(Cloth, MassesOrFlagsFewerThanTheVerticesAreRefused)
{
    for (const bool masses : {true, false}) {
        SCOPED_TRACE(masses ? "masses" : "flags");
        m_lines.clear();
        if (masses) RunWithout(HandleVertexMasses, "<VertexMasses>1 2 3</VertexMasses>");
        else RunWithout(HandleVertexFlags, "<VertexFlags>1</VertexFlags>");
        QuadStreams();
        Group();
        GFFWriter::StructHandle s = Node();
        EXPECT_EQ(U32(s, 6232), GFF::kNone);
        EXPECT_TRUE(HasLine("PhysicsManager: ERROR: Failed to cook the cloth mesh"));
        EXPECT_EQ(m_lines.back(), "ProcessorMmh: ERROR: Couldn't cook cloth mesh.");
        EXPECT_TRUE(m_ctx->carried.cloth.vertexMasses.IsEmpty());
        EXPECT_TRUE(m_ctx->carried.cloth.vertexFlags.IsEmpty());
    }
}

TEST_F(Cloth, AClothWithoutItsOwnMeshGroupCooksTheMostRecentOne)
{
    QuadStreams();
    Group();
    PhysSdk::ClothMesh first, second;
    ASSERT_TRUE(Cooked(Node(), first));
    ASSERT_TRUE(Cooked(Node(), second));
    EXPECT_EQ(first.vertices, second.vertices);
    // A later group replaces it.
    QuadStreams("0 0 0 1  2 0 0 1  2 2 0 1  0 2 0 1");
    Group();
    ASSERT_TRUE(Cooked(Node(), second));
    EXPECT_EQ(second.vertices[3], 2.0f);
}

TEST_F(Cloth, StreamsThatCannotBeBuiltAndEmptyGroups)
{
    Pending(R"(<Data Semantic="POSITION" Type="FLOAT4" ElementCount="0">1 2 3 4</Data>)");
    GFFWriter::StructHandle g = Group();
    EXPECT_TRUE(HasLine("StreamDataXMLBuilder: ERROR: Empty Stream in MeshChunk"));
    EXPECT_TRUE(HasLine("ProcessorMmh: ERROR: Unable to finalize StreamDataXMLBuilder"));
    EXPECT_TRUE(HasLine("MeshChunkXMLBuilder: ERROR: Invalid mesh group "));
    EXPECT_EQ(U32(g, 8001), 0u);
    EXPECT_EQ(U32(g, 8022), GFF::kNone);
    EXPECT_EQ(U32(g, 8025), GFF::kNone);
    // The empty group is the cloth's mesh now; cooking refuses it.
    m_lines.clear();
    GFFWriter::StructHandle s = Node();
    EXPECT_EQ(U32(s, 6232), GFF::kNone);
    EXPECT_EQ(m_lines.back(), "ProcessorMmh: ERROR: Couldn't cook cloth mesh.");
}

TEST_F(Cloth, Attachments)
{
    GFFWriter::StructHandle a =
        Run(HandleClothAttachment, "att ",
            R"(<ClothAttachment Type="shape" ShapeName="pole" TwoWayAttachment="1" TearableAttachment="0" LocalPos="1 2 3" VertexID="4"/>)");
    EXPECT_EQ(U32(a, 6225), 2u);
    EXPECT_EQ(U8(a, 6227), 1);
    EXPECT_EQ(U8(a, 6228), 0);
    EXPECT_EQ(Str(a, 6229), "pole");
    EXPECT_EQ(U32(a, 6230), 0xFFFFFFFFu); // not written: the writer's fill
    EXPECT_EQ(m_lines, std::vector<std::string>{});

    a = Run(HandleClothAttachment, "att ", R"(<ClothAttachment Type="Vertex" ShapeName="pole" VertexID="0x11"/>)");
    EXPECT_EQ(U32(a, 6225), 3u);
    EXPECT_EQ(Str(a, 6229), "pole");
    EXPECT_EQ(U32(a, 6230), 17u);
    EXPECT_EQ(Floats(a, 6231, 4), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(m_lines, std::vector<std::string>{"ProcessorMmh: ERROR: LocalPos is empty, "});

    a = Run(HandleClothAttachment, "att ", R"(<ClothAttachment Type="Vertex" LocalPos="1 2 3"/>)");
    EXPECT_EQ(Floats(a, 6231, 4), (std::vector<float>{1, 2, 3, 0}));

    m_lines.clear();
    a = Run(HandleClothAttachment, "att ", R"(<ClothAttachment Type="CollidingShapes" ShapeName="x"/>)");
    EXPECT_EQ(U32(a, 6225), 1u);
    EXPECT_EQ(U32(a, 6229), GFF::kNone);
    a = Run(HandleClothAttachment, "att ", R"(<ClothAttachment Type="Glue"/>)");
    EXPECT_EQ(U32(a, 6225), 0u);
    EXPECT_EQ(m_lines, std::vector<std::string>{"ProcessorMmh: WARNING: Unknown cloth attachment method: [Glue]"});
}

// What ends a mesh file's conversion as an assertion refuses only the group in a model
// hierarchy: the error, an empty group, a cloth without cooked bytes, and the walk goes on.
TEST_F(Cloth, GroupsAMeshFileWouldRejectAreRefused)
{
    const char* const position3 = R"(<Data Semantic="POSITION" Type="FLOAT3" ElementCount="3">0 0 0 1 0 0 0 1 0</Data>)";
    const char* const normals = R"(<Data Semantic="NORMAL" Type="FLOAT3" ElementCount="3">0 0 0 1 0 0 0 1 0</Data>)";
    const char* const indices = R"(<Data Semantic="Indices" IndexType="Index16" IndexCount="3">0 1 2</Data>)";
    const struct {
        std::vector<const char*> streams;
        const char* fault;
    } cases[] = {
        {{position3, indices}, "a POSITION stream that is not FLOAT4"},
        {{normals, indices, indices}, "more than one index stream"},
        {{indices}, "no vertex stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        m_lines.clear();
        for (const char* stream : c.streams) Pending(stream);
        GFFWriter::StructHandle g = Group(R"(<MeshGroup Name="g"/>)");
        EXPECT_EQ(m_lines, std::vector<std::string>{std::string("ProcessorMmh: ERROR: Invalid mesh group g: ") + c.fault});
        EXPECT_TRUE(m_ctx->carried.meshGroupStreams.empty());
        EXPECT_EQ(U32(g, 8001), 0u);
        EXPECT_EQ(U32(g, 8022), GFF::kNone);
        GFFWriter::StructHandle s = Node();
        EXPECT_EQ(U32(s, 6232), GFF::kNone);
        EXPECT_EQ(m_lines.back(), "ProcessorMmh: ERROR: Couldn't cook cloth mesh.");
    }
}

// The declared count is the room: a short text leaves zeros, but room far beyond anything the text
// could hold is refused, so a few bytes cannot make the conversion take gigabytes.
TEST_F(Cloth, RoomFarBeyondTheTextIsRefused)
{
    Pending(R"(<Data Semantic="POSITION" Type="FLOAT4" ElementCount="5">0 0 0 1 1 0 0 1 0 1 0 1</Data>)");
    GFFWriter::StructHandle g = Group();
    EXPECT_EQ(U32(g, 8001), 5u); // two vertices of zeros
    EXPECT_EQ(ByteList(g, 8022).size(), 80u);
    EXPECT_EQ(m_lines, std::vector<std::string>{});

    const char* const cases[] = {
        R"(<Data Semantic="POSITION" Type="FLOAT4" ElementCount="50000000">0 0 0 1</Data>)",
        R"(<Data Semantic="POSITION" Type="FLOAT4" ElementCount="1" Frequency="100000000">0 0 0 1</Data>)",
        R"(<Data Semantic="Indices" IndexType="Index32" IndexCount="4000000000">0 1 2</Data>)",
    };
    for (const char* xml : cases) {
        SCOPED_TRACE(xml);
        m_lines.clear();
        Pending(xml);
        g = Group();
        ASSERT_GE(m_lines.size(), 2u);
        EXPECT_EQ(m_lines[0].rfind("ProcessorMmh: ERROR: Data stream declares ", 0), 0u) << m_lines[0];
        EXPECT_EQ(m_lines[1], "ProcessorMmh: ERROR: Unable to finalize StreamDataXMLBuilder");
        EXPECT_EQ(U32(g, 8001), 0u);
    }
}
