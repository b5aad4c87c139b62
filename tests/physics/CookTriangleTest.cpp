// The triangle cook's own rules, beyond its block layout: the bytes of large meshes do not
// depend on how many threads built them (and equal those of the build before threads), and
// closedness treats positions as numbers, whatever way vertices are shared.
#include "PhysicsTestSupport.h"

#include "physics/sdk/SdkInternal.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace Physics;
using namespace PhysicsTest;

namespace {

// A small linear congruential generator: the same numbers on every platform.
struct Lcg {
    uint64_t state;
    uint32_t Next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
};

// A rolling grid of quadsX x quadsY quads (two triangles each), its triangles shuffled so that
// the tree's selections move items about.
Mesh ShuffledTerrain(uint32_t quadsX, uint32_t quadsY, uint64_t seed)
{
    Mesh m;
    for (uint32_t y = 0; y <= quadsY; ++y)
        for (uint32_t x = 0; x <= quadsX; ++x)
            m.vertices.insert(m.vertices.end(), {float(x) * 0.5f, float(y) * 0.5f, float((x * 7 + y * 13) % 11) * 0.125f});
    const uint32_t row = quadsX + 1;
    for (uint32_t y = 0; y < quadsY; ++y)
        for (uint32_t x = 0; x < quadsX; ++x) {
            const uint32_t a = y * row + x, b = a + 1, c = a + row, d = c + 1;
            m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
        }
    Lcg rng{seed};
    const uint32_t T = static_cast<uint32_t>(m.indices.size() / 3);
    for (uint32_t t = T - 1; t > 0; --t) {
        const uint32_t u = rng.Next() % (t + 1);
        for (int c = 0; c < 3; ++c) std::swap(m.indices[size_t(t) * 3 + c], m.indices[size_t(u) * 3 + c]);
    }
    return m;
}

// The unit cube's six faces, each an n x n grid with vertices of its own (the seams' vertices
// are split), facing outwards: closed, and a solid.
Mesh GridBox(uint32_t n)
{
    Mesh m;
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const uint32_t base = static_cast<uint32_t>(m.vertices.size() / 3);
            for (uint32_t j = 0; j <= n; ++j)
                for (uint32_t i = 0; i <= n; ++i) {
                    float p[3];
                    p[axis] = float(side);
                    p[(axis + 1) % 3] = float(i) / float(n);
                    p[(axis + 2) % 3] = float(j) / float(n);
                    m.vertices.insert(m.vertices.end(), {p[0], p[1], p[2]});
                }
            for (uint32_t j = 0; j < n; ++j)
                for (uint32_t i = 0; i < n; ++i) {
                    const uint32_t a = base + j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
                    if (side == 1) m.indices.insert(m.indices.end(), {a, b, c, b, d, c});
                    else m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
                }
        }
    return m;
}

// Every triangle the same: every centroid ties, and the triangle index alone orders them.
Mesh SameTriangle(uint32_t count)
{
    Mesh m;
    m.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (uint32_t t = 0; t < count; ++t) m.indices.insert(m.indices.end(), {0, 1, 2});
    return m;
}

// FNV-1a, 64 bits.
uint64_t Fnv1a(const uint8_t* bytes, size_t size)
{
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

// Cooks through the library itself with at most `threads` threads; empty when the cook fails.
std::vector<uint8_t> CookWithThreads(const Mesh& m, unsigned threads)
{
    PhysSdk::TriangleMeshDesc d;
    d.numVertices = static_cast<uint32_t>(m.vertices.size() / 3);
    d.numTriangles = static_cast<uint32_t>(m.indices.size() / 3);
    d.pointStrideBytes = 12;
    d.triangleStrideBytes = 12;
    d.points = m.vertices.data();
    d.triangles = m.indices.data();
    d.pointsBytes = m.vertices.size() * sizeof(float);
    d.trianglesBytes = m.indices.size() * sizeof(uint32_t);
    PhysSdk::Detail::Cooking().threads = threads;
    MemoryStream s;
    const bool ok = PhysSdk::CookTriangleMesh(d, *s.GetWriteStream());
    PhysSdk::Detail::Cooking().threads = 0;
    if (!ok) return {};
    return std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetSize());
}

class TriangleCook : public CookingFixture {
protected:
    void TearDown() override
    {
        PhysSdk::Detail::Cooking().threads = 0;
        CookingFixture::TearDown();
    }
};

bool LoadsClosed(const Mesh& m)
{
    const std::vector<uint8_t> bytes = CookWithThreads(m, 1);
    PhysSdk::TriangleMesh loaded;
    const char* error = nullptr;
    EXPECT_TRUE(PhysSdk::LoadTriangleMesh(bytes.data(), bytes.size(), loaded, error)) << (error ? error : "");
    return loaded.closed;
}

} // namespace

