// The cooked blocks themselves: the fixed layout, the consoles' byte order, and damaged bytes
// refused without reading past them.
#include "PhysicsTestSupport.h"

#include <cstring>
#include <functional>
#include <memory>

using namespace Physics;
using namespace PhysicsTest;

namespace {

using CookedBlocks = CookingFixture;
using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const MemoryStream& s) { return Bytes(s.GetData(), s.GetData() + s.GetSize()); }

// Cooks one block of each kind for the current target.
Bytes CookTriangleCube()
{
    const Mesh cube = UnitCube();
    MeshShapePrototype p;
    p.vertexCount = 8;
    p.triangleCount = 12;
    p.vertices = const_cast<float*>(cube.vertices.data());
    p.indices = const_cast<uint32_t*>(cube.indices.data());
    p.vertexBytes = 96;
    p.indexBytes = 144;
    MemoryStream s;
    EXPECT_TRUE(PhysicsManager::GetInstance().CookTriangleMesh(&p, &s));
    p.vertices = p.indices = nullptr;
    return ToBytes(s);
}

Bytes CookConvexTetrahedron()
{
    const Mesh t = Tetrahedron();
    ConvexShapePrototype p;
    p.vertexCount = 4;
    p.vertices = const_cast<float*>(t.vertices.data());
    p.vertexBytes = 48;
    MemoryStream s;
    EXPECT_TRUE(PhysicsManager::GetInstance().CookConvexMesh(&p, &s));
    p.vertices = nullptr;
    return ToBytes(s);
}

Bytes CookCloth()
{
    const Mesh cube = UnitCube();
    const std::vector<float> masses(8, 0.5f);
    const std::vector<uint32_t> flags = {1, 2, 3, 4, 5, 6, 7, 8};
    ClothMeshPrototype p;
    p.vertexCount = 8;
    p.triangleCount = 12;
    p.vertexStride = 12;
    p.indexSize = 4;
    p.vertices = cube.vertices.data();
    p.indices = cube.indices.data();
    p.vertexMassStride = 4;
    p.vertexMasses = masses.data();
    p.vertexFlagStride = 4;
    p.vertexFlags = flags.data();
    p.meshFlags = 0x100;
    MemoryStream s;
    EXPECT_TRUE(PhysicsManager::GetInstance().CookClothMesh(&p, &s));
    return ToBytes(s);
}

struct Kind {
    const char* name;
    Bytes (*cook)();
    bool (*load)(const PhysSdk::PhysicsSdk&, const MemoryReadStream&);
};

const Kind kKinds[] = {
    {"triangle mesh", CookTriangleCube,
     [](const PhysSdk::PhysicsSdk& sdk, const MemoryReadStream& r) {
         return const_cast<PhysSdk::PhysicsSdk&>(sdk).CreateTriangleMesh(r) != nullptr;
     }},
    {"convex mesh", CookConvexTetrahedron,
     [](const PhysSdk::PhysicsSdk& sdk, const MemoryReadStream& r) {
         return const_cast<PhysSdk::PhysicsSdk&>(sdk).CreateConvexMesh(r) != nullptr;
     }},
    {"cloth mesh", CookCloth,
     [](const PhysSdk::PhysicsSdk& sdk, const MemoryReadStream& r) {
         return const_cast<PhysSdk::PhysicsSdk&>(sdk).CreateClothMesh(r) != nullptr;
     }},
};

} // namespace

