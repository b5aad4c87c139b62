#include "processors/byteswap/ProcessorGFFByteSwap.h"

#include "base/FileAccess.h"
#include "geometry/VertexElements.h"
#include "gff/GFFByteOrder.h"
#include "gff/GFFReader.h"
#include "gff/GFFWriter.h"
#include "platform/Platform.h"
#include "base/VxLog.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr const char16_t* kSource = u"ProcessorGFFByteSwap";

// Lines of the reports this file adds to the documented ones.
constexpr int kLineNotGff = 75;
constexpr int kLineNotConverted = 105;
constexpr int kLineUnknownPlatform = 245;
constexpr int kLineOutsideVertexBuffer = 290;
constexpr int kLineGroupsOverlap = 291;
constexpr int kLineElementsOverlap = 292;

// Mesh labels.
constexpr uint32_t kLabelIndexType = 8032;    // UINT32: 0 = 16-bit, 1 = 32-bit indices
constexpr uint32_t kLabelIndexBuffer = 8023;  // list of UINT8
constexpr uint32_t kLabelVertexBuffer = 8022; // list of UINT8
constexpr uint32_t kLabelGroups = 8021;       // list of references to "chnk"
constexpr uint32_t kLabelStride = 8000;       // "chnk" UINT32
constexpr uint32_t kLabelVertexCount = 8001;  // "chnk" UINT32
constexpr uint32_t kLabelVertexOffset = 8006; // "chnk" UINT32, bytes into the vertex buffer
constexpr uint32_t kLabelDeclaration = 8025;  // "chnk" list of "decl"
constexpr uint32_t kLabelStream = 8026;       // "decl" INT32
constexpr uint32_t kLabelElementOffset = 8027; // "decl" INT32, bytes into the vertex
constexpr uint32_t kLabelElementType = 8028;  // "decl" UINT32

// Units reversed for a vertex element type code: {unit bytes, units}; {0, 0} leaves it.
struct ElementUnits {
    uint32_t unitSize;
    uint32_t units;
};
ElementUnits UnitsOf(uint32_t elementType)
{
    const Geometry::VertexElementType* t = Geometry::FindVertexElementType(elementType);
    return t ? ElementUnits{t->swapUnit, t->swapUnits} : ElementUnits{0, 0}; // unknown codes are left
}

struct DeclElement {
    int32_t stream;
    int32_t offset;
    ElementUnits units;
};

// What both passes over a mesh group read: its vertex run and its declaration.
struct GroupLayout {
    uint32_t stride;
    uint32_t vertexCount;
    uint32_t vertexOffset;
    std::vector<DeclElement> elements;
};

GroupLayout ReadGroupLayout(const GFFReader& reader, const GFFReader::StructHandle& group)
{
    GroupLayout layout{reader.Get<uint32_t>(group, reader.FindField(group, kLabelStride), 0),
                       reader.Get<uint32_t>(group, reader.FindField(group, kLabelVertexCount), 0),
                       reader.Get<uint32_t>(group, reader.FindField(group, kLabelVertexOffset), 0),
                       {}};
    const GFFReader::StructList decl = reader.GetStructList(group, reader.FindField(group, kLabelDeclaration));
    layout.elements.reserve(decl.GetCount());
    for (uint32_t e = 0; e < decl.GetCount(); ++e) {
        const GFFReader::StructHandle d = decl[e];
        layout.elements.push_back(DeclElement{reader.Get<int32_t>(d, reader.FindField(d, kLabelStream), 0),
                                              reader.Get<int32_t>(d, reader.FindField(d, kLabelElementOffset), 0),
                                              UnitsOf(reader.Get<uint32_t>(d, reader.FindField(d, kLabelElementType), 0))});
    }
    return layout;
}

bool OutsideVertexBuffer(uint32_t group)
{
    Log(kSource, kLineOutsideVertexBuffer, LOG_ERROR, "Vertices of mesh group %u lie outside the vertex buffer", group);
    return false;
}

} // namespace

bool ProcessorGFFByteSwap::SwapMeshBuffers(uint8_t* file, uint32_t size, bool reportSeparateStreams)
{
    return SwapMeshBuffers(GFFReader(file, size, GFFReader::kQuiet), file, reportSeparateStreams);
}

bool ProcessorGFFByteSwap::SwapMeshBuffers(const GFF::Tables& tables, uint8_t* file, bool reportSeparateStreams)
{
    return SwapMeshBuffers(GFFReader(tables, GFFReader::kQuiet), file, reportSeparateStreams);
}

