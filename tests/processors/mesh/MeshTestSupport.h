// Helpers of the mesh conversion tests: run the built binary on a mesh export written into a
// fresh folder, and read the "MESH" file it wrote back into plain values.
#pragma once

#include "gff/GFFReader.h"
#include "gff/GFFWriter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace MeshTest {

// One element of a chunk's vertex declaration, read from fields 8026 to 8031 in this order;
// ReadMesh puts 99 in any field that is absent.
struct Declaration {
    int32_t stream, offset;
    uint32_t type, semantic, semanticIndex, reserved;
};

// One stream of a chunk: its bytes come from the byte list at 8024, and the numbers from 8012 to
// 8016 in field order, with 99 for any field that is absent.
struct Stream {
    std::string bytes;
    uint32_t elementSize, elementCount, frequency;
    uint8_t looping, instanced;
};

struct Chunk {
    std::string name;
    std::map<uint32_t, uint32_t> u32; // 8000..8009, 8034
    // Read from the struct held inline at field 8020 (labels 8017, 8018, 8019); stays zero when
    // the chunk has no such field.
    GFF::Vector4f min{}, max{}, centre{};
    std::vector<Declaration> declaration;
    std::vector<Stream> streams;
};

struct Mesh {
    std::string name;
    // Defaults only matter for a Mesh built by hand; ReadMesh writes 0xDEAD here and 0xEE in
    // instanced when the field is absent, so a test can tell an absent field from a written zero.
    uint32_t indexType = 0;
    uint8_t instanced = 0;
    // Separates an absent index list from a present but empty one, which both leave indexBuffer
    // empty.
    bool hasIndexBuffer = false;
    std::string vertexBuffer, indexBuffer;
    std::vector<Chunk> chunks;
};

// A little-endian "MESH" file read through the GFF reader.
inline Mesh ReadMesh(const std::string& file)
{
    Mesh m;
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    GFFReader r(bytes, static_cast<uint32_t>(file.size()));
    // Each step that fails (no field, no data offset, kNone, no count) returns an empty string.
    // Otherwise it copies count - 1 of the 16-bit units after the 32-bit count, and stops early at
    // the end of the data. So a count of 5 gives four characters, and any unit from 0x80 up
    // becomes '?'.
    auto str = [&](const GFFReader::StructHandle& h, uint32_t label) {
        std::string out;
        const GFFReader::Field f = r.FindField(h, label);
        uint32_t at = 0, count = 0;
        if (!f || !r.ReadData32(h.offset + f->offset, at) || at == GFF::kNone || !r.ReadData32(at, count)) return out;
        for (uint32_t i = 0; i + 1 < count && r.DataRangeInside(at + 4 + 2ull * i, 2); ++i) {
            uint16_t c;
            std::memcpy(&c, r.DataAt(at + 4 + 2 * i), 2);
            out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        }
        return out;
    };
    // outPresent is true whenever the list has a count, even a zero one. The bytes are copied as
    // they stand.
    auto bytesOf = [&](const GFFReader::StructHandle& h, uint32_t label, bool* outPresent = nullptr) {
        const GFFReader::ListView v = r.GetList<uint8_t>(h, r.FindField(h, label));
        if (outPresent) *outPresent = v.GetCountAddress() != nullptr;
        return v.IsEmpty() ? std::string() : std::string(reinterpret_cast<const char*>(v.GetElements()), v.GetCount());
    };
    const GFFReader::StructHandle top = r.GetTopLevelStruct();
    m.name = str(top, 2);
    // 0xDEAD and 0xEE mark fields the file leaves out.
    m.indexType = r.Get<uint32_t>(top, r.FindField(top, 8032), 0xDEAD);
    m.instanced = r.Get<uint8_t>(top, r.FindField(top, 8033), 0xEE);
    m.vertexBuffer = bytesOf(top, 8022);
    m.indexBuffer = bytesOf(top, 8023, &m.hasIndexBuffer);
    // Chunks come from the reference list at 8021, in list order.
    const GFFReader::StructList groups = r.GetReferenceList(top, r.FindField(top, 8021));
    for (uint32_t g = 0; g < groups.GetCount(); ++g) {
        const GFFReader::StructHandle h = groups[g];
        Chunk c;
        c.name = str(h, 2);
        for (uint32_t label : {8000u, 8001u, 8002u, 8003u, 8004u, 8005u, 8006u, 8007u, 8008u, 8009u, 8034u})
            c.u32[label] = r.Get<uint32_t>(h, r.FindField(h, label), 0xDEAD);
        const GFFReader::Field bf = r.FindField(h, 8020);
        if (bf) {
            // The embedded struct's handle uses the low 16 bits of the field's type as its struct
            // type, and the field's own position inside h as its offset.
            const GFFReader::StructHandle b{bf->type & 0xFFFF, h.offset + bf->offset};
            c.min = r.Get<GFF::Vector4f>(b, r.FindField(b, 8017), {});
            c.max = r.Get<GFF::Vector4f>(b, r.FindField(b, 8018), {});
            c.centre = r.Get<GFF::Vector4f>(b, r.FindField(b, 8019), {});
        }
        const GFFReader::StructList decl = r.GetStructList(h, r.FindField(h, 8025));
        for (uint32_t i = 0; i < decl.GetCount(); ++i) {
            const GFFReader::StructHandle d = decl[i];
            c.declaration.push_back({r.Get<int32_t>(d, r.FindField(d, 8026), 99), r.Get<int32_t>(d, r.FindField(d, 8027), 99),
                                     r.Get<uint32_t>(d, r.FindField(d, 8028), 99), r.Get<uint32_t>(d, r.FindField(d, 8029), 99),
                                     r.Get<uint32_t>(d, r.FindField(d, 8030), 99), r.Get<uint32_t>(d, r.FindField(d, 8031), 99)});
        }
        const GFFReader::StructList strm = r.GetStructList(h, r.FindField(h, 8011));
        for (uint32_t i = 0; i < strm.GetCount(); ++i) {
            const GFFReader::StructHandle s = strm[i];
            c.streams.push_back({bytesOf(s, 8024), r.Get<uint32_t>(s, r.FindField(s, 8012), 99),
                                 r.Get<uint32_t>(s, r.FindField(s, 8013), 99), r.Get<uint32_t>(s, r.FindField(s, 8014), 99),
                                 r.Get<uint8_t>(s, r.FindField(s, 8015), 99), r.Get<uint8_t>(s, r.FindField(s, 8016), 99)});
        }
        m.chunks.push_back(std::move(c));
    }
    return m;
}

