// Cooking collision meshes and the mass test: masses against values computed independently,
// the degenerate cases, the target platforms' byte order, and bad input refused cleanly.
#include "PhysicsTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>

using namespace Physics;
using namespace PhysicsTest;

namespace {

using CookCollision = CookingFixture;

std::unique_ptr<MemoryStream> Cook(const Mesh& m, bool convex)
{
    return std::unique_ptr<MemoryStream>(CookCollisionMesh(m.Vertices(), m.Indices(), convex, 0, 0.0f));
}

// The mesh cooked as a triangle mesh and loaded back; the test fails where either step does.
void CookAndLoad(const Mesh& mesh, PhysSdk::TriangleMesh& out)
{
    std::unique_ptr<MemoryStream> s = Cook(mesh, false);
    ASSERT_TRUE(s);
    const char* error = nullptr;
    ASSERT_TRUE(PhysSdk::LoadTriangleMesh(s->GetData(), s->GetSize(), out, error)) << error;
}

Mesh RandomBall(uint32_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Mesh m;
    while (m.vertices.size() < size_t(count) * 3) {
        const float x = u(rng), y = u(rng), z = u(rng);
        if (x * x + y * y + z * z > 1.0f) continue;
        m.vertices.insert(m.vertices.end(), {x, y, z});
    }
    return m;
}

// The unit right triangle in z = 0, legs along x and y.
Mesh UnitRightTriangle()
{
    Mesh m;
    m.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    m.indices = {0, 1, 2};
    return m;
}

// The unit cube without its top face (the two triangles in z = 1).
Mesh OpenTopBox()
{
    Mesh m = UnitCube();
    m.indices.erase(m.indices.begin() + 6, m.indices.begin() + 12);
    return m;
}

} // namespace

TEST_F(CookCollision, MassesOfKnownSolids)
{
    struct Case {
        const char* name;
        Mesh mesh;
        bool convex;
        float mass;
    } cases[] = {
        {"unit cube, convex", UnitCube(), true, 10.0f},
        {"unit cube, closed triangle mesh", UnitCube(), false, 10.0f},
        {"tetrahedron 2x3x4, convex", Tetrahedron(), true, 40.0f},
        {"tetrahedron 2x3x4, closed triangle mesh", Tetrahedron(), false, 40.0f},
    };
    // The cube with its triangles turned inside out is the same solid.
    Mesh inward = UnitCube();
    for (size_t t = 0; t < inward.indices.size(); t += 3) std::swap(inward.indices[t + 1], inward.indices[t + 2]);
    // The cube with split vertices (four per face, as exports with per-face normals have it).
    Mesh split;
    const Mesh cube = UnitCube();
    for (size_t t = 0; t < cube.indices.size(); ++t) {
        for (int k = 0; k < 3; ++k) split.vertices.push_back(cube.vertices[cube.indices[t] * 3 + k]);
        split.indices.push_back(uint32_t(t));
    }
    for (const Case& c : cases) {
        std::unique_ptr<MemoryStream> s = Cook(c.mesh, c.convex);
        ASSERT_TRUE(s) << c.name;
        EXPECT_NEAR(CookedMass(*s, c.convex), c.mass, 1e-4f) << c.name;
    }
    for (const Mesh* m : {&inward, &split}) {
        std::unique_ptr<MemoryStream> s = Cook(*m, false);
        ASSERT_TRUE(s);
        EXPECT_NEAR(CookedMass(*s, false), 10.0f, 1e-4f);
    }
}

