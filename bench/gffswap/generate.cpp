// Writes the byte-swap benchmark's inputs: large little-endian GFF files built with GFFWriter
// from a seeded generator (the same seed and scale give the same bytes on every machine).
//
// usage: gffswap_generate OUTPUT [--scale S] [--seed N] [--mesh]
//
// By default (scale 1: about 100 MB) typed data of every common kind, so that the conversion
// walks it all: a list of node structs (numbers, vectors, a quaternion, pooled names, an
// IdString, a reference to the parent node, a list of FLOAT32 keys each), a large Vector3f list,
// a UINT16 list, a list of generic references to the nodes and a byte list.
//
// With --mesh (scale 1: about 47 MB) a "MESH" file as the mesh conversion writes one: eight
// groups of 150 000 vertices of 32 bytes (FLOAT3 position, FLOAT16_4 normal, FLOAT2 texture
// coordinates, COLOR) in one vertex buffer, 4.5 million 16-bit indices, each group with its
// declaration; name it ".msh" so that byteswapgff converts the buffers too.
#include "base/FileAccess.h"
#include "gff/GFFWriter.h"
#include "base/Utilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// xorshift64*: portable and reproducible, unlike the standard distributions.
struct Random {
    // The whole generator state. A zero state would stay zero under the shifts, and main seeds it
    // as seed times a constant plus 1, so seed 0 starts from state 1.
    uint64_t state;
    // Does one xorshift step over the 64-bit state, then returns the high 32 bits of the state
    // times a fixed multiplier. The state itself is not multiplied.
    uint32_t Next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<uint32_t>((state * 2685821657736338717ull) >> 32);
    }
    // Scales the top 24 bits of Next() by 2^-24, giving a float in [0, 1) that a float holds
    // exactly. For example, 0xFFFFFFFF gives 16777215 / 16777216, just under 1.
    float Unit() { return static_cast<float>(Next() >> 8) / 16777216.0f; }
    // Maps Unit() linearly onto [lo, hi). For example, Range(-50, 50) with Unit() at 0.25 gives
    // -25.
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
};

namespace FT = GFF::FieldType;

// Writes the generated block in one call. A file that cannot be opened and a short write both
// count as failure and are reported on stderr.
bool WriteOut(const char* path, const GFFWriter::Output& out)
{
    FileAccess file(VxString(std::string_view(path)), FileAccess::kGenericWrite, FileAccess::kCreateAlways);
    if (!file.IsValid() || file.Write(out.data, 1, out.size) != out.size) {
        std::fprintf(stderr, "gffswap_generate: cannot write %s\n", path);
        return false;
    }
    return true;
}

// Mesh labels: the "mesh" top-level struct, its groups ("chnk") and declaration elements ("decl").
constexpr uint32_t kName = 8020, kGroups = 8021, kVertexBuffer = 8022, kIndexBuffer = 8023, kIndexType = 8032;
constexpr uint32_t kStride = 8000, kVertexCount = 8001, kIndexCount = 8002, kStartIndex = 8003, kVertexOffset = 8006,
                   kDeclaration = 8025;
constexpr uint32_t kStream = 8026, kOffset = 8027, kElementType = 8028, kUsage = 8029, kUsageIndex = 8030;

