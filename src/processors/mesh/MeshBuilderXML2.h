// GraphicsStructures::MeshBuilderXML2: the mesh file's builder. It keeps a stack of element
// builders (MeshXMLBuilder for MODELMESHDATA, MeshChunkXMLBuilder for MESHGROUP,
// StreamDataXMLBuilder for DATA), packs each mesh group as it ends, and fills a "MESH" GFF
// writer; the processor asks it for the finished file bytes at the end.
#pragma once

#include "geometry/MeshChunk.h"
#include "geometry/ScanThread.h"
#include "xml/XMLNodeParser.h"
#include "xml/XMLParser.h"

#include "gff/GFFWriter.h"
#include "base/VxString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace GraphicsStructures {

// MODELMESHDATA: the mesh's name and version and its finished groups.
class MeshXMLBuilder : public XMLParser3000::XMLNodeBuilder {
public:
    void SetAttributeList(const char16_t** attributes); // "Name", "Version" (decimal)
    const VxString& GetName() const { return m_name; }
    int32_t GetVersion() const { return m_version; }

    void AddChunk(std::unique_ptr<MeshChunk> chunk, uint32_t structOffset);
    uint32_t GetChunkCount() const { return static_cast<uint32_t>(m_chunks.size()); }
    std::vector<std::unique_ptr<MeshChunk>>& GetChunks() { return m_chunks; }
    const std::vector<uint32_t>& GetChunkStructs() const { return m_chunkStructs; }

private:
    VxString m_name;
    int32_t m_version = 0;
    std::vector<std::unique_ptr<MeshChunk>> m_chunks;
    std::vector<uint32_t> m_chunkStructs; // data-block offsets of their "chnk" structs
};

class MeshBuilderXML2 : public XMLParser2::XMLBuilderBase {
public:
    // Kinds of the entries of the object stack.
    enum ObjectKind : int { kMesh = 1, kMeshGroup = 2, kStream = 4 };

    // `device` is the graphics device; null in the asset processor (no device buffers).
    MeshBuilderXML2(XMLParser2::IXMLParser* parser, void* device);
    ~MeshBuilderXML2() override;

    void StartElement(const char16_t* name, const char16_t** attributes) override;
    void EndElement(const char16_t* name) override;
    void CharacterData(const char16_t* text, int length) override;
    // ASCII text of a stream whose numbers are read on the scan thread goes there as it is.
    bool CharacterDataUtf8(const char* text, size_t length) override;

    // The size of the whole input in characters: no stream can have more text than that, so
    // a declaration beyond what it could describe is refused before anything is allocated.
    void SetInputSize(uint64_t characters) { m_inputSize = characters; }
    // When the stream text is scanned on a second thread: for an input given by SetInputSize
    // of at least settings.minimumInput characters (when a thread can be had). The bytes and
    // the log are the same either way.
    void SetScanThreadSettings(const Geometry::ScanThreadSettings& settings) { m_scanSettings = settings; }

    // Set when the mesh element has ended and its group list was written.
    bool IsReady() const { return m_ready; }
    // A stream with values, or a group's vertex block, was refused: the file cannot be
    // converted without losing data, and GenerateOutput fails.
    bool HasFailed() const { return m_failed; }
    GFFWriter& GetWriter() { return m_writer; }
    // The finished file for a platform code; false (after the error) when not ready, or when
    // the writer could not make the file for that platform.
    bool GenerateOutput(uint32_t platform, const VxString& outputPath, GFFWriter::Output& outOutput);

private:
    struct Entry {
        int kind;
        std::unique_ptr<XMLParser3000::XMLNodeBuilder> builder;
    };

    // The scan thread for a new stream, started with the first one; null for one thread.
    Geometry::ScanThread* ScanThreadForStream();
    void EndStream();
    void EndMeshGroup();
    void EndMesh();
    void WriteChunk(const MeshChunk& chunk, uint32_t& outStructOffset);
    void PackMesh(MeshXMLBuilder& mesh);

    GFFWriter m_writer;
    void* m_device;
    // Declared before the stack: the stream builders let go of it before it is joined.
    Geometry::ScanThreadSettings m_scanSettings;
    std::unique_ptr<Geometry::ScanThread> m_scanThread;
    bool m_scanThreadRefused = false; // no thread could be had: one thread from then on
    std::vector<Entry> m_objects;
    bool m_ready = false;
    bool m_failed = false;
    bool m_inMeta = false;
    static constexpr uint64_t kInputSizeUnknown = UINT64_MAX / 8; // no stream can have more text
    uint64_t m_inputSize = kInputSizeUnknown;
    uint64_t m_groupTextLength = 0; // text of the current group's streams
    uint64_t m_groupStreams = 0;
    uint32_t m_meshGroupCount = 0;
    // Handed from each finished group to the next.
    uint64_t m_vertexOffset = 0;
    uint64_t m_indexStart = 0;
    bool m_lastInstanced = false;
    // Struct type indices.
    uint32_t m_declType = 0, m_boundsType = 0, m_streamType = 0, m_chunkType = 0;
};

} // namespace GraphicsStructures
