#include "processors/byteswap/ProcessorGFFByteSwap.h"

#include "base/FileAccess.h"
#include "geometry/MeshFormat.h"
#include "geometry/VertexElements.h"
#include "gff/GFFByteOrder.h"
#include "gff/GFFReader.h"
#include "gff/GFFWriter.h"
#include "platform/Platform.h"
#include "base/VxLog.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The lines the log names for these reports: fixed numbers users have always seen.
constexpr int kLineByteSwappingAdditionalStreams = 298;

using namespace MeshFormat; // the labels of the mesh file

namespace {

constexpr const char16_t* kSource = u"ProcessorGFFByteSwap";

// Lines of the reports this file adds to the documented ones.
constexpr int kLineOpenFailed = 57;
constexpr int kLineReadFailed = 66;
constexpr int kLineNotGff = 75;
constexpr int kLineWriteFailed = 118;
constexpr int kLineOutputOpenFailed = 123;
constexpr int kLineNotConverted = 105;
constexpr int kLineUnknownPlatform = 245;
constexpr int kLineOutsideVertexBuffer = 290;
constexpr int kLineGroupsOverlap = 291;
constexpr int kLineElementsOverlap = 292;

// Writes the parts of an output on a second thread while the next part is read and converted:
// the system's copies out of the input and into the output then run side by side. One part is
// in hand at a time. Without a thread (not started, or none could be had) each part is written
// on the spot.
class PartWriter {
public:
    explicit PartWriter(FileAccess& output) : m_output(output) {}
    ~PartWriter()
    {
        if (!m_thread) return;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        Platform::ThreadJoin(m_thread);
    }
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;

    // Null when no thread can be had: written on the spot then.
    void Start() { m_thread = Platform::ThreadStart([this] { Run(); }, kStackBytes); }
    // Hands `size` bytes over; they must stay as they are until Wait returns. The caller waits
    // before each part, so nothing is handed over after a failed write.
    void Write(const uint8_t* bytes, uint32_t size)
    {
        if (!m_thread) {
            m_failed = m_output.Write(bytes, 1, size) != size;
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_bytes = bytes;
            m_size = size;
            m_pending = true;
        }
        m_changed.notify_all();
    }
    // Waits for the part in hand: false when a write so far failed.
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_pending; });
        return !m_failed;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            m_changed.wait(lock, [this] { return m_pending || m_stop; });
            if (!m_pending) return;
            const uint8_t* bytes = m_bytes;
            const uint32_t size = m_size;
            lock.unlock();
            bool written = false;
            try {
                written = m_output.Write(bytes, 1, size) == size;
            } catch (...) {
                // (a fuzz build's assertion) a failed write
            }
            lock.lock();
            m_failed = !written;
            m_pending = false;
            m_changed.notify_all();
        }
    }

    static constexpr size_t kStackBytes = 64u << 10; // a system call's worth
    FileAccess& m_output;
    void* m_thread = nullptr; // Platform::ThreadStart's
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const uint8_t* m_bytes = nullptr;
    uint32_t m_size = 0;
    bool m_pending = false;
    bool m_failed = false;
    bool m_stop = false;
};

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
    // Nothing of the group to convert: no vertices, or no declaration.
    bool IsEmpty() const { return vertexCount == 0 || elements.empty(); }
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
        layout.elements.push_back(DeclElement{reader.Get<int32_t>(d, reader.FindField(d, kLabelDeclStream), 0),
                                              reader.Get<int32_t>(d, reader.FindField(d, kLabelDeclOffset), 0),
                                              UnitsOf(reader.Get<uint32_t>(d, reader.FindField(d, kLabelDeclType), 0))});
    }
    return layout;
}

bool OutsideVertexBuffer(uint32_t group)
{
    Log(kSource, kLineOutsideVertexBuffer, LOG_ERROR, "Vertices of mesh group %u lie outside the vertex buffer", group);
    return false;
}