// Meshes above the size from which a second thread builds half of the tree and the closedness
// beside it: one thread, two and four give the same bytes, and those bytes are the ones the
// single-threaded build before this one wrote (their FNV-1a hashes, taken from that build).
TEST_F(TriangleCook, ThreadsNeverChangeTheBytes)
{
    const struct {
        const char* name;
        Mesh mesh;
        uint64_t pc, x360; // FNV-1a of the whole block for each target
    } cases[] = {
        {"shuffled terrain, 64 000 triangles", ShuffledTerrain(160, 200, 12345), 0xd98875fea4edf9afull, 0xfdc4f524f0a5b410ull},
        {"closed box of split grids, 76 800 triangles", GridBox(80), 0x87e9a461eb86e366ull, 0x92e5ba61547bb5cfull},
        {"65 537 copies of one triangle (halves of 2^15 and 2^15 + 1)", SameTriangle(65537), 0x01078cf86dde2239ull, 0x7e366cddffc7c6ceull},
    };
    for (const auto& c : cases) {
        ASSERT_GE(c.mesh.indices.size() / 3, size_t(1) << 15) << c.name << ": too small for the threaded path";
        for (const auto& [platform, expected] : {std::pair{kPlatformCodePC, c.pc}, std::pair{kPlatformCodeX360, c.x360}}) {
            SCOPED_TRACE(std::string(c.name) + (platform == kPlatformCodePC ? ", PC" : ", X360"));
            PrepareCooking(platform);
            const std::vector<uint8_t> serial = CookWithThreads(c.mesh, 1);
            ASSERT_FALSE(serial.empty());
            EXPECT_EQ(Fnv1a(serial.data(), serial.size()), expected);
            for (unsigned threads : {2u, 4u}) {
                const std::vector<uint8_t> parallel = CookWithThreads(c.mesh, threads);
                EXPECT_TRUE(parallel == serial) << threads << " threads";
            }
        }
    }
}

// Closedness compares positions as numbers: a vertex at -0 is where the vertex at 0 is. Vertices
// with many edges (more than the short lists sort by insertion) follow the same rule.
TEST_F(TriangleCook, ClosednessComparesPositionsAsNumbers)
{
    // The unit cube with split vertices, those of the faces at x = 0 written with -0 for x.
    const Mesh cube = UnitCube();
    Mesh signedZero;
    for (size_t t = 0; t < cube.indices.size(); t += 3) {
        bool atXZero = true;
        for (int k = 0; k < 3; ++k) atXZero = atXZero && cube.vertices[cube.indices[t + k] * 3] == 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float* p = &cube.vertices[cube.indices[t + k] * 3];
            signedZero.vertices.insert(signedZero.vertices.end(), {atXZero ? -0.0f : p[0], p[1], p[2]});
            signedZero.indices.push_back(static_cast<uint32_t>(signedZero.indices.size()));
        }
    }
    int negativeZeros = 0;
    for (size_t i = 0; i < signedZero.vertices.size(); i += 3) negativeZeros += std::signbit(signedZero.vertices[i]) ? 1 : 0;
    ASSERT_EQ(negativeZeros, 6); // the two triangles of the face x = 0
    // A double pyramid over a 40-gon: both apexes meet 40 edges.
    Mesh bipyramid;
    const uint32_t sides = 40;
    bipyramid.vertices = {0, 0, 1, 0, 0, -1};
    for (uint32_t i = 0; i < sides; ++i) {
        const double a = 2.0 * 3.141592653589793 * i / sides;
        bipyramid.vertices.insert(bipyramid.vertices.end(), {float(std::cos(a)), float(std::sin(a)), 0.0f});
    }
    for (uint32_t i = 0; i < sides; ++i) {
        const uint32_t p = 2 + i, q = 2 + (i + 1) % sides;
        bipyramid.indices.insert(bipyramid.indices.end(), {0, p, q, 1, q, p});
    }
    Mesh bipyramidFlipped = bipyramid;
    std::swap(bipyramidFlipped.indices[1], bipyramidFlipped.indices[2]);
    Mesh bipyramidHole = bipyramid;
    bipyramidHole.indices.resize(bipyramidHole.indices.size() - 3);

    const struct {
        const char* name;
        const Mesh* mesh;
        bool closed;
    } cases[] = {
        {"cube, split, -0 on one side", &signedZero, true},
        {"double pyramid over a 40-gon", &bipyramid, true},
        {"the same, one apex triangle flipped", &bipyramidFlipped, false},
        {"the same, one triangle missing", &bipyramidHole, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadsClosed(*c.mesh), c.closed);
    }
}