// The result of one run over one input file.
struct Conversion {
    TestSupport::ProcessResult run;
    // True only when the output file could be read back; output is empty otherwise.
    bool written = false;
    std::string output; // the output file's bytes
    std::string log;    // ASSETPROC_LOG lines
};

// Writes `xml` as `inputName` into a fresh folder, converts it with "mmdtogff" for the
// platform, and reads `outputName` from the output folder.
inline Conversion Convert(const std::string& inputName, const std::string& xml, const std::string& outputName,
                          const std::string& platform = "pc")
{
    TestSupport::TempDir dir;
    // EXPECT rather than ASSERT, so a failed write still runs the tool and reports its result.
    EXPECT_TRUE(TestSupport::WriteFile(dir / inputName, xml));
    Conversion c;
    // The tool is told where to write its log through the ASSETPROC_LOG variable; the file is read
    // back after the run.
    const std::string log = dir / "log.txt";
    c.run = TestSupport::RunAssetProc({"-outdir", dir / "out", "-platform", platform, "mmdtogff", dir / inputName}, "",
                                      {"ASSETPROC_LOG=" + log});
    c.written = TestSupport::ReadFile(dir / ("out/" + outputName), c.output);
    // A missing log leaves c.log empty; its result is not checked.
    TestSupport::ReadFile(log, c.log);
    return c;
}

// Reads a T at a byte offset without alignment demands. An offset too close to the end gives a
// zero T rather than reading past the end: with 4 bytes, At<uint32_t>(s, 1) needs 1 + 4 = 5 bytes,
// so it returns 0.
template <typename T>
T At(const std::string& bytes, size_t offset)
{
    T v{};
    if (offset + sizeof(T) <= bytes.size()) std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
}

// A mesh export with the given groups (MESHGROUP elements with their DATA streams).
inline std::string MeshXml(const std::string& groups, const std::string& name = "mesh")
{
    // Both name and groups go into the text unescaped, so a caller can pass any markup, including
    // broken markup, for groups.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MODELMESHDATA Name=\"" + name + "\" Version=\"1\">\n" + groups +
           "</MODELMESHDATA>\n";
}

} // namespace MeshTest