TEST_F(CookCollision, CubeMassPropertiesAreThoseOfTheSolid)
{
    for (bool convex : {true, false}) {
        std::unique_ptr<MemoryStream> s = Cook(UnitCube(), convex);
        ASSERT_TRUE(s);
        const char* error = nullptr;
        PhysSdk::MassProperties mass;
        if (convex) {
            PhysSdk::ConvexMesh m;
            ASSERT_TRUE(PhysSdk::LoadConvexMesh(s->GetData(), s->GetSize(), m, error)) << error;
            mass = m.mass;
            EXPECT_EQ(m.vertices.size(), 24u);
            EXPECT_EQ(m.faces.size(), 6u) << "coplanar triangles are merged into one face per side";
            for (const PhysSdk::ConvexMesh::Face& f : m.faces) {
                EXPECT_EQ(f.count, 4u);
                // Every corner lies on the face's plane, and the plane faces away from the centre.
                for (uint32_t k = 0; k < f.count; ++k) {
                    const float* p = &m.vertices[m.faceIndices[f.first + k] * 3];
                    EXPECT_NEAR(f.plane[0] * p[0] + f.plane[1] * p[1] + f.plane[2] * p[2] + f.plane[3], 0.0f, 1e-6f);
                }
                EXPECT_GT(f.plane[0] * 0.5f + f.plane[1] * 0.5f + f.plane[2] * 0.5f, -f.plane[3] - 1.0f);
                EXPECT_LT(f.plane[0] * 0.5f + f.plane[1] * 0.5f + f.plane[2] * 0.5f + f.plane[3], 0.0f);
            }
        } else {
            PhysSdk::TriangleMesh m;
            ASSERT_TRUE(PhysSdk::LoadTriangleMesh(s->GetData(), s->GetSize(), m, error)) << error;
            mass = m.mass;
            EXPECT_TRUE(m.closed);
            EXPECT_NEAR(m.area, 6.0f, 1e-6f);
            EXPECT_NEAR(m.enclosedVolume, 1.0f, 1e-6f);
        }
        EXPECT_NEAR(mass.volume, 1.0f, 1e-6f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(mass.centreOfMass[i], 0.5f, 1e-6f);
            EXPECT_NEAR(mass.inertia[i], 1.0f / 6.0f, 1e-6f) << "(1 + 1) / 12 per unit density";
            EXPECT_NEAR(mass.inertia[3 + i], 0.0f, 1e-6f);
        }
    }
}

TEST_F(CookCollision, HullOfRandomBallMatchesQhullsOwnVolume)
{
    const Mesh ball = RandomBall(20000, 7);
    double qhullVolume = 0.0;
    ASSERT_TRUE(PhysSdk::QhullHullVolume(ball.vertices.data(), 20000, qhullVolume));
    std::unique_ptr<MemoryStream> s = Cook(ball, true);
    ASSERT_TRUE(s);
    const double mass = CookedMass(*s, true);
    EXPECT_NEAR(mass / 10.0, qhullVolume, qhullVolume * 1e-5);
    // And it is a bit less than the ball itself.
    EXPECT_LT(qhullVolume, 4.0 / 3.0 * std::numbers::pi);
    EXPECT_GT(qhullVolume, 0.95 * 4.0 / 3.0 * std::numbers::pi);
    // Every point lies inside every face plane.
    PhysSdk::ConvexMesh m;
    const char* error = nullptr;
    ASSERT_TRUE(PhysSdk::LoadConvexMesh(s->GetData(), s->GetSize(), m, error)) << error;
    for (size_t p = 0; p < ball.vertices.size(); p += 3)
        for (const PhysSdk::ConvexMesh::Face& f : m.faces)
            ASSERT_LT(f.plane[0] * ball.vertices[p] + f.plane[1] * ball.vertices[p + 1] + f.plane[2] * ball.vertices[p + 2] +
                          f.plane[3],
                      1e-5f);
}

TEST_F(CookCollision, OpenAndFlatTriangleMeshesGetAShellMass)
{
    // One unit right triangle: area 0.5, shell 0.01 thick, density 10.
    const Mesh triangle = UnitRightTriangle();
    // The cube without its top: open, area 5.
    const Mesh box = OpenTopBox();
    // A square seen from both sides: closed by its edges, but encloses nothing; area 2.
    Mesh sheet;
    sheet.vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    sheet.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    const struct {
        const Mesh* mesh;
        float mass;
    } cases[] = {{&triangle, 0.05f}, {&box, 0.5f}, {&sheet, 0.2f}};
    for (const auto& c : cases) {
        std::unique_ptr<MemoryStream> s = Cook(*c.mesh, false);
        ASSERT_TRUE(s);
        EXPECT_NEAR(CookedMass(*s, false), c.mass, 1e-6f);
    }
}

