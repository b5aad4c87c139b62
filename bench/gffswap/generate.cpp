// Writes the byte-swap benchmark's input: a large little-endian GFF file built with GFFWriter
// from a seeded generator (the same seed and scale give the same bytes on every machine).
//
// usage: gffswap_generate OUTPUT [--scale S] [--seed N]   (scale 1: about 100 MB)
//
// Typed data of every common kind, so that the conversion walks it all: a list of node
// structs (numbers, vectors, a quaternion, pooled names, an IdString, a reference to the
// parent node, a list of FLOAT32 keys each), a large Vector3f list, a UINT16 list, a list of
// generic references to the nodes and a byte list.
#include "base/FileAccess.h"
#include "gff/GFFWriter.h"
#include "base/Utilities.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// xorshift64*: portable and reproducible, unlike the standard distributions.
struct Random {
    uint64_t state;
    uint32_t Next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<uint32_t>((state * 2685821657736338717ull) >> 32);
    }
    float Unit() { return static_cast<float>(Next() >> 8) / 16777216.0f; }
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
};

namespace FT = GFF::FieldType;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gffswap_generate OUTPUT [--scale S] [--seed N]\n");
        return 2;
    }
    double scale = 1.0;
    uint64_t seed = 12345;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--scale") scale = std::atof(argv[i + 1]);
        else if (std::string(argv[i]) == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
    }
    Utilities::Create().SetNoDialogs(true);
    Random rng{seed * 0x9E3779B97F4A7C15ull + 1};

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

    std::vector<uint32_t> names(nameCount);
    for (uint32_t i = 0; i < nameCount; ++i) {
        std::u16string name = u"node_";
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
    const GFF::FieldDefinition* fields[12] = {};
    for (uint32_t l = 1; l <= 11; ++l) fields[l] = first.FindField(l);
    std::vector<float> keys;
    for (uint32_t i = 0; i < nodeCount; ++i) {
        GFFWriter::StructHandle h = list[i];
        const uint32_t parent = i ? rng.Next() % i : 0;
        h.Set(fields[1], i);
        h.Set(fields[2], static_cast<int32_t>(i ? parent : -1));
        h.Set(fields[3], rng.Unit());
        h.Set(fields[4], GFF::Vector4f{rng.Range(-9, 9), rng.Range(-9, 9), rng.Range(-9, 9), 1});
        h.Set(fields[5], GFF::Quaternionf{rng.Unit(), rng.Unit(), rng.Unit(), rng.Unit()});
        h.SetReference(fields[6], names[rng.Next() % nameCount]);
        if (i) h.SetReference(fields[7], list[parent]);
        keys.resize(16 + rng.Next() % 97);
        for (float& k : keys) k = rng.Range(-100, 100);
        h.SetReference(fields[8], writer.CreateList<float>(static_cast<uint32_t>(keys.size()), keys.data()));
        h.SetIdString(fields[9], rng.Next(), names[rng.Next() % nameCount]);
        h.Set(fields[10], static_cast<double>(i) / 30.0);
        h.Set(fields[11], static_cast<uint8_t>(rng.Next()));
    }

    std::vector<GFF::Vector3f> vertices(vertexCount);
    for (GFF::Vector3f& v : vertices) v = GFF::Vector3f{rng.Range(-1, 1), rng.Range(-1, 1), rng.Range(-1, 1), 0};
    root.SetReference(root.FindField(2), writer.CreateList<GFF::Vector3f>(vertexCount, vertices.data()));
    std::vector<uint16_t> indices(indexCount);
    for (uint16_t& x : indices) x = static_cast<uint16_t>(rng.Next());
    root.SetReference(root.FindField(3), writer.CreateList<uint16_t>(indexCount, indices.data()));

    const uint32_t refCount = nodeCount / 2;
    const uint32_t generic = writer.CreateGenericReferenceList(refCount);
    root.SetReference(root.FindField(5), generic);
    GFFWriter::GenericReferenceListHandle refs = writer.GetGenericReferenceList(generic);
    for (uint32_t i = 0; i < refCount; ++i) refs.Set(i, list[rng.Next() % nodeCount]);
    std::vector<uint8_t> bytes(static_cast<size_t>(4000000 * scale));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng.Next());
    root.SetReference(root.FindField(6), writer.CreateList<uint8_t>(static_cast<uint32_t>(bytes.size()), bytes.data()));

    const GFFWriter::Output out = writer.GenerateOutput(GFF::kPlatformPC);
    FileAccess file(VxString(std::string_view(argv[1])), FileAccess::kGenericWrite, FileAccess::kCreateAlways);
    if (!file.IsValid() || file.Write(out.data, 1, out.size) != out.size) {
        std::fprintf(stderr, "gffswap_generate: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %u bytes, %u nodes, %u vertices, %u indices\n", argv[1], out.size, nodeCount, vertexCount, indexCount);
    return 0;
}
