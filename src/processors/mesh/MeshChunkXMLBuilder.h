// GraphicsStructures::MeshChunkXMLBuilder: one mesh group ("MESHGROUP"), gathering its finished
// streams and packing them into a MeshChunk (MeshChunk.h) when the group ends.
//
// From code (a cloth's mesh group, say):
//
//   MeshChunkXMLBuilder group;                  // over a new, empty chunk
//   group.SetName(name);
//   group.AddStream(streamBuilder);             // finished StreamDataXMLBuilder; taken over
//   if (group.Finish()) chunk = group.TakeChunk();
//
// Placement in a mesh's shared buffers (vertex offset, first index) is the caller's: set it
// on the chunk before or after Finish.
#pragma once

#include "geometry/MeshChunk.h"
#include "xml/XMLNodeParser.h"

#include "base/VxString.h"

#include <memory>
#include <vector>

namespace GraphicsStructures {

class StreamDataXMLBuilder;

class MeshChunkXMLBuilder : public XMLParser3000::XMLNodeBuilder {
public:
    MeshChunkXMLBuilder();
    // Over a chunk that the builder then owns (null: a new one).
    explicit MeshChunkXMLBuilder(std::unique_ptr<MeshChunk> chunk);
    ~MeshChunkXMLBuilder() override;

    void SetName(const VxString& name) { m_chunk->name = name; }
    // "Name", without regard to letter case.
    void SetAttributeList(const char16_t** attributes);
    void SetAttributes(const AttributeMap& attributes) override;

    // Node-builder use: a "DATA" child gets a stream builder; a finished stream is finished
    // and kept when valid. A stream with values that its builder refused (StreamDataXMLBuilder::
    // IsDropped) makes the group invalid: Finish then fails rather than pack it without them.
    XMLParser3000::XMLNodeBuilder* CreateChild(const char16_t* name, const AttributeMap& attributes) override;
    bool AddChild(const char16_t* name, XMLParser3000::XMLNodeBuilder* child, bool* deleteChild) override;

    // Takes over a finished stream builder (deleted here) or a finished stream.
    void AddStream(StreamDataXMLBuilder* stream);
    void AddStream(std::unique_ptr<StreamData> stream);
    uint32_t GetStreamCount() const { return static_cast<uint32_t>(m_streams.size()); }

    // Packs the group (PackMeshChunk; deferInterleave leaves the vertex block to the caller).
    // False, after the group's error, when it is invalid.
    bool Finish(bool deferInterleave = false);

    MeshChunk& GetChunk() { return *m_chunk; }
    const MeshChunk& GetChunk() const { return *m_chunk; }
    // Gives up the chunk (the builder keeps an empty one).
    std::unique_ptr<MeshChunk> TakeChunk();

private:
    std::unique_ptr<MeshChunk> m_chunk;
    std::vector<std::unique_ptr<StreamData>> m_streams;
    bool m_streamDropped = false;
};

} // namespace GraphicsStructures