// What the mesh buffers' conversion reads and checks before it changes a byte.
struct MeshPlan {
    uint32_t indexType = 0;
    GFFReader::ListView indices;
    GFFReader::ListView vertices;
    GFFReader::StructList groups;
    std::vector<GroupLayout> layouts; // as checked, one per group
    bool separateStreams = false;     // an element of a stream other than 0 (not converted)
};

// Reads the mesh's buffers and groups and checks that each byte would be reversed at most
// once; false (with the report when `report`) when they do not allow it.
bool ReadMeshPlan(const GFFReader& reader, MeshPlan& plan, bool report)
{
    const GFFReader::StructHandle top = reader.GetTopLevelStruct();
    plan.indexType = reader.Get<uint32_t>(top, reader.FindField(top, kLabelMeshIndexType), 0);
    plan.indices = reader.GetList<uint8_t>(top, reader.FindField(top, kLabelIndexBuffer));
    plan.vertices = reader.GetList<uint8_t>(top, reader.FindField(top, kLabelVertexBuffer));
    if (plan.vertices.IsEmpty()) return true; // no vertex base: nothing of the groups to convert
    const GFFReader::ListView& indices = plan.indices;
    const GFFReader::ListView& vertices = plan.vertices;
    const uint64_t bufferSize = vertices.GetCount();
    if (!indices.IsEmpty() && indices.GetElements() < vertices.GetElements() + bufferSize &&
        vertices.GetElements() < indices.GetElements() + indices.GetCount()) {
        if (report) Log(kSource, kLineGroupsOverlap, LOG_ERROR, "The index buffer overlaps the vertex buffer");
        return false;
    }

    plan.groups = reader.GetReferenceList(top, reader.FindField(top, kLabelChunks));
    const GFFReader::StructList& groups = plan.groups;
    // Each byte is reversed at most once, so that doing it again undoes it exactly: the
    // groups' runs of the buffer are disjoint, and so are the elements of a vertex, which lie
    // inside its stride. The runs are checked before anything is changed.
    std::vector<std::pair<uint64_t, uint64_t>> runs; // [first byte, last byte] of each group
    uint64_t spanned = 0;
    for (uint32_t g = 0; g < groups.GetCount(); ++g) {
        plan.layouts.push_back(ReadGroupLayout(reader, groups[g]));
        const GroupLayout& layout = plan.layouts.back();
        if (layout.IsEmpty()) continue;
        std::vector<std::pair<int64_t, int64_t>> parts; // [offset, end) of the swapped elements
        for (const DeclElement& e : layout.elements) {
            if (e.stream == 0 && e.units.unitSize != 0)
                parts.emplace_back(e.offset, static_cast<int64_t>(e.offset) + e.units.unitSize * e.units.units);
            plan.separateStreams = plan.separateStreams || e.stream > 0;
        }
        std::sort(parts.begin(), parts.end());
        for (size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].first < 0 || parts[i].second > static_cast<int64_t>(layout.stride) ||
                (i > 0 && parts[i].first < parts[i - 1].second)) {
                if (report)
                    Log(kSource, kLineElementsOverlap, LOG_ERROR,
                        "Vertex elements of mesh group %u overlap or lie outside the vertex stride", g);
                return false;
            }
        }
        // Every vertex of the group lies inside the vertex buffer, so the conversion is bounded
        // by the buffer's size; each element is checked against the buffer as well.
        if (layout.stride == 0 || layout.vertexOffset >= bufferSize ||
            (layout.vertexCount - 1) > (bufferSize - layout.vertexOffset - 1) / layout.stride) {
            if (report) OutsideVertexBuffer(g);
            return false;
        }
        // Groups of a mesh hold disjoint runs of the buffer (a vertex swapped twice would be
        // back in little-endian order), so together they span no more than the buffer: this also
        // bounds the work a file can ask for.
        const uint64_t last = static_cast<uint64_t>(layout.vertexCount - 1) * layout.stride; // the last vertex's start
        spanned += last + 1;
        runs.emplace_back(layout.vertexOffset, layout.vertexOffset + last + layout.stride - 1);
        if (spanned > bufferSize) {
            if (report) Log(kSource, kLineGroupsOverlap, LOG_ERROR, "Mesh groups overlap in the vertex buffer (group %u)", g);
            return false;
        }
    }
    std::sort(runs.begin(), runs.end());
    for (size_t i = 1; i < runs.size(); ++i) {
        if (runs[i].first <= runs[i - 1].second) {
            if (report)
                Log(kSource, kLineGroupsOverlap, LOG_ERROR, "Mesh groups overlap in the vertex buffer (group %u)",
                    static_cast<uint32_t>(i));
            return false;
        }
    }
    return true;
}