// A shell's mass properties against the thin-plate formulas: per unit density, volume t A,
// inertia t times the area's second moments about its centroid (t the shell thickness).
TEST_F(CookCollision, ShellInertiaIsThatOfAThinPlate)
{
    const double t = PhysSdk::GetCookingParams().shellThickness;
    // The unit right triangle in z = 0: centroid (1/3, 1/3, 0); about it the integrals of x^2 and
    // y^2 are 1/36 and of xy -1/72.
    const Mesh triangle = UnitRightTriangle();
    // The unit cube without its top: area 5, centroid (1/2, 1/2, 2/5); about it the integrals of
    // x^2 and y^2 are 1/12 + 2/4 + 2/12 = 3/4 each, of z^2 (2/5)^2 + 4 (0.6^3 + 0.4^3) / 3 = 8/15,
    // and every product vanishes by symmetry.
    const Mesh box = OpenTopBox();
    // A right triangle with legs 1 along x and sqrt 2 along (0, 1, 1): in its own frame
    // (u = x, w = (y + z) / sqrt 2) the integrals are sqrt 2 / 36 of u^2, 2 sqrt 2 / 36 of w^2 and
    // -2 / 72 of uw; with y = z = w / sqrt 2 every product is non-zero, xz apart from yz.
    Mesh tilted;
    tilted.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 1};
    tilted.indices = {0, 1, 2};
    const double r2 = std::sqrt(2.0);
    const struct {
        const char* name;
        const Mesh* mesh;
        double area;
        double centre[3];
        double second[3][3]; // integrals of (r - centre)(r - centre)^T over the area
    } cases[] = {
        {"right triangle", &triangle, 0.5, {1.0 / 3, 1.0 / 3, 0}, {{1.0 / 36, -1.0 / 72, 0}, {-1.0 / 72, 1.0 / 36, 0}, {0, 0, 0}}},
        {"open box", &box, 5.0, {0.5, 0.5, 0.4}, {{0.75, 0, 0}, {0, 0.75, 0}, {0, 0, 8.0 / 15}}},
        {"tilted right triangle", &tilted, r2 / 2, {1.0 / 3, 1.0 / 3, 1.0 / 3},
         {{r2 / 36, -r2 / 72, -r2 / 72}, {-r2 / 72, r2 / 36, r2 / 36}, {-r2 / 72, r2 / 36, r2 / 36}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhysSdk::TriangleMesh m;
        ASSERT_NO_FATAL_FAILURE(CookAndLoad(*c.mesh, m));
        EXPECT_FALSE(m.closed);
        const auto& S = c.second;
        const double inertia[6] = {S[1][1] + S[2][2], S[0][0] + S[2][2], S[0][0] + S[1][1], -S[0][1], -S[0][2], -S[1][2]};
        EXPECT_NEAR(m.mass.volume, t * c.area, 1e-6 * t * c.area);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.mass.centreOfMass[i], c.centre[i], 1e-6) << i;
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(m.mass.inertia[i], t * inertia[i], 1e-5 * t) << "inertia " << i;
    }
}

TEST_F(CookCollision, NoVolumeFailsTheMassTest)
{
    Mesh square; // four points in one plane
    square.vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 0.5f, 0};
    square.indices = {0, 1, 2};
    Mesh line;
    line.vertices = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0.5f, 0.5f, 0.5f};
    line.indices = {0, 1, 2};
    Mesh same;
    same.vertices = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3};
    same.indices = {0, 1, 2};
    Mesh zeroArea; // triangles with repeated corners or corners on one line
    zeroArea.vertices = {0, 0, 0, 1, 0, 0, 2, 0, 0};
    zeroArea.indices = {0, 1, 2, 0, 0, 1, 2, 2, 2};
    const struct {
        const char* name;
        const Mesh* mesh;
        bool convex;
    } cases[] = {{"coplanar hull", &square, true},
                 {"collinear hull", &line, true},
                 {"one point many times", &same, true},
                 {"zero-area triangles", &zeroArea, false}};
    for (const auto& c : cases) {
        LogLines log;
        EXPECT_EQ(Cook(*c.mesh, c.convex), nullptr) << c.name;
        const std::string expected = c.convex ? "ProcessorMmh(3126): ERROR: 0 mass convex mesh.\n"
                                              : "ProcessorMmh(3166): ERROR: 0 mass triangle mesh.\n";
        ASSERT_FALSE(log.lines.empty()) << c.name;
        EXPECT_EQ(log.lines.back(), expected) << c.name;
        EXPECT_FALSE(log.Has("Failed to cook")) << c.name << ": the cook itself succeeds\n" << log.All();
    }
    // The flat hull is written as a polygon with both sides as faces.
    PhysSdk::CookingParams params = PhysSdk::GetCookingParams();
    MemoryStream s;
    ConvexShapePrototype p;
    p.vertexCount = 5;
    p.vertices = square.vertices.data();
    p.vertexBytes = square.vertices.size() * 4;
    EXPECT_TRUE(PhysicsManager::GetInstance().CookConvexMesh(&p, &s));
    p.vertices = nullptr;
    PhysSdk::ConvexMesh m;
    const char* error = nullptr;
    ASSERT_TRUE(PhysSdk::LoadConvexMesh(s.GetData(), s.GetSize(), m, error)) << error;
    EXPECT_EQ(m.vertices.size(), 12u) << "the middle point is not a corner";
    EXPECT_EQ(m.faces.size(), 2u);
    EXPECT_EQ(m.mass.volume, 0.0f);
    EXPECT_EQ(params.targetPlatform, 0u);
}