// The start of the PC triangle block of the unit cube, as docs/cooked-formats.md lays it out.
TEST_F(CookedBlocks, TriangleBlockLayout)
{
    const Bytes b = CookTriangleCube();
    const uint8_t golden[] = {
        'K', 'T', 'R', 'I',                         // kind
        0x00, 0x00, 0x00, 0x00,                     // platform PC
        0x01, 0x00, 0x00, 0x00,                     // version 1
        0x78, 0x02, 0x00, 0x00,                     // block size 632
        0x00, 0x00, 0x00, 0x00,                     // mesh flags
        0x08, 0x00, 0x00, 0x00,                     // 8 vertices
        0x0C, 0x00, 0x00, 0x00,                     // 12 triangles
        0x07, 0x00, 0x00, 0x00,                     // 7 tree nodes (12 -> 6 + 6 -> four leaves of 3)
        0x00, 0x00, 0x00, 0x00,                     // no height field
        0x00, 0x00, 0x00, 0x00,                     // height extent 0.0
        0x6F, 0x12, 0x83, 0x3A,                     // convex-edge threshold 0.001
        0x01, 0x00, 0x00, 0x00,                     // closed
        0x00, 0x00, 0xC0, 0x40,                     // area 6.0
        0x00, 0x00, 0x80, 0x3F,                     // enclosed volume 1.0
        0x00, 0x00, 0x80, 0x3F,                     // mass volume 1.0
        0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x3F, // centre of mass 0.5
        0xAB, 0xAA, 0x2A, 0x3E, 0xAB, 0xAA, 0x2A, 0x3E, 0xAB, 0xAA, 0x2A, 0x3E, // inertia xx yy zz 1/6
        0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80, // xy xz yz -0.0
    };
    ASSERT_EQ(b.size(), 632u);
    EXPECT_EQ(std::memcmp(b.data(), golden, sizeof golden), 0);
    // Bounds at 96, then the vertices at 120 as given.
    const float bounds[6] = {0, 0, 0, 1, 1, 1};
    EXPECT_EQ(std::memcmp(b.data() + 96, bounds, 24), 0);
    const Mesh cube = UnitCube();
    EXPECT_EQ(std::memcmp(b.data() + 120, cube.vertices.data(), 96), 0);
    EXPECT_EQ(std::memcmp(b.data() + 216, cube.indices.data(), 144), 0) << "triangles as given, 32-bit";
}

// An open surface is a shell: the fixed part of the PC block of one unit right triangle, through its
// mass properties (the shell thickness 0.01 times the triangle's area and second moments).
TEST_F(CookedBlocks, ShellTriangleBlockLayout)
{
    const float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint32_t indices[3] = {0, 1, 2};
    MeshShapePrototype p;
    p.vertexCount = 3;
    p.triangleCount = 1;
    p.vertices = const_cast<float*>(vertices);
    p.indices = const_cast<uint32_t*>(indices);
    p.vertexBytes = sizeof vertices;
    p.indexBytes = sizeof indices;
    MemoryStream s;
    ASSERT_TRUE(PhysicsManager::GetInstance().CookTriangleMesh(&p, &s));
    p.vertices = p.indices = nullptr;
    const Bytes b = ToBytes(s);
    const uint8_t golden[] = {
        'K', 'T', 'R', 'I', 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        0xCC, 0x00, 0x00, 0x00,                     // block size 204
        0x00, 0x00, 0x00, 0x00,                     // mesh flags
        0x03, 0x00, 0x00, 0x00,                     // 3 vertices
        0x01, 0x00, 0x00, 0x00,                     // 1 triangle
        0x01, 0x00, 0x00, 0x00,                     // 1 tree node
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x6F, 0x12, 0x83, 0x3A,
        0x00, 0x00, 0x00, 0x00,                     // open
        0x00, 0x00, 0x00, 0x3F,                     // area 0.5
        0x00, 0x00, 0x00, 0x00,                     // enclosed volume 0
        0x0A, 0xD7, 0xA3, 0x3B,                     // mass volume 0.005: area x 0.01
        0xAB, 0xAA, 0xAA, 0x3E, 0xAB, 0xAA, 0xAA, 0x3E, 0x00, 0x00, 0x00, 0x00, // centre of mass 1/3 1/3 0
        0xB4, 0xA2, 0x91, 0x39, 0xB4, 0xA2, 0x91, 0x39, // inertia xx yy 0.01 / 36
        0xB4, 0xA2, 0x11, 0x3A,                     // zz 0.01 / 18
        0xB4, 0xA2, 0x11, 0x39,                     // xy 0.01 / 72
        0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80, // xz yz -0.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // bounds
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00,
    };
    ASSERT_EQ(b.size(), 204u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + sizeof golden), Bytes(golden, golden + sizeof golden));
}