// Registers three struct layouts from the bottom up: decl first, then chnk, whose declaration list
// needs decl's type id, then the top-level mesh, whose group list needs chnk's. It then fills the
// vertex buffer, the index buffer and eight group structs, and writes the PC output. Returns the
// process exit code.
int WriteMesh(const char* path, double scale, Random& rng)
{
    constexpr uint32_t kGroupCount = 8, kStrideBytes = 32;
    // Counts truncate toward zero. For example, scale 0.5 gives 75 000 vertices per group and 600
    // 000 in all.
    const uint32_t perGroup = static_cast<uint32_t>(150000 * scale);
    const uint32_t vertexCount = perGroup * kGroupCount;
    // Rounds down to whole triangles. Scale 1 keeps 4 500 000, and a scaled count of 1 000 001
    // would become 999 999.
    const uint32_t indexCount = static_cast<uint32_t>(4500000 * scale) / 3 * 3;
    // Element type codes: FLOAT3 2, FLOAT16_4 16, FLOAT2 1, COLOR 4; usages: position 0,
    // normal 3, texture coordinates 5, colour 10.
    struct Element {
        int32_t offset;
        uint32_t type, usage;
    };
    // The offsets follow from the element sizes. FLOAT3 takes 12 bytes, FLOAT16_4 8, FLOAT2 8 and
    // COLOR 4, so the elements sit at 0, 12, 20 and 28 and fill the 32-byte stride exactly.
    const Element elements[] = {{0, 2, 0}, {12, 16, 3}, {20, 1, 5}, {28, 4, 10}};

    GFFWriter writer(GFF::FourCC("MESH"), GFF::FourCC("V1.0"));
    GFF::StructDefinition decl;
    decl.typeCode = GFF::FourCC("decl");
    for (uint32_t label : {kStream, kOffset}) decl.AddField(label, FT::INT32);
    for (uint32_t label : {kElementType, kUsage, kUsageIndex}) decl.AddField(label, FT::UINT32);
    const uint32_t declType = writer.AddStructWithLayout(decl);
    GFF::StructDefinition chnk;
    chnk.typeCode = GFF::FourCC("chnk");
    for (uint32_t label : {kStride, kVertexCount, kIndexCount, kStartIndex, kVertexOffset}) chnk.AddField(label, FT::UINT32);
    chnk.AddField(kDeclaration, GFF::StructListType(declType));
    const uint32_t chnkType = writer.AddStructWithLayout(chnk);
    GFF::StructDefinition mesh;
    mesh.typeCode = GFF::FourCC("mesh");
    mesh.AddField(kName, FT::String);
    mesh.AddField(kGroups, GFF::ReferenceListType(chnkType));
    mesh.AddField(kVertexBuffer, GFF::ListOf(FT::UINT8));
    mesh.AddField(kIndexBuffer, GFF::ListOf(FT::UINT8));
    mesh.AddField(kIndexType, FT::UINT32);
    writer.SetTopLevelStruct(mesh);
    GFFWriter::StructHandle top = writer.GetTopLevelStruct();
    top.SetReference(top.FindField(kName), writer.CreateString(u"benchmark mesh"));
    top.Set(top.FindField(kIndexType), uint32_t{0});

    // One interleaved buffer holds every group. At scale 1 that is 1 200 000 vertices of 32 bytes,
    // 38 400 000 bytes in all.
    std::vector<uint8_t> vertices(static_cast<size_t>(vertexCount) * kStrideBytes);
    for (size_t v = 0; v < vertexCount; ++v) {
        uint8_t* p = vertices.data() + v * kStrideBytes;
        // Bytes 0-11 hold the position: three floats in [-50, 50), copied in host byte order.
        for (int i = 0; i < 3; ++i) {
            const float x = rng.Range(-50, 50);
            std::memcpy(p + 4 * i, &x, 4);
        }
        // Bytes 12-31 get five raw random words (at i = 12, 16, 20, 24 and 28). The normal,
        // texture coordinates and colour therefore hold arbitrary bit patterns rather than
        // meaningful values.
        for (int i = 12; i < 32; i += 4) {
            const uint32_t r = rng.Next();
            std::memcpy(p + i, &r, 4);
        }
    }
    // The buffers go in as plain byte lists, so the GFF layer sees only bytes. The per-group
    // declarations are what describe the 32-byte records.
    top.SetReference(top.FindField(kVertexBuffer),
                     writer.CreateList<uint8_t>(static_cast<uint32_t>(vertices.size()), vertices.data()));
    std::vector<uint8_t> indices(static_cast<size_t>(indexCount) * 2);
    for (size_t i = 0; i < indexCount; ++i) {
        // Each index is reduced modulo the per-group vertex count, then kept as two raw bytes in
        // host order.
        const uint16_t x = static_cast<uint16_t>(rng.Next() % perGroup);
        std::memcpy(indices.data() + 2 * i, &x, 2);
    }
    top.SetReference(top.FindField(kIndexBuffer), writer.CreateList<uint8_t>(static_cast<uint32_t>(indices.size()), indices.data()));

    std::vector<uint32_t> groups;
    // Group g covers an equal slice of the index buffer and its own run of vertices. At scale 1
    // each group has 562 500 indices starting at g * 562 500, and its vertices start g * 4 800 000
    // bytes into the vertex buffer.
    for (uint32_t g = 0; g < kGroupCount; ++g) {
        GFFWriter::StructHandle c = writer.GetStruct(writer.CreateStruct(chnkType));
        c.Set(c.FindField(kStride), kStrideBytes);
        c.Set(c.FindField(kVertexCount), perGroup);
        c.Set(c.FindField(kIndexCount), indexCount / kGroupCount / 3 * 3);
        c.Set(c.FindField(kStartIndex), g * (indexCount / kGroupCount / 3 * 3));
        c.Set(c.FindField(kVertexOffset), g * perGroup * kStrideBytes);
        // Each group gets its own four-element declaration list, filled through a handle fetched
        // into that list. Every element reads stream 0 with usage index 0.
        const uint32_t list = writer.CreateStructList(declType, static_cast<uint32_t>(std::size(elements)));
        c.SetReference(c.FindField(kDeclaration), list);
        for (uint32_t e = 0; e < std::size(elements); ++e) {
            GFFWriter::StructHandle d = writer.GetStructList(list)[e];
            d.Set(d.FindField(kStream), int32_t{0});
            d.Set(d.FindField(kOffset), elements[e].offset);
            d.Set(d.FindField(kElementType), elements[e].type);
            d.Set(d.FindField(kUsage), elements[e].usage);
            d.Set(d.FindField(kUsageIndex), uint32_t{0});
        }
        // The group list is a reference list, so what it collects is each struct's offset in the
        // writer.
        groups.push_back(c.GetOffset());
    }
    top.SetReference(top.FindField(kGroups), writer.CreateReferenceList(chnkType, kGroupCount, groups.data()));
    // Everything set above goes into the PC-platform block produced here.
    const GFFWriter::Output out = writer.GenerateOutput(GFF::kPlatformPC);
    if (!WriteOut(path, out)) return 1;
    std::printf("%s: %u bytes, a mesh of %u vertices and %u indices\n", path, out.size, vertexCount, indexCount);
    return 0;
}

} // namespace