// The index buffer's units: 16-bit or 32-bit indices by the index type; none for another type.
uint32_t IndexUnitSize(uint32_t indexType) { return indexType == 0 ? 2 : indexType == 1 ? 4 : 0; }

// Reverses, in `data` (data-block bytes from offset `from`), the units of a checked plan's
// vertex and index buffers that start in [from, from + count) (a unit may end up to 3 bytes
// later; `data` holds those bytes too). `dataStart` is the data block's first byte in memory
// when the plan was read.
void ApplyMeshPlan(const MeshPlan& plan, const uint8_t* dataStart, uint8_t* data, uint64_t from, uint64_t count)
{
    const uint64_t end = from + count;
    // Units of `size` bytes at first + k * step (k below n) that start in [from, end).
    auto each = [&](uint64_t first, uint64_t step, uint64_t n, uint32_t size) {
        if (n == 0 || first >= end) return;
        const uint64_t lo = first >= from ? 0 : (from - first + step - 1) / step;
        const uint64_t hi = std::min<uint64_t>(n, (end - first + step - 1) / step);
        uint8_t* p = data + (first + lo * step - from);
        if (size == 2)
            for (uint64_t k = lo; k < hi; ++k, p += step) GFF::Swap16At(p);
        else
            for (uint64_t k = lo; k < hi; ++k, p += step) GFF::Swap32At(p);
    };
    if (!plan.vertices.IsEmpty()) {
        const uint64_t buffer = static_cast<uint64_t>(plan.vertices.GetElements() - dataStart);
        for (const GroupLayout& layout : plan.layouts) {
            if (layout.IsEmpty()) continue;
            for (const DeclElement& e : layout.elements) {
                if (e.stream != 0 || e.units.unitSize == 0) continue;
                for (uint32_t u = 0; u < e.units.units; ++u)
                    each(buffer + layout.vertexOffset + static_cast<uint64_t>(e.offset) + u * e.units.unitSize, layout.stride,
                         layout.vertexCount, e.units.unitSize);
            }
        }
    }
    const uint32_t indexUnit = IndexUnitSize(plan.indexType);
    if (!plan.indices.IsEmpty() && indexUnit != 0)
        each(static_cast<uint64_t>(plan.indices.GetElements() - dataStart), indexUnit, plan.indices.GetCount() / indexUnit,
             indexUnit);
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
    MeshPlan plan;
    if (!ReadMeshPlan(reader, plan, true)) return false;
    if (!plan.vertices.IsEmpty()) {
        uint8_t* base = file + (plan.vertices.GetElements() - reader.GetBytes());
        const uint64_t bufferSize = plan.vertices.GetCount();
        const GFFReader::StructList& groups = plan.groups;
        for (uint32_t g = 0; g < groups.GetCount(); ++g) {
            // Read again, as the conversion always has: the layout of a group whose fields lie in
            // the vertices of one before it reads as it is now.
            const GroupLayout layout = ReadGroupLayout(reader, groups[g]);
            if (layout.IsEmpty()) continue;
            for (uint32_t v = 0; v < layout.vertexCount; ++v) {
                const uint64_t vertex = layout.vertexOffset + static_cast<uint64_t>(v) * layout.stride;
                for (const DeclElement& e : layout.elements) {
                    if (e.stream > 0) {
                        if (reportSeparateStreams)
                            Log(kSource, kLineByteSwappingAdditionalStreams, LOG_ERROR, "Byte swapping of additional streams not implemented yet");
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
    }
    const uint32_t indexUnit = IndexUnitSize(plan.indexType);
    if (!plan.indices.IsEmpty() && indexUnit != 0)
        GFF::SwapUnits(file + (plan.indices.GetElements() - reader.GetBytes()), indexUnit, plan.indices.GetCount() / indexUnit);
    return true;
}

VxDynArray<VxString> ProcessorGFFByteSwap::OutputPaths(const VxString& inputPath, const VxString& outputFolder) const
{
    return {outputFolder + FileNameOf(inputPath)}; // the input's own name
}

// The conversion of a PC mesh to a console's order in one pass: its tables, its data's plan and
// its buffers' plan are read from a read-only view of the file (only the pages they touch are
// read), then the file is read a part at a time, converted and written. Every check of the
// conversion in memory is made, before a byte is written. A file that does not suit this pass
// (separate vertex streams, mesh buffers that other data lies over, anything the reader or a
// check would report) is left to the conversion in memory, which gives the same bytes and every
// report.
ProcessorGFFByteSwap::Streamed ProcessorGFFByteSwap::ConvertStreamed(FileAccess& input, uint32_t size,
                                                                    const VxString& inputPath,
                                                                    const VxString& outputPath) const
{
    // Only a PC mesh going to a console: its bulk is the buffers, which a few group layouts
    // describe. A file of typed data throughout converts faster in memory (a unit at a time from
    // a plan costs more than reversing it in place: 1.85x the CPU time on the benchmark's file).
    if (!inputPath.EndsWith(u".msh") || m_platform == GFF::kPlatformPC) return Streamed::kNotSuited;
    struct View {
        const uint8_t* bytes;
        uint32_t size;
        ~View() { Platform::UnmapFileView(bytes, size); }
    } view{input.MapReadOnly(size), size};
    if (!view.bytes) return Streamed::kNotSuited;
    GFF::Tables tables;
    if (GFF::ReadTables(view.bytes, size, GFF::ByteOrder::kFromPlatform, tables) || tables.platform != GFF::kPlatformPC)
        return Streamed::kNotSuited;

    // The mesh buffers, read without a report. They must be converted as the conversion in
    // memory converts them before the data: so neither what their plan was read from nor what
    // the data's conversion reads or reverses may lie in them.
    MeshPlan meshPlan;
    GFFReader reader(tables, GFFReader::kQuiet);
    GFFReader::Observation seen;
    reader.Observe(&seen);
    if (!ReadMeshPlan(reader, meshPlan, false) || seen.noticed || meshPlan.separateStreams) return Streamed::kNotSuited;
    std::vector<std::pair<uint64_t, uint64_t>> buffers; // data-block [first, last] of each buffer
    for (const GFFReader::ListView& list : {meshPlan.vertices, meshPlan.indices})
        if (!list.IsEmpty())
            buffers.emplace_back(list.GetElements() - tables.Data(), list.GetElements() - tables.Data() + list.GetCount() - 1);
    for (const auto& [at, bytes] : seen.reads)
        for (const auto& [first, last] : buffers)
            if (at <= last && first < at + bytes) return Streamed::kNotSuited;
    GFF::SwapPlan dataPlan;
    if (GFF::PlanByteOrder(tables, dataPlan)) return Streamed::kNotSuited;
    for (const auto& [first, last] : buffers)
        if (dataPlan.Touches(first, last)) return Streamed::kNotSuited;

    // The header and tables, converted whole (they lie before the data block).
    std::vector<uint8_t> head(view.bytes, view.bytes + tables.dataOffset);
    GFF::SwapTableNumbers(tables, head.data());
    GFF::Store32(head.data() + GFF::kHeaderPlatform, m_platform);
    dataPlan.ReportUnsupportedType();

    FileAccess output(outputPath, FileAccess::kGenericWrite, FileAccess::kCreateAlways);
    if (!output.IsValid()) {
        Log(kSource, kLineOutputOpenFailed, LOG_WARNING, "Failed to open file [%ls]", outputPath);
        return Streamed::kFailed;
    }
    output.Reserve(size);
    // A part of the file at a time, with the few bytes after it: a unit that starts in the part
    // may end in them, and they are carried over converted to the next part. Two buffers: one is
    // filled while the other is written (from two parts on, on a second thread). The reports are
    // those of one part after the other: a write that failed is reported before a later read.
    constexpr uint32_t kPart = 1u << 20, kCarry = 8;
    std::vector<uint8_t> parts[2] = {std::vector<uint8_t>(kPart + kCarry),
                                     std::vector<uint8_t>(size > kPart ? kPart + kCarry : 0)};
    PartWriter writer(output);
    if (size > 2 * kPart) writer.Start();
    auto writeFailed = [&] {
        Log(kSource, kLineWriteFailed, LOG_WARNING, "Failed to write out GFF file [%ls]", outputPath);
        return Streamed::kFailed;
    };
    uint32_t held = 0; // bytes of the buffer read already (the carry)
    int filling = 0;
    for (uint64_t at = 0; at < size; at += kPart) {
        std::vector<uint8_t>& buffer = parts[filling];
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kPart + kCarry, size - at));
        if (want > held && input.Read(buffer.data() + held, 1, want - held) != want - held) {
            if (!writer.Wait()) return writeFailed();
            Log(kSource, kLineReadFailed, LOG_WARNING, "Failed to read file [%ls]", inputPath);
            output.Abandon();
            return Streamed::kFailed;
        }
        const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(kPart, size - at));
        if (at < tables.dataOffset)
            std::memcpy(buffer.data(), head.data() + at, static_cast<size_t>(std::min<uint64_t>(want, tables.dataOffset - at)));
        if (at + part > tables.dataOffset) {
            const uint64_t from = std::max<uint64_t>(at, tables.dataOffset); // file offset of the part's first data byte
            uint8_t* data = buffer.data() + (from - at);
            const uint64_t dataFrom = from - tables.dataOffset, count = at + part - from;
            dataPlan.Apply(data, dataFrom, count);
            ApplyMeshPlan(meshPlan, tables.Data(), data, dataFrom, count);
        }
        if (!writer.Wait()) return writeFailed(); // the other buffer is free again
        writer.Write(buffer.data(), part);
        held = want - part;
        if (held) std::memcpy(parts[1 - filling].data(), buffer.data() + part, held);
        filling = 1 - filling;
    }
    if (!writer.Wait()) return writeFailed();
    return Streamed::kWritten;
}

bool ProcessorGFFByteSwap::Process(const VxString& inputPath, const VxString& outputFolder)
{
    const VxString outputPath = OutputPaths(inputPath, outputFolder)[0];
    FileAccess input(inputPath, FileAccess::kGenericRead, FileAccess::kOpenExisting);
    if (!input.IsValid()) {
        Log(kSource, kLineOpenFailed, LOG_WARNING, "Failed to open file [%ls]", inputPath);
        return false;
    }
    const uint32_t size = input.GetSize();
    // A PC mesh going to a console is converted from a read-only view of it and written in one
    // pass; any other file, and one that does not suit that pass (or is damaged), is read whole
    // and converted in memory, which also gives every report.
    if (size != 0xFFFFFFFFu) {
        const Streamed streamed = ConvertStreamed(input, size, inputPath, outputPath);
        if (streamed != Streamed::kNotSuited) return streamed == Streamed::kWritten;
    }

    struct FreeBuffer {
        void operator()(uint8_t* p) const { Platform::FreeLargeBuffer(p); }
    };
    std::unique_ptr<uint8_t[], FreeBuffer> buffer(static_cast<uint8_t*>(Platform::AllocateLargeBuffer(size)));
    if (!buffer || input.Read(buffer.get(), 1, size) != size) {
        Log(kSource, kLineReadFailed, LOG_WARNING, "Failed to read file [%ls]", inputPath);
        return false;
    }
    input.Close();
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
        Log(kSource, kLineOutputOpenFailed, LOG_WARNING, "Failed to open file [%ls]", outputPath);
        return false;
    }
    if (output.Write(file, 1, size) != size) {
        Log(kSource, kLineWriteFailed, LOG_WARNING, "Failed to write out GFF file [%ls]", outputPath);
        return false;
    }
    return true;
}