// Every number of the blocks is a 4-byte word after the four kind characters; the consoles'
// bytes are the PC bytes with every word reversed, the platform word saying which console.
TEST_F(CookedBlocks, ConsoleBytesAreThePCBytesReversed)
{
    for (const Kind& k : kKinds) {
        PrepareCooking(kPlatformCodePC);
        const Bytes pc = k.cook();
        ASSERT_FALSE(pc.empty()) << k.name;
        ASSERT_EQ(pc.size() % 4, 0u);
        for (const auto& [code, target] : {std::pair{kPlatformCodeX360, 1u}, std::pair{kPlatformCodePS3, 2u}}) {
            PrepareCooking(code);
            const Bytes console = k.cook();
            Bytes expected = pc;
            for (size_t at = 4; at < expected.size(); at += 4) std::reverse(expected.begin() + at, expected.begin() + at + 4);
            expected[4] = expected[5] = expected[6] = 0;
            expected[7] = uint8_t(target);
            EXPECT_EQ(console, expected) << k.name << " for target " << target;
            // And the console block loads back to the same mesh.
            const MemoryReadStream r(console.data(), uint32_t(console.size()));
            EXPECT_TRUE(k.load(*PhysicsManager::GetInstance().GetSdk(), r)) << k.name;
        }
    }
    PrepareCooking(kPlatformCodePC);
}

// Every prefix, every flipped byte and every inflated count is refused or loaded soundly,
// never read past (the sanitizer build checks the "never").
TEST_F(CookedBlocks, DamagedBytesAreRefused)
{
    for (const auto& [code, name] : {std::pair{kPlatformCodePC, "PC"}, std::pair{kPlatformCodeX360, "X360"}}) {
        PrepareCooking(code);
        PhysSdk::PhysicsSdk& sdk = *PhysicsManager::GetInstance().GetSdk();
        for (const Kind& k : kKinds) {
            const Bytes good = k.cook();
            LogLines quiet; // the refusals are warnings
            {
                const MemoryReadStream r(good.data(), uint32_t(good.size()));
                ASSERT_TRUE(k.load(sdk, r)) << k.name << " " << name;
                EXPECT_EQ(r.GetReadableBytes(), 0u);
            }
            for (size_t n = 0; n < good.size(); ++n) {
                const Bytes cut(good.begin(), good.begin() + n);
                const uint8_t none = 0;
                const MemoryReadStream r(n ? cut.data() : &none, uint32_t(n));
                EXPECT_FALSE(k.load(sdk, r)) << k.name << " " << name << " cut at " << n;
            }
            for (size_t at = 0; at < good.size(); ++at) {
                Bytes bad = good;
                bad[at] ^= 0xFF;
                const MemoryReadStream r(bad.data(), uint32_t(bad.size()));
                k.load(sdk, r); // either refused or sound; must not fault
            }
            // Counts and offsets near the top of the range.
            for (size_t at = 16; at < 48 && at < good.size(); at += 4)
                for (uint32_t value : {0xFFFFFFFFu, 0x80000000u, 0x40000001u}) {
                    Bytes bad = good;
                    std::memcpy(&bad[at], &value, 4);
                    const MemoryReadStream r(bad.data(), uint32_t(bad.size()));
                    k.load(sdk, r);
                }
            // A block inside a longer stream: exactly the block is read.
            Bytes longer = good;
            longer.insert(longer.end(), {1, 2, 3});
            const MemoryReadStream r(longer.data(), uint32_t(longer.size()));
            EXPECT_TRUE(k.load(sdk, r)) << k.name;
            EXPECT_EQ(r.GetReadableBytes(), 3u);
        }
        // A block of another kind, or another version, is refused.
        Bytes other = CookConvexTetrahedron();
        const MemoryReadStream asTriangles(other.data(), uint32_t(other.size()));
        EXPECT_EQ(sdk.CreateTriangleMesh(asTriangles), nullptr);
        other[8] ^= 0x03; // version 1 -> 2
        const MemoryReadStream newer(other.data(), uint32_t(other.size()));
        EXPECT_EQ(sdk.CreateConvexMesh(newer), nullptr);
    }
    PrepareCooking(kPlatformCodePC);
}