// `reader` reads `file` (a console file is what this reads on purpose: no platform notice).
bool ProcessorGFFByteSwap::SwapMeshBuffers(const GFFReader& reader, uint8_t* file, bool reportSeparateStreams)
{
    const GFFReader::StructHandle top = reader.GetTopLevelStruct();
    const uint32_t indexType = reader.Get<uint32_t>(top, reader.FindField(top, kLabelIndexType), 0);

    const GFFReader::ListView indices = reader.GetList<uint8_t>(top, reader.FindField(top, kLabelIndexBuffer));
    auto swapIndices = [&]() {
        if (indices.IsEmpty()) return true;
        uint8_t* at = file + (indices.GetElements() - file);
        if (indexType == 0) GFF::SwapUnits(at, 2, indices.GetCount() / 2);
        else if (indexType == 1) GFF::SwapUnits(at, 4, indices.GetCount() / 4);
        return true;
    };

    const GFFReader::ListView vertices = reader.GetList<uint8_t>(top, reader.FindField(top, kLabelVertexBuffer));
    if (vertices.IsEmpty()) return swapIndices(); // no vertex base: nothing of the groups to convert
    uint8_t* base = file + (vertices.GetElements() - file);
    const uint64_t bufferSize = vertices.GetCount();
    if (!indices.IsEmpty() && indices.GetElements() < vertices.GetElements() + bufferSize &&
        vertices.GetElements() < indices.GetElements() + indices.GetCount()) {
        Log(kSource, kLineGroupsOverlap, LOG_ERROR, "The index buffer overlaps the vertex buffer");
        return false;
    }

    const GFFReader::StructList groups = reader.GetReferenceList(top, reader.FindField(top, kLabelGroups));
    // Each byte is reversed at most once, so that doing it again undoes it exactly: the
    // groups' runs of the buffer are disjoint, and so are the elements of a vertex, which lie
    // inside its stride. The runs are checked before anything is changed.
    std::vector<std::pair<uint64_t, uint64_t>> runs; // [first byte, last byte] of each group
    uint64_t spanned = 0;
    for (uint32_t g = 0; g < groups.GetCount(); ++g) {
        const GroupLayout layout = ReadGroupLayout(reader, groups[g]);
        const uint32_t stride = layout.stride;
        const uint32_t vertexCount = layout.vertexCount;
        const uint32_t vertexOffset = layout.vertexOffset;
        const std::vector<DeclElement>& elements = layout.elements;
        if (vertexCount == 0 || elements.empty()) continue;
        std::vector<std::pair<int64_t, int64_t>> parts; // [offset, end) of the swapped elements
        for (const DeclElement& e : elements)
            if (e.stream == 0 && e.units.unitSize != 0)
                parts.emplace_back(e.offset, static_cast<int64_t>(e.offset) + e.units.unitSize * e.units.units);
        std::sort(parts.begin(), parts.end());
        for (size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].first < 0 || parts[i].second > static_cast<int64_t>(stride) ||
                (i > 0 && parts[i].first < parts[i - 1].second)) {
                Log(kSource, kLineElementsOverlap, LOG_ERROR,
                    "Vertex elements of mesh group %u overlap or lie outside the vertex stride", g);
                return false;
            }
        }
        // Every vertex of the group lies inside the vertex buffer, so the loop below is
        // bounded by the buffer's size; each element is checked against the buffer as well.
        if (stride == 0 || vertexOffset >= bufferSize || (vertexCount - 1) > (bufferSize - vertexOffset - 1) / stride)
            return OutsideVertexBuffer(g);
        // Groups of a mesh hold disjoint runs of the buffer (a vertex swapped twice would be
        // back in little-endian order), so together they span no more than the buffer: this also
        // bounds the work a file can ask for.
        spanned += static_cast<uint64_t>(vertexCount - 1) * stride + 1;
        runs.emplace_back(vertexOffset, vertexOffset + static_cast<uint64_t>(vertexCount - 1) * stride + stride - 1);
        if (spanned > bufferSize) {
            Log(kSource, kLineGroupsOverlap, LOG_ERROR, "Mesh groups overlap in the vertex buffer (group %u)", g);
            return false;
        }
    }
    std::sort(runs.begin(), runs.end());
    for (size_t i = 1; i < runs.size(); ++i) {
        if (runs[i].first <= runs[i - 1].second) {
            Log(kSource, kLineGroupsOverlap, LOG_ERROR, "Mesh groups overlap in the vertex buffer (group %u)",
                static_cast<uint32_t>(i));
            return false;
        }
    }
    for (uint32_t g = 0; g < groups.GetCount(); ++g) {
        const GroupLayout layout = ReadGroupLayout(reader, groups[g]);
        const uint32_t stride = layout.stride;
        const uint32_t vertexCount = layout.vertexCount;
        const uint32_t vertexOffset = layout.vertexOffset;
        const std::vector<DeclElement>& elements = layout.elements;
        if (vertexCount == 0 || elements.empty()) continue;
        for (uint32_t v = 0; v < vertexCount; ++v) {
            const uint64_t vertex = vertexOffset + static_cast<uint64_t>(v) * stride;
            for (const DeclElement& e : elements) {
                if (e.stream > 0) {
                    if (reportSeparateStreams)
                        Log(kSource, 298, LOG_ERROR, "Byte swapping of additional streams not implemented yet");
                    continue;
                }
                if (e.stream < 0 || e.units.unitSize == 0) continue;
                const int64_t at = static_cast<int64_t>(vertex) + e.offset;
                const uint64_t bytes = static_cast<uint64_t>(e.units.unitSize) * e.units.units;
                if (at < 0 || static_cast<uint64_t>(at) > bufferSize || bytes > bufferSize - static_cast<uint64_t>(at))
                    return OutsideVertexBuffer(g);
                GFF::SwapUnits(base + at, e.units.unitSize, e.units.units);
            }
        }
    }
    return swapIndices();
}