// Bad input: a failed cook with a message, then the mass test's message; never a crash.
TEST_F(CookCollision, BadInputFailsWithAMessage)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Mesh cube = UnitCube();
    Mesh empty;
    Mesh noTriangles = cube;
    noTriangles.indices.clear();
    Mesh outOfRange = cube;
    outOfRange.indices[5] = 8;
    Mesh withNaN = cube;
    withNaN.vertices[4] = nan;
    Mesh withInf = cube;
    withInf.vertices[0] = -inf;
    Mesh huge = cube;
    huge.vertices[21] = 3e38f; // the volume overflows f32
    const struct {
        const char* name;
        const Mesh* mesh;
        bool convex;
        const char* detail;
    } cases[] = {
        {"no vertices, triangle mesh", &empty, false, "triangle mesh: no vertices"},
        {"no vertices, convex", &empty, true, "convex mesh: no vertices"},
        {"no triangles", &noTriangles, false, "triangle mesh: no triangles"},
        {"index out of range", &outOfRange, false,
         "triangle mesh: vertex index 8 of triangle 1 is beyond the vertex list (size: 8)"},
        {"index out of range, convex", &outOfRange, true, "convex mesh: vertex index 8 of triangle 1"},
        {"NaN", &withNaN, false, "triangle mesh: vertex 1 has a coordinate that is not finite"},
        {"NaN, convex", &withNaN, true, "convex mesh: vertex 1 has a coordinate that is not finite"},
        {"infinity", &withInf, true, "convex mesh: vertex 0 has a coordinate that is not finite"},
        {"overflowing mass", &huge, false, "triangle mesh: coordinates too large"},
    };
    for (const auto& c : cases) {
        LogLines log;
        EXPECT_EQ(Cook(*c.mesh, c.convex), nullptr) << c.name;
        EXPECT_TRUE(log.Has(c.detail)) << c.name << "\n" << log.All();
        EXPECT_TRUE(log.Has(c.convex ? "PhysicsManager(190): ERROR: Failed to cook the convex mesh"
                                     : "PhysicsManager(170): ERROR: Failed to cook the triangle mesh"))
            << c.name << "\n" << log.All();
        EXPECT_TRUE(log.Has(c.convex ? "0 mass convex mesh." : "0 mass triangle mesh.")) << c.name;
    }
}

// Counts that the blocks cannot hold are refused before anything is read.
TEST_F(CookCollision, CountsBeyondTheBlocksAreRefused)
{
    Mesh tri;
    tri.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    tri.indices = {0, 1, 2};
    const struct {
        const char* name;
        uint32_t vertexCount, triangleCount, indexSize, stride;
        const char* detail;
    } cases[] = {
        {"a billion triangles with three indices", 3, 1000000000u, 4, 12,
         "1000000000 triangles need 12000000000 bytes of indices, 12 given"},
        {"more vertices than given", 4, 1, 4, 12, "4 vertices need 48 bytes, 36 given"},
        {"index size 3", 3, 1, 3, 12, "triangle stride 9 is neither 6"},
        {"vertex stride 8", 3, 1, 4, 8, "vertex stride 8 is below 12 bytes"},
    };
    for (const auto& c : cases) {
        LogLines log;
        MeshShapePrototype p;
        p.vertexCount = c.vertexCount;
        p.triangleCount = c.triangleCount;
        p.indexSize = c.indexSize;
        p.vertexStride = c.stride;
        p.vertices = tri.vertices.data();
        p.indices = tri.indices.data();
        p.vertexBytes = 36;
        p.indexBytes = 12;
        MemoryStream s;
        EXPECT_FALSE(PhysicsManager::GetInstance().CookTriangleMesh(&p, &s)) << c.name;
        p.vertices = p.indices = nullptr;
        EXPECT_EQ(s.GetSize(), 0u) << c.name;
        EXPECT_TRUE(log.Has(c.detail)) << c.name << "\n" << log.All();
    }
}

