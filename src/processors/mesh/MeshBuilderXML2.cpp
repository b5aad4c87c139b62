/*
 * Builds a GFF mesh file from the callbacks of an XML parser. StartElement pushes an entry on
 * m_objects for each MODELMESHDATA, MESHGROUP or DATA element, CharacterData feeds text to the
 * innermost DATA builder, and EndElement finishes and pops the top entry. A finished stream goes
 * to its group. A finished group is placed at the running vertex and index offsets, written as a
 * chunk struct and handed to the mesh. Ending the mesh packs every group's vertices and indices
 * into two byte lists and links the chunk list. GenerateOutput makes the file only after a mesh
 * has ended and while no data was refused (m_failed).
 */
#include "processors/mesh/MeshBuilderXML2.h"

#include "processors/mesh/MeshChunkXMLBuilder.h"
#include "processors/mesh/MeshStreamDataXMLBuilder.h"

#include "geometry/StreamKeywords.h"

#include "base/VxLog.h"

#include <algorithm>
#include <cstring>

namespace GraphicsStructures {

using namespace Geometry;
using namespace MeshFormat;

namespace {

// Source name passed with every report and assertion of this builder.
const char16_t* const kSource = u"MeshBuilderXML2";

// The lines its reports give (part of the log text users see, so fixed numbers).
constexpr int kLineObjectNotEmpty = 172;
constexpr int kLineNoMeshForGroup = 181;
constexpr int kLineNoGroupForData = 189;
constexpr int kLineUnrecognizedTag = 197;
constexpr int kLineNothingToEnd = 217;
constexpr int kLineUnknownTag = 231;
constexpr int kLineDataWithoutGroup = 247;
constexpr int kLineDeclarationTooLarge = 267;
constexpr int kLineGroupTooLarge = 278;
constexpr int kLineGroupWithoutMesh = 282;
constexpr int kLineNoMeshGroups = 349;
constexpr int kLineMixedIndexFormats = 354;
constexpr int kLineBuffersTooLarge = 364;
constexpr int kLineDataRefused = 428;
constexpr int kLineNotReady = 432;

// A null name never matches, so attributes or tags without a name fall through to the other
// branches.
bool NameIs(const char16_t* name, std::u16string_view expected)
{
    return name && VxString::EqualsNoCaseAscii(name, expected);
}

GFF::Vector4f ToGff(const Vector4f& v) { return GFF::Vector4f{v.x, v.y, v.z, v.w}; }

// Zero bytes written in pieces of 16 (padding runs are at most 16 bytes per group).
void WriteZeros(GFFWriter& writer, uint64_t offset, uint64_t size)
{
    static const uint8_t kZeros[64] = {};
    // Writes at most sizeof(kZeros) bytes per call, so 100 bytes go out as 64, then 36; a size of
    // 0 writes nothing.
    while (size > 0) {
        const uint32_t n = size < sizeof(kZeros) ? static_cast<uint32_t>(size) : static_cast<uint32_t>(sizeof(kZeros));
        writer.WriteData(static_cast<uint32_t>(offset), kZeros, n);
        offset += n;
        size -= n;
    }
}

} // namespace

// ---- MeshXMLBuilder ----

void MeshXMLBuilder::SetAttributeList(const char16_t** attributes)
{
    if (!attributes) return;
    // Attributes come as name/value pairs and the list ends at the first null name or value. If a
    // name is repeated, the later value wins.
    for (const char16_t** a = attributes; a[0] && a[1]; a += 2) {
        if (NameIs(a[0], u"Name")) {
            m_name = VxString(a[1]);
        } else if (NameIs(a[0], u"Version")) {
            m_version = ReadDecimalAttribute(a[1]);
        }
    }
}

void MeshXMLBuilder::AddChunk(std::unique_ptr<MeshChunk> chunk, uint32_t structOffset)
{
    // m_chunks and m_chunkStructs stay the same length, so entry i of one belongs to entry i of
    // the other. EndMesh passes the struct offsets in this order to the chunk list.
    m_chunks.push_back(std::move(chunk));
    m_chunkStructs.push_back(structOffset);
}

// ---- MeshBuilderXML2 ----

MeshBuilderXML2::MeshBuilderXML2(XMLParser2::IXMLParser* parser, void* device)
    : XMLBuilderBase(parser), m_writer(kFileType, kFileVersion), m_device(device)
{
    // The schema must be in the writer before any struct is created; the type indices kept here
    // are what CreateStruct and the list calls take later.
    GFF::DefinedTypes types;
    GFF::DefineSchema(m_writer, kSchema, types);
    m_declType = types.TypeIndex(kStructDeclaration);
    m_boundsType = types.TypeIndex(kStructBounds);
    m_streamType = types.TypeIndex(kStructStream);
    m_chunkType = types.TypeIndex(kStructChunk);
}

MeshBuilderXML2::~MeshBuilderXML2() = default;

void MeshBuilderXML2::StartElement(const char16_t* name, const char16_t** attributes)
{
    if (NameIs(name, u"MODELMESHDATA")) {
        // A mesh is expected only at the bottom of an empty stack. After the report it is still
        // pushed.
        if (!m_objects.empty()) Assert(kSource, kLineObjectNotEmpty, "Current object should be empty!");
        auto mesh = std::make_unique<MeshXMLBuilder>();
        mesh->SetAttributeList(attributes);
        // Each mesh has buffers of its own: its groups are placed from the start of them.
        m_vertexOffset = 0;
        m_indexStart = 0;
        m_lastInstanced = false;
        m_objects.push_back(Entry{kMesh, std::move(mesh)});
    } else if (NameIs(name, u"MESHGROUP")) {
        if (m_objects.empty()) Assert(kSource, kLineNoMeshForGroup, "Current object should not be empty!");
        auto group = std::make_unique<MeshChunkXMLBuilder>();
        group->SetAttributeList(attributes);
        // The group's text and stream counters start again here; EndMeshGroup bounds the group's
        // vertex block with them.
        m_groupTextLength = 0;
        m_groupStreams = 0;
        ++m_meshGroupCount;
        m_objects.push_back(Entry{kMeshGroup, std::move(group)});
    } else if (NameIs(name, u"DATA")) {
        if (m_objects.empty()) Assert(kSource, kLineNoGroupForData, "Current object should not be empty!");
        auto stream = std::make_unique<StreamDataXMLBuilder>();
        stream->SetAttributeList(attributes);
        // The text limit is the input size, so a stream cannot collect more text than the input
        // holds.
        stream->SetTextLimit(m_inputSize);
        // May be null, and the stream builder then works without a scan thread.
        stream->SetScanThread(ScanThreadForStream());
        m_objects.push_back(Entry{kStream, std::move(stream)});
    } else if (NameIs(name, u"Meta")) {
        m_inMeta = true;
    } else {
        Log(kSource, kLineUnrecognizedTag, LOG_ERROR, "Unrecognized tag [%ls]: ignoring", name);
    }
}

Geometry::ScanThread* MeshBuilderXML2::ScanThreadForStream()
{
    // The scan thread starts lazily on the first DATA element, and only when the input size is
    // known, non-zero and at least minimumInput. A failed start sets m_scanThreadRefused so no
    // retry is made. A started thread serves all later streams until EndMesh drops it.
    if (!m_scanThread && !m_scanThreadRefused && m_inputSize != kInputSizeUnknown && m_inputSize > 0 &&
        m_inputSize >= m_scanSettings.minimumInput) {
        m_scanThread = Geometry::ScanThread::Start(m_scanSettings);
        m_scanThreadRefused = !m_scanThread;
    }
    return m_scanThread.get();
}

void MeshBuilderXML2::CharacterData(const char16_t* text, int length)
{
    // Text inside Meta, outside any element, or directly under a mesh or group is dropped; only
    // DATA collects text.
    if (m_inMeta || m_objects.empty() || length <= 0) return;
    Entry& top = m_objects.back();
    if (top.kind == kStream)
        static_cast<StreamDataXMLBuilder*>(top.builder.get())->AppendText(text, static_cast<size_t>(length));
}

bool MeshBuilderXML2::CharacterDataUtf8(const char* text, size_t length)
{
    // Text CharacterData ignores is taken (and ignored) as it is.
    if (m_inMeta || m_objects.empty() || m_objects.back().kind != kStream) return true;
    // The caller gets the stream builder's result unchanged.
    return static_cast<StreamDataXMLBuilder*>(m_objects.back().builder.get())->AppendToScanThread(text, length);
}

void MeshBuilderXML2::EndElement(const char16_t* name)
{
    if (NameIs(name, u"Meta")) {
        m_inMeta = false;
        return;
    }
    // Unrecognized start tags pushed nothing, so their closing tags must not pop an entry.
    if (!NameIs(name, u"MODELMESHDATA") && !NameIs(name, u"MESHGROUP") && !NameIs(name, u"DATA")) return;
    if (m_objects.empty()) {
        Assert(kSource, kLineNothingToEnd, "Current object should not be empty");
        return;
    }
    // The handler is chosen by the kind of the top entry, not by the closing tag's name.
    switch (m_objects.back().kind) {
    case kStream:
        EndStream();
        break;
    case kMeshGroup:
        EndMeshGroup();
        break;
    case kMesh:
        EndMesh();
        break;
    default:
        Assert(kSource, kLineUnknownTag, "Unknown Tag");
        break;
    }
    // Popping destroys the entry along with whatever its builder still holds, such as a rejected
    // stream or group.
    if (!m_objects.empty()) m_objects.pop_back();
}

void MeshBuilderXML2::EndStream()
{
    auto* stream = static_cast<StreamDataXMLBuilder*>(m_objects.back().builder.get());
    // Counted before Finish, so the text of a rejected stream still counts toward the group's
    // bound.
    m_groupTextLength += stream->GetTextLength();
    ++m_groupStreams;
    if (!stream->Finish()) { // an invalid stream is deleted with its entry
        if (stream->IsDropped()) m_failed = true; // its values would be missing from the file
        return;
    }
    // A stream's parent must be the entry just below it on the stack.
    if (m_objects.size() < 2 || m_objects[m_objects.size() - 2].kind != kMeshGroup) {
        Assert(kSource, kLineDataWithoutGroup, "Major error - parent is not a mesh group helper");
        return;
    }
    auto* group = static_cast<MeshChunkXMLBuilder*>(m_objects[m_objects.size() - 2].builder.get());
    group->AddStream(stream->TakeStream());
}

void MeshBuilderXML2::EndMeshGroup()
{
    auto* group = static_cast<MeshChunkXMLBuilder*>(m_objects.back().builder.get());
    MeshChunk& chunk = group->GetChunk();
    // The position is set before Finish, so the chunk carries the offsets it takes if accepted. A
    // rejected group leaves the running offsets where they were.
    chunk.vertexOffset = static_cast<uint32_t>(m_vertexOffset);
    chunk.firstIndex = static_cast<uint32_t>(m_indexStart);
    if (!group->Finish(true)) return; // an invalid group is deleted with its entry
    // The vertex block repeats elements (frequency, instancing), so it is bounded as its
    // streams are: no more than their text could describe.
    const uint64_t block = static_cast<uint64_t>(chunk.vertexStride) * chunk.vertexCount;
    // For example, two streams with 1000 characters in all allow 1000 × kBytesPerCharacter + 2 ×
    // kBytesWithoutText bytes.
    const uint64_t declarable = m_groupTextLength * StreamDataXMLBuilder::kBytesPerCharacter +
                                m_groupStreams * StreamDataXMLBuilder::kBytesWithoutText;
    if (block > declarable) {
        Log(kSource, kLineDeclarationTooLarge, LOG_ERROR,
            "Mesh group %ls declares a vertex block of %llu bytes, more than the text of its streams "
            "(%llu characters) can describe (at most %llu): refused",
            chunk.name, static_cast<unsigned long long>(block), static_cast<unsigned long long>(m_groupTextLength),
            static_cast<unsigned long long>(declarable));
        m_failed = true;
        return;
    }
    // The padded size is used, so the next group starts on the padded boundary. Both running
    // values must stay within 32 bits because the chunk fields are uint32_t.
    const uint64_t nextVertexOffset = m_vertexOffset + chunk.PaddedVertexBytes();
    const uint64_t nextIndexStart = m_indexStart + chunk.indexCount;
    if (nextVertexOffset > 0xFFFFFFFFull || nextIndexStart > 0xFFFFFFFFull) {
        Log(kSource, kLineGroupTooLarge, LOG_ERROR, "Invalid mesh group %ls", chunk.name);
        return;
    }
    // Groups are attached to the entry at the bottom of the stack, which must be the mesh.
    if (m_objects.front().kind != kMesh) {
        Assert(kSource, kLineGroupWithoutMesh, "Major error - parent is not a model mesh data helper");
        return;
    }
    // The offsets advance only once every check has passed. A group at 0 with 48 padded bytes puts
    // the next group at 48.
    m_vertexOffset = nextVertexOffset;
    m_indexStart = nextIndexStart;
    // The flag of the last accepted group becomes the mesh's instanced flag in PackMesh.
    m_lastInstanced = chunk.isInstanced;
    uint32_t structOffset = GFF::kNone;
    WriteChunk(chunk, structOffset);
    static_cast<MeshXMLBuilder*>(m_objects.front().builder.get())->AddChunk(group->TakeChunk(), structOffset);
}

void MeshBuilderXML2::WriteChunk(const MeshChunk& chunk, uint32_t& outStructOffset)
{
    outStructOffset = m_writer.CreateStruct(m_chunkType);
    GFFWriter::StructHandle h = m_writer.GetStruct(outStructOffset);
    h.SetReference(h.FindField(kLabelName), m_writer.CreateString(chunk.name));
    h.Set(h.FindField(kLabelStride), chunk.vertexStride);
    h.Set(h.FindField(kLabelVertexCount), chunk.vertexCount);
    h.Set(h.FindField(kLabelIndexCount), chunk.indexCount);
    h.Set(h.FindField(kLabelPrimitiveType), static_cast<uint32_t>(chunk.primitiveType));
    h.Set(h.FindField(kLabelIndexType), static_cast<uint32_t>(chunk.indexType));
    // Always written as 0.
    h.Set(h.FindField(kLabelZero), 0u);
    h.Set(h.FindField(kLabelVertexOffset), chunk.vertexOffset);
    h.Set(h.FindField(kLabelLowestIndex), chunk.lowestIndex);
    h.Set(h.FindField(kLabelIndexSpan), chunk.indexSpan);
    h.Set(h.FindField(kLabelFirstIndex), chunk.firstIndex);
    h.Set(h.FindField(kLabelInstanceCount), chunk.instanceCount);

    // One stream struct is written per separate stream, each with its bytes copied into a byte
    // list of its own.
    const uint32_t streamCount = static_cast<uint32_t>(chunk.separateStreams.size());
    const uint32_t streams = m_writer.CreateStructList(m_streamType, streamCount);
    for (uint32_t i = 0; i < streamCount; ++i) {
        const SeparateStream& s = chunk.separateStreams[i];
        const uint32_t bytes = m_writer.CreateList<uint8_t>(s.bytes.Size(), s.bytes.Data());
        GFFWriter::StructHandle e = m_writer.GetStructList(streams)[i];
        e.SetReference(e.FindField(kLabelStreamBytes), bytes);
        e.Set(e.FindField(kLabelStreamElementSize), s.elementSize);
        e.Set(e.FindField(kLabelStreamElementCount), s.elementCount);
        e.Set(e.FindField(kLabelStreamFrequency), s.frequency);
        // The flags are stored as bytes holding 0 or 1.
        e.Set(e.FindField(kLabelStreamLooping), static_cast<uint8_t>(s.isLooping ? 1 : 0));
        e.Set(e.FindField(kLabelStreamInstanced), static_cast<uint8_t>(s.isInstanced ? 1 : 0));
    }
    h.SetReference(h.FindField(kLabelStreams), streams);

    const uint32_t declaration =
        WriteVertexDeclaration(m_writer, m_declType, {chunk.declaration.Data(), chunk.declaration.Size()});
    h.SetReference(h.FindField(kLabelDeclaration), declaration);

    // The bounds are embedded in the chunk struct rather than referenced.
    GFFWriter::StructHandle b = h.GetEmbeddedStruct(h.FindField(kLabelBounds));
    b.Set(b.FindField(kLabelBoundsMin), ToGff(chunk.boundsMin));
    b.Set(b.FindField(kLabelBoundsMax), ToGff(chunk.boundsMax));
    b.Set(b.FindField(kLabelBoundsCentre), ToGff(chunk.boundsCentre));
}

void MeshBuilderXML2::PackMesh(MeshXMLBuilder& mesh)
{
    std::vector<std::unique_ptr<MeshChunk>>& chunks = mesh.GetChunks();
    // Without groups, no buffer, name or index type is written.
    if (chunks.empty()) {
        Log(kSource, kLineNoMeshGroups, LOG_ERROR, "No mesh groups in msh file [%ls]", mesh.GetName());
        return;
    }
    // The first group's index type is used for all groups. A mismatch is reported, but packing
    // goes on with the first type's size.
    const int32_t indexType = chunks.front()->indexType;
    for (const auto& c : chunks)
        if (c->indexType != indexType) Assert(kSource, kLineMixedIndexFormats, "Index formats must identical for all data in the Mesh class");
    const uint32_t indexSize = IndexSize(indexType);

    uint64_t vertexTotal = 0, indexTotal = 0, indexCount = 0;
    for (const auto& c : chunks) {
        // This is an assignment, not a sum: groups are added in order of their offsets, so the
        // last one ends the buffer. Groups at 0 (48 padded bytes) and 48 (32 padded bytes) give
        // 80.
        vertexTotal = c->vertexOffset + c->PaddedVertexBytes();
        indexTotal += MeshChunk::PaddedSize(static_cast<uint64_t>(c->indexCount) * indexSize);
        indexCount += c->indexCount;
    }
    // Both buffers must fit the 32-bit offsets and sizes that the writer calls take.
    if (vertexTotal > 0xFFFFFFF0ull || indexTotal > 0xFFFFFFF0ull) {
        Log(kSource, kLineBuffersTooLarge, LOG_ERROR, "Mesh buffers too large in msh file [%ls]", mesh.GetName());
        return;
    }
    GFFWriter::StructHandle top = m_writer.GetTopLevelStruct();
    // Both buffers in one step, with room for the name and the group list written after them.
    m_writer.ReserveData(vertexTotal + indexTotal + 64 * 1024);

    // Vertex buffer: each group's block at its offset, the padding after it zero.
    const uint32_t vertexList = m_writer.CreateList<uint8_t>(static_cast<uint32_t>(vertexTotal));
    std::vector<uint8_t> strip;
    for (auto& c : chunks) {
        // The 4 bytes at the start of the list are skipped; the group's block sits at its offset
        // after them.
        const uint64_t at = static_cast<uint64_t>(vertexList) + 4 + c->vertexOffset;
        const uint64_t blockSize = static_cast<uint64_t>(c->vertexStride) * c->vertexCount;
        // Interleaved a strip at a time straight into the list (no block of its own).
        const uint32_t perStrip = c->vertexStride ? (64u * 1024u + c->vertexStride - 1) / c->vertexStride : 1u;
        strip.resize(static_cast<size_t>(perStrip) * c->vertexStride);
        for (uint32_t first = 0; c->vertexStride && first < c->vertexCount; first += perStrip) {
            // The last strip is clamped: with 5000 vertices and 2731 per strip, the strips are
            // 0–2731 and 2731–5000.
            const uint32_t last = c->vertexCount - first < perStrip ? c->vertexCount : first + perStrip;
            // Cleared before each strip, so bytes that InterleaveVertices leaves untouched come
            // out as zero.
            std::fill(strip.begin(), strip.end(), uint8_t(0));
            InterleaveVertices(*c, first, last, strip.data());
            m_writer.WriteData(static_cast<uint32_t>(at + static_cast<uint64_t>(first) * c->vertexStride), strip.data(),
                               (last - first) * c->vertexStride);
        }
        WriteZeros(m_writer, at + blockSize, c->PaddedVertexBytes() - blockSize);
        // The column data is freed once the group's vertices are written.
        c->columns.clear();
        c->columnOffsets.clear();
    }
    top.SetReference(top.FindField(kLabelVertexBuffer), vertexList);
    top.Set(top.FindField(kLabelMeshInstanced), static_cast<uint8_t>(m_lastInstanced ? 1 : 0));

    // Index buffer: the groups' indices one after the other, the room left at the end zero.
    if (indexCount > 0) {
        const uint32_t indexList = m_writer.CreateList<uint8_t>(static_cast<uint32_t>(indexTotal));
        const uint64_t base = static_cast<uint64_t>(indexList) + 4;
        for (auto& c : chunks) {
            // Indices are placed back to back at firstIndex × indexSize. The rest of indexTotal,
            // the sum of the groups' paddings, is zeroed after the last group.
            const uint64_t at = base + static_cast<uint64_t>(c->firstIndex) * indexSize;
            const uint64_t size = static_cast<uint64_t>(c->indexCount) * indexSize;
            // Uses at most indexCount × indexSize of the held bytes; indices the group lacks are
            // filled with zeros on the next line.
            const uint32_t have = c->indexBytes.Size() < size ? c->indexBytes.Size() : static_cast<uint32_t>(size);
            m_writer.WriteData(static_cast<uint32_t>(at), c->indexBytes.Data(), have);
            WriteZeros(m_writer, at + have, size - have);
            c->indexBytes.Release();
        }
        WriteZeros(m_writer, base + indexCount * indexSize, indexTotal - indexCount * indexSize);
        top.SetReference(top.FindField(kLabelIndexBuffer), indexList);
    }
    // The name and index type are written after the buffers, into the room reserved above.
    top.SetReference(top.FindField(kLabelName), m_writer.CreateString(mesh.GetName()));
    top.Set(top.FindField(kLabelMeshIndexType), static_cast<uint32_t>(indexType));
}

void MeshBuilderXML2::EndMesh()
{
    // The streams are read: the scan thread and its chunks go before the mesh is packed (a
    // later mesh starts another), unless a stream builder below still holds it.
    if (std::none_of(m_objects.begin(), m_objects.end(), [](const Entry& e) { return e.kind == kStream; }))
        m_scanThread.reset();
    auto* mesh = static_cast<MeshXMLBuilder*>(m_objects.back().builder.get());
    PackMesh(*mesh);
    // The chunk structs are referenced in the order their groups were accepted.
    const std::vector<uint32_t>& structs = mesh->GetChunkStructs();
    const uint32_t list =
        m_writer.CreateReferenceList(m_chunkType, static_cast<uint32_t>(structs.size()), structs.data());
    GFFWriter::StructHandle top = m_writer.GetTopLevelStruct();
    top.SetReference(top.FindField(kLabelChunks), list);
    // This is set even when PackMesh wrote no buffers.
    m_ready = true;
}

bool MeshBuilderXML2::GenerateOutput(uint32_t platform, const VxString& outputPath, GFFWriter::Output& outOutput)
{
    // Checked before m_ready, so refused data fails even after the mesh has ended.
    if (m_failed) {
        Log(kSource, kLineDataRefused, LOG_ERROR, "Data of '%ls' was refused: the file is not written", outputPath);
        return false;
    }
    if (!m_ready) {
        Log(kSource, kLineNotReady, LOG_ERROR, "GFF was not ready for '%ls' for writing!", outputPath);
        return false;
    }
    outOutput = m_writer.FinishOutput(platform); // in the data block's room: no second copy
    // A null data pointer means FinishOutput could not make the file.
    return outOutput.data != nullptr; // a file that could not be made: nothing is written
}

} // namespace GraphicsStructures