VxDynArray<VxString> ProcessorGFFByteSwap::OutputPaths(const VxString& inputPath, const VxString& outputFolder) const
{
    return {outputFolder + FileNameOf(inputPath)}; // the input's own name
}

bool ProcessorGFFByteSwap::Process(const VxString& inputPath, const VxString& outputFolder)
{
    const VxString outputPath = OutputPaths(inputPath, outputFolder)[0];

    struct FreeBuffer {
        void operator()(uint8_t* p) const { Platform::FreeLargeBuffer(p); }
    };
    std::unique_ptr<uint8_t[], FreeBuffer> buffer;
    uint32_t size = 0;
    {
        FileAccess input(inputPath, FileAccess::kGenericRead, FileAccess::kOpenExisting);
        if (!input.IsValid()) {
            Log(kSource, 57, LOG_WARNING, "Failed to open file [%ls]", inputPath);
            return false;
        }
        size = input.GetSize();
        buffer.reset(static_cast<uint8_t*>(Platform::AllocateLargeBuffer(size)));
        if (!buffer || input.Read(buffer.get(), 1, size) != size) {
            Log(kSource, 66, LOG_WARNING, "Failed to read file [%ls]", inputPath);
            return false;
        }
    }
    uint8_t* file = buffer.get();

    // Only a GFF V4.0 file is rewritten, and only one whose tables are sound: anything else is
    // refused before a byte is changed. The byte order comes from the platform code: a code that
    // is none of the three says nothing about it, so such a file is refused rather than guessed
    // to be big-endian.
    GFF::Tables tables;
    const GFF::Failure failure = GFF::ReadTables(file, size, GFF::ByteOrder::kFromPlatform, tables);
    if (failure.reason == GFF::Fault::kShorterThanHeader || failure.reason == GFF::Fault::kNotGff) {
        Log(kSource, kLineNotGff, LOG_ERROR, "Not a GFF V4.0 file [%ls]", inputPath);
        return false;
    }
    if (failure.reason == GFF::Fault::kUnknownPlatform) {
        char code[5] = {};
        for (int i = 0; i < 4; ++i) {
            const uint8_t c = file[GFF::kHeaderPlatform + i];
            code[i] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        }
        Log(kSource, kLineUnknownPlatform, LOG_ERROR,
            "Unknown platform code [%hs] (not \"PC  \", \"PS3 \" or \"X360\"): the byte order of [%ls] is not known, nothing written",
            code, inputPath);
        return false;
    }
    if (failure) {
        GFF::ReportDamaged(failure);
        Log(kSource, kLineNotConverted, LOG_ERROR, "Damaged GFF file, nothing written [%ls]", inputPath);
        return false;
    }
    const uint32_t filePlatform = tables.platform;

    const bool fileLittle = filePlatform == GFF::kPlatformPC;
    const bool targetLittle = m_platform == GFF::kPlatformPC;
    const bool mesh = inputPath.EndsWith(u".msh");
    // One way and back again, the tables and the buffers they describe in the order a swap takes.
    // (A check leaves every byte as it was: separate streams, which a swap leaves alone, are not
    // reported then.)
    bool report = true;
    auto convert = [&](bool toBigEndian) {
        const GFF::Failure walk = GFF::ConvertByteOrder(tables, file, toBigEndian);
        if (walk) GFF::ReportDamaged(walk);
        return !walk;
    };
    auto toBig = [&] { return (!mesh || SwapMeshBuffers(tables, file, report)) && convert(true); };
    auto toLittle = [&] { return convert(false) && (!mesh || SwapMeshBuffers(tables, file, report)); };
    bool converted = true;
    if (fileLittle && !targetLittle) {
        converted = toBig();
    } else if (!fileLittle && targetLittle) {
        converted = toLittle();
    } else {
        // The same byte order: only the code changes, but the file is checked as a swap checks
        // it, by a swap and the swap back (which gives its bytes back exactly).
        report = false;
        converted = fileLittle ? toBig() && toLittle() : toLittle() && toBig();
    }
    if (!converted) {
        Log(kSource, kLineNotConverted, LOG_ERROR, "Damaged GFF file, nothing written [%ls]", inputPath);
        return false;
    }
    GFF::Store32(file + GFF::kHeaderPlatform, m_platform);

    FileAccess output(outputPath, FileAccess::kGenericWrite, FileAccess::kCreateAlways);
    if (!output.IsValid()) {
        Log(kSource, 123, LOG_WARNING, "Failed to open file [%ls]", outputPath);
        return false;
    }
    if (output.Write(file, 1, size) != size) {
        Log(kSource, 118, LOG_WARNING, "Failed to write out GFF file [%ls]", outputPath);
        return false;
    }
    return true;
}