TEST_F(CookCollision, SixteenBitIndicesAndHeightFieldsCook)
{
    const Mesh cube = UnitCube();
    std::vector<uint16_t> short16(cube.indices.begin(), cube.indices.end());
    MeshShapePrototype p;
    p.vertexCount = 8;
    p.triangleCount = 12;
    p.indexSize = 2;
    p.vertices = const_cast<float*>(cube.vertices.data());
    p.indices = short16.data();
    p.vertexBytes = 96;
    p.indexBytes = 72;
    p.heightAxis = 2;
    p.heightExtent = -5.0f;
    MemoryStream s;
    EXPECT_TRUE(PhysicsManager::GetInstance().CookTriangleMesh(&p, &s));
    p.vertices = p.indices = nullptr;
    PhysSdk::TriangleMesh m;
    const char* error = nullptr;
    ASSERT_TRUE(PhysSdk::LoadTriangleMesh(s.GetData(), s.GetSize(), m, error)) << error;
    EXPECT_EQ(m.triangles, cube.indices);
    EXPECT_EQ(m.heightFieldAxis, 2u);
    EXPECT_EQ(m.heightFieldExtent, -5.0f);
    EXPECT_NEAR(m.mass.volume, 1.0f, 1e-6f);
    // The tree covers every triangle once.
    std::vector<int> covered(12, 0);
    for (const PhysSdk::TriangleMesh::Node& n : m.nodes)
        for (uint32_t k = 0; k < n.count; ++k) ++covered[m.triangleOrder[n.first + k]];
    EXPECT_EQ(covered, std::vector<int>(12, 1));

    // Through CookCollisionMesh: axes 1 to 3 are height fields, anything else is not.
    for (const auto& [axis, stored] : {std::pair{3u, 3u}, std::pair{1u, 1u}, std::pair{7u, 0u}, std::pair{0u, 0u}}) {
        std::unique_ptr<MemoryStream> c(CookCollisionMesh(cube.Vertices(), cube.Indices(), false, axis, 2.5f));
        ASSERT_TRUE(c);
        PhysSdk::TriangleMesh h;
        ASSERT_TRUE(PhysSdk::LoadTriangleMesh(c->GetData(), c->GetSize(), h, error)) << error;
        EXPECT_EQ(h.heightFieldAxis, stored) << axis;
        EXPECT_EQ(h.heightFieldExtent, axis ? 2.5f : 0.0f) << axis;
    }
}

// Qhull's complaints about degenerate input stay out of the console.
TEST_F(CookCollision, HullFailuresPrintNothing)
{
    Mesh same;
    for (int i = 0; i < 6; ++i) same.vertices.insert(same.vertices.end(), {1, 2, 3});
    Mesh plane;
    for (int i = 0; i < 50; ++i) plane.vertices.insert(plane.vertices.end(), {float(i % 7), float(i / 7), 2.0f});
    Mesh nearlyFlat = plane;
    nearlyFlat.vertices[2] = 2.0f + 1e-6f;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    for (const Mesh* m : {&same, &plane, &nearlyFlat}) {
        LogLines log;
        Cook(*m, true);
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST_F(CookCollision, ClosedMeansEveryEdgeOnceInEachDirection)
{
    const Mesh cube = UnitCube();
    Mesh split; // every corner of every triangle a vertex of its own, at the cube's positions
    for (uint32_t index : cube.indices) {
        split.vertices.insert(split.vertices.end(), cube.vertices.begin() + index * 3, cube.vertices.begin() + index * 3 + 3);
        split.indices.push_back(static_cast<uint32_t>(split.indices.size()));
    }
    Mesh flipped = cube;
    std::swap(flipped.indices[1], flipped.indices[2]);
    Mesh doubled = cube; // one triangle twice: its edges are used twice in one direction
    doubled.indices.insert(doubled.indices.end(), {0, 2, 3});
    Mesh twoCubes = cube;
    for (size_t i = 0; i < cube.vertices.size(); ++i) twoCubes.vertices.push_back(cube.vertices[i] + 5.0f);
    for (uint32_t index : cube.indices) twoCubes.indices.push_back(index + 8);
    Mesh openBox = cube;
    openBox.indices.resize(openBox.indices.size() - 3);
    const struct {
        const char* name;
        const Mesh* mesh;
        bool closed;
    } cases[] = {{"cube", &cube, true},          {"split vertices", &split, true}, {"one triangle flipped", &flipped, false},
                 {"one triangle twice", &doubled, false}, {"two cubes", &twoCubes, true}, {"a triangle missing", &openBox, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhysSdk::TriangleMesh m;
        ASSERT_NO_FATAL_FAILURE(CookAndLoad(*c.mesh, m));
        EXPECT_EQ(m.closed, c.closed);
    }
}
