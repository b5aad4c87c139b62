/*
 * Collects the finished streams of one mesh group and packs them into the builder's MeshChunk when
 * the group ends. A "DATA" child gets a StreamDataXMLBuilder, and AddChild finishes it, keeping
 * its stream only when that Finish succeeds and noting whether it reports itself dropped. Finish
 * then either fails the whole group for a dropped stream or hands the gathered streams to
 * PackMeshChunk; either way the stream list is emptied afterwards. TakeChunk moves the chunk out
 * and leaves a new one, so m_chunk is never null.
 */
#include "processors/mesh/MeshChunkXMLBuilder.h"

#include "processors/mesh/MeshStreamDataXMLBuilder.h"

#include "base/VxLog.h"

namespace GraphicsStructures {

namespace {

// The line its report gives (part of the log text users see, so a fixed number).
constexpr int kLineStreamRefused = 72;

} // namespace

MeshChunkXMLBuilder::MeshChunkXMLBuilder() : m_chunk(std::make_unique<MeshChunk>()) {}

// A null chunk is replaced by a new one, so SetName and GetChunk can dereference m_chunk without a
// check.
MeshChunkXMLBuilder::MeshChunkXMLBuilder(std::unique_ptr<MeshChunk> chunk)
    : m_chunk(chunk ? std::move(chunk) : std::make_unique<MeshChunk>())
{
}

MeshChunkXMLBuilder::~MeshChunkXMLBuilder() = default;

void MeshChunkXMLBuilder::SetAttributeList(const char16_t** attributes)
{
    if (!attributes) return;
    // The list is name/value pairs ended by a null entry; the loop stops at the first pair missing
    // either half, and a later "Name" overwrites an earlier one.
    for (const char16_t** a = attributes; a[0] && a[1]; a += 2)
        if (VxString::EqualsNoCaseAscii(a[0], u"Name")) m_chunk->name = VxString(a[1]);
}

void MeshChunkXMLBuilder::SetAttributes(const AttributeMap& attributes)
{
    attributes.ForEach([this](const VxString& name, const VxString& value) {
        if (name.EqualsNoCaseAscii(u"Name")) m_chunk->name = value;
    });
}

XMLParser3000::XMLNodeBuilder* MeshChunkXMLBuilder::CreateChild(const char16_t* name, const AttributeMap& attributes)
{
    // Any other child name gets no builder.
    if (!name || !VxString::EqualsNoCaseAscii(name, u"DATA")) return nullptr;
    StreamDataXMLBuilder* stream = new StreamDataXMLBuilder();
    stream->SetAttributes(attributes);
    return stream;
}

bool MeshChunkXMLBuilder::AddChild(const char16_t*, XMLParser3000::XMLNodeBuilder* child, bool* deleteChild)
{
    StreamDataXMLBuilder* stream = dynamic_cast<StreamDataXMLBuilder*>(child);
    // A child that is not a stream builder is left to the caller to delete and reported as not
    // taken.
    if (!stream) {
        *deleteChild = true;
        return false;
    }
    *deleteChild = false;
    // A stream whose Finish fails is deleted here; only one reporting IsDropped marks the group,
    // so an empty stream is simply left out.
    if (stream->Finish()) {
        AddStream(stream);
    } else {
        m_streamDropped = m_streamDropped || stream->IsDropped();
        delete stream;
    }
    return true;
}

void MeshChunkXMLBuilder::AddStream(StreamDataXMLBuilder* stream)
{
    if (!stream) return;
    AddStream(stream->TakeStream());
    delete stream;
}

void MeshChunkXMLBuilder::AddStream(std::unique_ptr<StreamData> stream)
{
    if (stream) m_streams.push_back(std::move(stream));
}

bool MeshChunkXMLBuilder::Finish(bool deferInterleave)
{
    // One dropped stream discards all gathered streams and fails the group, even when the others
    // were valid.
    if (m_streamDropped) {
        Log(u"MeshChunkXMLBuilder", kLineStreamRefused, LOG_ERROR, "Invalid mesh group %ls: a stream was refused", m_chunk->name);
        m_streams.clear();
        return false;
    }
    const bool valid = PackMeshChunk(m_streams, *m_chunk, u"MeshChunkXMLBuilder", deferInterleave);
    m_streams.clear();
    return valid;
}

std::unique_ptr<MeshChunk> MeshChunkXMLBuilder::TakeChunk()
{
    std::unique_ptr<MeshChunk> taken = std::move(m_chunk);
    m_chunk = std::make_unique<MeshChunk>();
    return taken;
}

} // namespace GraphicsStructures
