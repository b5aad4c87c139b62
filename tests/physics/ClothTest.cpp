// Cloth cooking: welding, constraints, masses and flags, the tearable flag, and refusals.
#include "PhysicsTestSupport.h"

#include <cmath>
#include <memory>

using namespace Physics;
using namespace PhysicsTest;

namespace {

using ClothCooking = CookingFixture;

// A unit square as two triangles that share no vertex (as a render mesh with split normals
// would have it): six vertices of 24 bytes (position, then three more floats).
struct SplitQuad {
    // Each vertex is six floats: a position, then 9, 9 and the vertex's own number. Only the
    // positions can match, so welding has to compare positions alone.
    std::vector<float> vertices;
    std::vector<uint16_t> indices = {0, 1, 2, 3, 4, 5};
    SplitQuad()
    {
        // Corners 3 and 4 repeat corners 0 and 2. Welding them leaves four vertices and maps the
        // six to 0, 1, 2, 0, 2, 3.
        const float corners[6][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (int v = 0; v < 6; ++v) {
            vertices.insert(vertices.end(), corners[v], corners[v] + 3);
            vertices.insert(vertices.end(), {9.0f, 9.0f, float(v)});
        }
    }
    ClothMeshPrototype Prototype() const
    {
        ClothMeshPrototype p;
        p.vertexCount = 6;
        p.triangleCount = 2;
        // 24 bytes is six floats: the position's three plus the three extra.
        p.vertexStride = 24;
        p.indexSize = 2;
        p.vertices = vertices.data();
        p.indices = indices.data();
        // 36 floats of 4 bytes make 144 bytes, and the six 16-bit indices make 12.
        p.vertexBytes = vertices.size() * 4;
        p.indexBytes = indices.size() * 2;
        return p;
    }
};

} // namespace

TEST_F(ClothCooking, WeldsAndBuildsConstraints)
{
    const SplitQuad quad;
    const std::vector<float> masses = {1, 2, 3, 4, 5, 6};
    // Vertices 3 and 4 weld into 0 and 2, so their flags combine: 1|4 = 5 and 2|8 = 10. Their
    // masses keep the first value, 1 and 3, and vertex 5 becomes vertex 3 with mass 6.
    const std::vector<uint32_t> flags = {1, 0, 2, 4, 8, 0};
    ClothMeshPrototype p = quad.Prototype();
    p.vertexMassStride = 4;
    p.vertexMasses = masses.data();
    // Six masses at a stride of 4 bytes need exactly 24 bytes.
    p.vertexMassBytes = 24;
    p.vertexFlagStride = 4;
    p.vertexFlags = flags.data();
    p.vertexFlagBytes = 24;
    p.meshFlags = PhysSdk::kClothMeshTearable;
    MemoryStream s;
    LogLines log;
    ASSERT_TRUE(PhysicsManager::GetInstance().CookClothMesh(&p, &s));
    char used[64];
    // The cook logs one size line, in kB to two decimals, and the next check requires it to be the
    // only line.
    std::snprintf(used, sizeof used, "PhysicsManager(215): CookClothMesh used [%0.2f] kB\n", s.GetSize() / 1024.0);
    EXPECT_EQ(log.All(), used);

    PhysSdk::ClothMesh m;
    const char* error = nullptr;
    ASSERT_TRUE(PhysSdk::LoadClothMesh(s.GetData(), s.GetSize(), m, error)) << error;
    EXPECT_EQ(m.flags, 0x100u);
    EXPECT_EQ(m.vertices, (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(m.remap, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(m.triangles, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(m.masses, (std::vector<float>{1, 2, 3, 6})) << "a welded vertex keeps its first mass";
    EXPECT_EQ(m.vertexFlags, (std::vector<uint32_t>{5, 0, 10, 0})) << "and all its flags";
    // The five distinct edges are the four sides plus the diagonal 0-2 that both triangles share.
    ASSERT_EQ(m.stretchEdges.size(), 5u);
    // Only edge 0-2 is shared, so one bend edge joins the corners opposite it: 1 at (1,0,0) and 3
    // at (0,1,0), sqrt 2 apart.
    ASSERT_EQ(m.bendEdges.size(), 1u);
    EXPECT_EQ(m.bendEdges[0].a, 1u);
    EXPECT_EQ(m.bendEdges[0].b, 3u);
    EXPECT_FLOAT_EQ(m.bendEdges[0].restLength, std::sqrt(2.0f));
    for (const PhysSdk::ClothMesh::Edge& e : m.stretchEdges) {
        // The diagonal is expected to be stored as 0-2, lower index first; the sides are each 1
        // long.
        const bool diagonal = (e.a == 0 && e.b == 2);
        EXPECT_FLOAT_EQ(e.restLength, diagonal ? std::sqrt(2.0f) : 1.0f) << e.a << "-" << e.b;
    }
}

TEST_F(ClothCooking, WithoutMassesOrFlagsNeitherIsStored)
{
    const SplitQuad quad;
    ClothMeshPrototype p = quad.Prototype();
    MemoryStream s;
    ASSERT_TRUE(PhysicsManager::GetInstance().CookClothMesh(&p, &s));
    PhysSdk::ClothMesh m;
    const char* error = nullptr;
    ASSERT_TRUE(PhysSdk::LoadClothMesh(s.GetData(), s.GetSize(), m, error)) << error;
    // With no mass or flag arrays given, neither list is stored and the mesh flags stay 0.
    EXPECT_TRUE(m.masses.empty());
    EXPECT_TRUE(m.vertexFlags.empty());
    EXPECT_EQ(m.flags, 0u);
}

TEST_F(ClothCooking, BadInputFailsWithItsMessages)
{
    const SplitQuad quad;
    const std::vector<float> shortMasses = {1, 2};
    const std::vector<float> negative = {1, 2, -3, 4, 5, 6};
    // Each case edits a prototype through a captureless lambda, and data supplies the array the
    // lambda points the prototype at.
    const struct {
        const char* name;
        void (*change)(ClothMeshPrototype&, const void*);
        const void* data;
        const char* detail;
    } cases[] = {
        {"masses shorter than the vertices",
         [](ClothMeshPrototype& p, const void* d) {
             p.vertexMassStride = 4;
             p.vertexMasses = d;
             // 8 bytes hold two masses, but six vertices need 24.
             p.vertexMassBytes = 8;
         },
         &shortMasses[0], "cloth mesh: 6 vertex masses need 24 bytes, 8 given"},
        {"negative mass",
         [](ClothMeshPrototype& p, const void* d) {
             p.vertexMassStride = 4;
             p.vertexMasses = d;
             // The third mass, -3, belongs to vertex 2, which the expected message names.
             p.vertexMassBytes = 24;
         },
         &negative[0], "cloth mesh: mass of vertex 2 is negative or not finite"},
        {"no triangles", [](ClothMeshPrototype& p, const void*) { p.triangleCount = 0; }, nullptr,
         "cloth mesh: no triangles"},
        {"index beyond the vertices", [](ClothMeshPrototype& p, const void*) { p.vertexCount = 5; }, nullptr,
         "cloth mesh: vertex index 5 of triangle 1 is beyond the vertex list (size: 5)"},
        {"no vertex stride", [](ClothMeshPrototype& p, const void*) { p.vertexStride = 0; }, nullptr,
         "cloth mesh: vertex stride 0 is below 12 bytes"},
    };
    // Setting vertexCount to 5 puts index 5 of triangle 1 (indices 3, 4, 5) out of range. A stride
    // of 0 is below the 12 bytes of a position.
    for (const auto& c : cases) {
        // A fresh prototype for each case keeps one case's change out of the next.
        ClothMeshPrototype p = quad.Prototype();
        c.change(p, c.data);
        MemoryStream s;
        LogLines log;
        EXPECT_FALSE(PhysicsManager::GetInstance().CookClothMesh(&p, &s)) << c.name;
        EXPECT_TRUE(log.Has(c.detail)) << c.name << "\n" << log.All();
        // A refused cook still logs its size line at 0.00 kB, and the failure message must come
        // last.
        EXPECT_TRUE(log.Has("PhysicsManager(215): CookClothMesh used [0.00] kB\n")) << c.name;
        EXPECT_EQ(log.lines.back(), "PhysicsManager(218): ERROR: Failed to cook the cloth mesh\n") << c.name;
    }
}