// Returns 2 on bad usage, 1 when the file cannot be written and 0 otherwise. With --mesh, all the
// work is done by WriteMesh.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gffswap_generate OUTPUT [--scale S] [--seed N] [--mesh]\n");
        return 2;
    }
    double scale = 1.0;
    uint64_t seed = 12345;
    bool meshFile = false;
    // Options start after the output path. An unknown argument is skipped without complaint, and
    // so is --scale or --seed when it is the last argument and has no value.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mesh") meshFile = true;
        else if (a == "--scale" && i + 1 < argc) scale = std::atof(argv[++i]);
        else if (a == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
    }
    Utilities::Create().SetNoDialogs(true);
    // Every value below comes from this one stream. The same seed and scale give the same file
    // only while the order of rng calls stays as it is: adding a call anywhere changes every value
    // after it.
    Random rng{seed * 0x9E3779B97F4A7C15ull + 1};
    if (meshFile) return WriteMesh(argv[1], scale, rng);

    // Scaled counts truncate toward zero. The 5 000 pooled names do not scale.
    const uint32_t nodeCount = static_cast<uint32_t>(150000 * scale);
    const uint32_t vertexCount = static_cast<uint32_t>(2000000 * scale);
    const uint32_t indexCount = static_cast<uint32_t>(6000000 * scale);
    const uint32_t nameCount = 5000;

    GFFWriter writer(GFF::FourCC("BNCH"), GFF::FourCC("V1.0"));
    GFF::StructDefinition node;
    node.typeCode = GFF::FourCC("node");
    node.AddField(1, FT::UINT32);
    node.AddField(2, FT::INT32);
    node.AddField(3, FT::FLOAT32);
    node.AddField(4, FT::Vector4f);
    node.AddField(5, FT::Quaternionf);
    node.AddField(6, FT::String);
    // Labels 1-11 are plain numbers chosen here. Field 7 holds a reference to a struct, which is
    // set below to the node's parent.
    node.AddField(7, GFF::ReferenceTo(GFF::StructType(1)));
    node.AddField(8, GFF::ListOf(FT::FLOAT32));
    node.AddField(9, FT::IdString);
    node.AddField(10, FT::FLOAT64);
    node.AddField(11, FT::UINT8);
    const uint32_t nodeType = writer.AddStructWithLayout(node);

    GFF::StructDefinition top;
    top.typeCode = GFF::FourCC("bnch");
    top.AddField(1, GFF::StructListType(nodeType));
    top.AddField(2, GFF::ListOf(FT::Vector3f));
    top.AddField(3, GFF::ListOf(FT::UINT16));
    top.AddField(4, FT::String);
    top.AddField(5, GFF::kGenericReferenceList);
    top.AddField(6, GFF::ListOf(FT::UINT8));
    writer.SetTopLevelStruct(top);
    GFFWriter::StructHandle root = writer.GetTopLevelStruct();
    root.SetReference(root.FindField(4), writer.CreateString(u"benchmark scene"));

    // Each name is created once and referenced by many nodes. Field 6 and the IdString of field 9
    // both draw from this pool.
    std::vector<uint32_t> names(nameCount);
    for (uint32_t i = 0; i < nameCount; ++i) {
        std::u16string name = u"node_";
        // Digits are appended least significant first, and the loop runs at least once. So i = 0
        // gives node_0 and i = 123 gives node_321. The names stay distinct because reversing
        // distinct digit strings keeps them distinct.
        for (uint32_t n = i; ; n /= 10) {
            name += static_cast<char16_t>(u'0' + n % 10);
            if (n < 10) break;
        }
        names[i] = writer.CreateString(name);
    }

    const uint32_t nodes = writer.CreateStructList(nodeType, nodeCount);
    root.SetReference(root.FindField(1), nodes);
    GFFWriter::StructListHandle list = writer.GetStructList(nodes);
    const GFFWriter::StructHandle first = list[0];
    // Indexed by label, with slot 0 unused. All nodes share nodeType's layout, so the definitions
    // looked up on the first node serve every node and spare eleven lookups per node.
    const GFF::FieldDefinition* fields[12] = {};
    for (uint32_t l = 1; l <= 11; ++l) fields[l] = first.FindField(l);
    std::vector<float> keys;
    for (uint32_t i = 0; i < nodeCount; ++i) {
        GFFWriter::StructHandle h = list[i];
        // A parent is always an earlier node (i = 5 picks from 0-4), so every parent reference
        // points backwards. Node 0 has no parent: it stores -1 in field 2 and leaves field 7
        // unset.
        const uint32_t parent = i ? rng.Next() % i : 0;
        h.Set(fields[1], i);
        h.Set(fields[2], static_cast<int32_t>(i ? parent : -1));
        h.Set(fields[3], rng.Unit());
        h.Set(fields[4], GFF::Vector4f{rng.Range(-9, 9), rng.Range(-9, 9), rng.Range(-9, 9), 1});
        h.Set(fields[5], GFF::Quaternionf{rng.Unit(), rng.Unit(), rng.Unit(), rng.Unit()});
        h.SetReference(fields[6], names[rng.Next() % nameCount]);
        if (i) h.SetReference(fields[7], list[parent]);
        // Each node gets 16 to 112 keys (16 plus 0..96). The vector is reused across nodes, and
        // each node gets its own list from CreateList.
        keys.resize(16 + rng.Next() % 97);
        for (float& k : keys) k = rng.Range(-100, 100);
        h.SetReference(fields[8], writer.CreateList<float>(static_cast<uint32_t>(keys.size()), keys.data()));
        // Pairs a random 32-bit number with a pooled name.
        h.SetIdString(fields[9], rng.Next(), names[rng.Next() % nameCount]);
        // Stores i / 30, so node 45 gets 1.5.
        h.Set(fields[10], static_cast<double>(i) / 30.0);
        h.Set(fields[11], static_cast<uint8_t>(rng.Next()));
    }

    std::vector<GFF::Vector3f> vertices(vertexCount);
    for (GFF::Vector3f& v : vertices) v = GFF::Vector3f{rng.Range(-1, 1), rng.Range(-1, 1), rng.Range(-1, 1), 0};
    root.SetReference(root.FindField(2), writer.CreateList<GFF::Vector3f>(vertexCount, vertices.data()));
    std::vector<uint16_t> indices(indexCount);
    // Unlike the mesh indices, these cover the full 16-bit range: they are the low bits of Next().
    for (uint16_t& x : indices) x = static_cast<uint16_t>(rng.Next());
    root.SetReference(root.FindField(3), writer.CreateList<uint16_t>(indexCount, indices.data()));

    // There are half as many generic references as nodes (75 000 at scale 1). Each one goes to a
    // node drawn at random, so one node may be referenced several times and another never.
    const uint32_t refCount = nodeCount / 2;
    const uint32_t generic = writer.CreateGenericReferenceList(refCount);
    root.SetReference(root.FindField(5), generic);
    GFFWriter::GenericReferenceListHandle refs = writer.GetGenericReferenceList(generic);
    for (uint32_t i = 0; i < refCount; ++i) refs.Set(i, list[rng.Next() % nodeCount]);
    // About 4 MB of random bytes at scale 1.
    std::vector<uint8_t> bytes(static_cast<size_t>(4000000 * scale));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng.Next());
    root.SetReference(root.FindField(6), writer.CreateList<uint8_t>(static_cast<uint32_t>(bytes.size()), bytes.data()));

    const GFFWriter::Output out = writer.GenerateOutput(GFF::kPlatformPC);
    if (!WriteOut(argv[1], out)) return 1;
    std::printf("%s: %u bytes, %u nodes, %u vertices, %u indices\n", argv[1], out.size, nodeCount, vertexCount, indexCount);
    return 0;
}