// A stream that cannot lend its bytes in place (as one reading from a file would be): loading
// reads a copy of exactly the block, whole or cut, and finds what it finds in place.
class CopyOnlyStream : public PhysSdk::Stream {
public:
    explicit CopyOnlyStream(const MemoryReadStream& inner) : m_inner(inner) {}
    uint8_t ReadByte() const override { return m_inner.ReadByte(); }
    uint16_t ReadWord() const override { return m_inner.ReadWord(); }
    uint32_t ReadDword() const override { return m_inner.ReadDword(); }
    float ReadFloat() const override { return m_inner.ReadFloat(); }
    double ReadDouble() const override { return m_inner.ReadDouble(); }
    void ReadBuffer(void* destination, uint32_t size) const override { m_inner.ReadBuffer(destination, size); }
    CopyOnlyStream& StoreByte(uint8_t) override { return *this; }
    CopyOnlyStream& StoreWord(uint16_t) override { return *this; }
    CopyOnlyStream& StoreDword(uint32_t) override { return *this; }
    CopyOnlyStream& StoreFloat(float) override { return *this; }
    CopyOnlyStream& StoreDouble(double) override { return *this; }
    CopyOnlyStream& StoreBuffer(const void*, uint32_t) override { return *this; }
    uint32_t GetReadableBytes() const override { return m_inner.GetReadableBytes(); }

private:
    const MemoryReadStream& m_inner;
};

TEST_F(CookedBlocks, StreamsThatCannotLendTheirBytesLoadTheSame)
{
    PhysSdk::PhysicsSdk& sdk = *PhysicsManager::GetInstance().GetSdk();
    Bytes good = CookTriangleCube();
    good.insert(good.end(), {1, 2, 3});
    const MemoryReadStream inner(good.data(), uint32_t(good.size()));
    const CopyOnlyStream copying(inner);
    EXPECT_EQ(copying.ReadInPlace(4), nullptr);
    const PhysSdk::TriangleMesh* copied = sdk.CreateTriangleMesh(copying);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(inner.GetReadableBytes(), 3u);
    const MemoryReadStream direct(good.data(), uint32_t(good.size()));
    const PhysSdk::TriangleMesh* lent = sdk.CreateTriangleMesh(direct);
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(direct.GetReadableBytes(), 3u);
    EXPECT_EQ(copied->vertices, lent->vertices);
    EXPECT_EQ(copied->triangles, lent->triangles);
    EXPECT_EQ(copied->triangleOrder, lent->triangleOrder);
    EXPECT_EQ(copied->nodes.size(), lent->nodes.size());
    EXPECT_EQ(copied->mass.volume, lent->mass.volume);
    // Cut short, it is refused the same way.
    LogLines quiet;
    const MemoryReadStream cutInner(good.data(), uint32_t(good.size() - 4));
    const CopyOnlyStream cut(cutInner);
    EXPECT_EQ(sdk.CreateTriangleMesh(cut), nullptr);
}

// The mass test loads the cooked bytes and makes a scene for them; neither stays behind.
TEST_F(CookedBlocks, TheMassTestKeepsNothingLoaded)
{
    PhysSdk::PhysicsSdk& sdk = *PhysicsManager::GetInstance().GetSdk();
    const uint32_t before = sdk.GetObjectCount();
    const Mesh cube = UnitCube();
    for (bool convex : {false, true}) {
        std::unique_ptr<MemoryStream> s(CookCollisionMesh(cube.Vertices(), cube.Indices(), convex, 0, 0.0f));
        ASSERT_TRUE(s) << convex;
        EXPECT_EQ(sdk.GetObjectCount(), before) << convex;
    }
}

TEST_F(CookedBlocks, RefusalsAreReported)
{
    Bytes b = CookTriangleCube();
    b[20] = 0xFF; // vertex count
    LogLines log;
    const MemoryReadStream r(b.data(), uint32_t(b.size()));
    EXPECT_EQ(PhysicsManager::GetInstance().GetSdk()->CreateTriangleMesh(r), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("ErrorStream(58): WARNING: Sdk.cpp (", 0), 0u) << log.lines[0];
    EXPECT_TRUE(log.Has(") :DB Warning: triangle mesh refused: counts do not match the bytes\n")) << log.lines[0];
}
