// One stream of a model hierarchy, read from its "Data" element of the document tree.
#pragma once

#include "geometry/TextParsers.h"

#include "geometry/StreamKeywords.h"

#include "base/VxContainers.h"
#include "base/VxString.h"

#include <cstdint>

class XML_Document_Node;

class DataNode {
public:
    DataNode() = default;

    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    bool IsVertexData() const { return m_kind == Geometry::kKindVertex; }
    bool IsIndexData() const { return m_kind == Geometry::kKindIndex; }

    // Vertex data. On index data (or a stream of no kind) each warns "Can't call <name> on
    // non-vertex data." and performs the access all the same.
    void SetSemantic(int32_t semantic);
    int32_t GetSemantic() const;
    void SetType(int32_t type);
    int32_t GetType() const;
    void SetElementCount(uint32_t count);
    uint32_t GetElementCount() const;
    void SetIsInstanced();
    bool IsInstanced() const;
    void SetIsLooping();
    bool IsLooping() const;
    void SetStreamFrequency(uint32_t frequency);
    uint32_t GetStreamFrequency() const;

    // Index data; on other kinds "Can't call <name> on non-index data.". The index count is
    // the element count's field.
    void SetIndexType(int32_t indexType);
    int32_t GetIndexType() const;
    void SetIndexCount(uint32_t count);
    uint32_t GetIndexCount() const;
    void SetPrimitiveType(int32_t primitiveType);
    int32_t GetPrimitiveType() const;

    VxDynArray<uint16_t>& GetIndices16() { return m_indices16; }
    const VxDynArray<uint16_t>& GetIndices16() const { return m_indices16; }
    VxDynArray<uint32_t>& GetIndices32() { return m_indices32; }
    const VxDynArray<uint32_t>& GetIndices32() const { return m_indices32; }
    VxDynArray<float>& GetVertexValues() { return m_vertexValues; }
    const VxDynArray<float>& GetVertexValues() const { return m_vertexValues; }
    const VxString& GetSourceText() const { return m_sourceText; }
    void SetSourceText(const VxString& text) { m_sourceText = text; }

private:
    void CheckVertex(const char* accessor) const;
    void CheckIndex(const char* accessor) const;

    int32_t m_kind = Geometry::kKindNotSet;
    int32_t m_semantic = -1;
    int32_t m_type = -1;
    int32_t m_indexType = -1;
    uint32_t m_count = 0; // element count (vertex data) or index count (index data)
    int32_t m_primitiveType = 0;
    bool m_isInstanced = false;
    bool m_isLooping = false;
    uint32_t m_streamFrequency = 1;
    VxDynArray<uint16_t> m_indices16;
    VxDynArray<uint32_t> m_indices32;
    VxDynArray<float> m_vertexValues;
    VxString m_sourceText;
};

// Reads a stream element ("Semantic", "Type", "ElementCount", "Looping", "Instance",
// "Frequency", "IndexType", "IndexCount", "PrimitiveType" and the element's text). Null, after
// the error "Invalid type" or "Invalid index type", for a vertex stream that is not FLOAT1 to
// FLOAT4 or an index stream that is neither Index16 nor Index32. The caller owns the result.
// *outStop (when given) tells where the values' list stopped (a token that is not a number).
DataNode* CreateDataNode(const XML_Document_Node& node, ListStop* outStop = nullptr);
