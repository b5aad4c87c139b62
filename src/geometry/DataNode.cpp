/*
 * Implements DataNode's guarded accessors and CreateDataNode, which turns one XML stream element
 * into a DataNode. Each accessor first calls CheckVertex or CheckIndex, which only warns when the
 * node's kind is wrong, then reads or writes the field anyway. CreateDataNode sets the kind first,
 * so the setters after it warn nothing: a "Semantic" of Indices, in any ASCII case, makes index
 * data, and anything else vertex data. It then reads the attributes, rejects a bad type, parses
 * the element's text into the matching array and keeps the text itself.
 */
#include "geometry/DataNode.h"

#include "geometry/TextParsers.h"
#include "xml/XMLDocument.h"

#include "base/NumberText.h"
#include "base/VxLog.h"

#include <new>

// The lines the log names for this file's reports: fixed numbers, so that an edit elsewhere in the
// file never changes what the log says.
constexpr int kLineVertexCallOnIndexNode = 15;
constexpr int kLineIndexCallOnVertexNode = 20;
constexpr int kLineDataNodeNotAllocated = 130;
constexpr int kLineInvalidIndexType = 149;
constexpr int kLineInvalidType = 163;

using namespace Geometry;

void DataNode::CheckVertex(const char* accessor) const
{
    // A node whose kind was never set fails this check too, so SetKind must come before any
    // accessor.
    if (m_kind != kKindVertex) Warn(u"ProcessorCommon", kLineVertexCallOnIndexNode, "Can't call %hs on non-vertex data.", accessor);
}

void DataNode::CheckIndex(const char* accessor) const
{
    if (m_kind != kKindIndex) Warn(u"ProcessorCommon", kLineIndexCallOnVertexNode, "Can't call %hs on non-index data.", accessor);
}

void DataNode::SetSemantic(int32_t semantic)
{
    CheckVertex("SetSemantic");
    m_semantic = semantic;
}
int32_t DataNode::GetSemantic() const
{
    CheckVertex("GetSemantic");
    return m_semantic;
}
void DataNode::SetType(int32_t type)
{
    CheckVertex("SetType");
    m_type = type;
}
int32_t DataNode::GetType() const
{
    CheckVertex("GetType");
    return m_type;
}
void DataNode::SetElementCount(uint32_t count)
{
    CheckVertex("SetElementCount");
    // Element count and index count share m_count, so setting one changes the other.
    m_count = count;
}
uint32_t DataNode::GetElementCount() const
{
    CheckVertex("GetElementCount");
    return m_count;
}
void DataNode::SetIsInstanced()
{
    CheckVertex("SetIsInstanced");
    m_isInstanced = true;
}
bool DataNode::IsInstanced() const
{
    CheckVertex("IsInstanced");
    return m_isInstanced;
}
void DataNode::SetIsLooping()
{
    CheckVertex("SetIsLooping");
    m_isLooping = true;
}
bool DataNode::IsLooping() const
{
    CheckVertex("IsLooping");
    return m_isLooping;
}
void DataNode::SetStreamFrequency(uint32_t frequency)
{
    CheckVertex("SetStreamFrequency");
    m_streamFrequency = frequency;
}
uint32_t DataNode::GetStreamFrequency() const
{
    CheckVertex("GetStreamFrequency");
    return m_streamFrequency;
}
void DataNode::SetIndexType(int32_t indexType)
{
    CheckIndex("SetIndexType");
    m_indexType = indexType;
}
int32_t DataNode::GetIndexType() const
{
    CheckIndex("GetIndexType");
    return m_indexType;
}
void DataNode::SetIndexCount(uint32_t count)
{
    CheckIndex("SetIndexCount");
    m_count = count;
}
uint32_t DataNode::GetIndexCount() const
{
    CheckIndex("GetIndexCount");
    return m_count;
}
void DataNode::SetPrimitiveType(int32_t primitiveType)
{
    CheckIndex("SetPrimitiveType");
    m_primitiveType = primitiveType;
}
int32_t DataNode::GetPrimitiveType() const
{
    CheckIndex("GetPrimitiveType");
    return m_primitiveType;
}

namespace {

// wcstol with base 0; absent or non-numeric text reads 0.
int32_t ReadInteger(std::u16string_view text)
{
    // Base 0 follows the text's prefix: "0x10" reads 16, "010" reads 8 and "10" reads 10.
    return ParseInt32Base0(text.data(), text.data() + text.size());
}

} // namespace

DataNode* CreateDataNode(const XML_Document_Node& node, ListStop* outStop)
{
    ListStop ignored;
    // stop always refers to somewhere writable, so the parsing below need not test outStop.
    ListStop& stop = outStop ? *outStop : ignored;
    // With nothrow, a failed allocation is logged and returned as null instead of throwing.
    DataNode* data = new (std::nothrow) DataNode();
    if (!data) {
        Log(u"ProcessorCommon", kLineDataNodeNotAllocated, LOG_ERROR, "Couldn't allocate DataNode");
        return nullptr;
    }
    const std::u16string_view semantic = node.GetAttribute(u"Semantic");
    const XML_Text text = node.Text();
    if (VxString::EqualsNoCaseAscii(semantic, u"Indices")) {
        data->SetKind(kKindIndex);
        data->SetIndexType(LookupIndexType(node.GetAttribute(u"IndexType")));
        data->SetIndexCount(static_cast<uint32_t>(ReadInteger(node.GetAttribute(u"IndexCount"))));
        const std::u16string_view primitive = node.GetAttribute(u"PrimitiveType");
        // Without the attribute the primitive type keeps its default of 0.
        if (!primitive.empty()) data->SetPrimitiveType(LookupPrimitiveType(primitive));
        // The list is parsed into the array matching the index type. Any other type is logged, the
        // node deleted and null returned, with stop left unwritten.
        switch (data->GetIndexType()) {
        case kIndex16:
            // Visit calls the lambda with the text in whatever form it holds; the generic lambda
            // compiles for each form.
            stop = text.Visit([&](auto t) { return ParseList(t, data->GetIndices16()); });
            break;
        case kIndex32:
            stop = text.Visit([&](auto t) { return ParseList(t, data->GetIndices32()); });
            break;
        default:
            Log(u"ProcessorCommon", kLineInvalidIndexType, LOG_ERROR, "Invalid index type");
            delete data;
            return nullptr;
        }
    } else {
        data->SetKind(kKindVertex);
        data->SetSemantic(LookupSemantic(semantic));
        data->SetType(LookupElementType(node.GetAttribute(u"Type")));
        data->SetElementCount(static_cast<uint32_t>(ReadInteger(node.GetAttribute(u"ElementCount"))));
        if (ReadInteger(node.GetAttribute(u"Looping")) != 0) data->SetIsLooping();
        if (ReadInteger(node.GetAttribute(u"Instance")) != 0) data->SetIsInstanced();
        const std::u16string_view frequency = node.GetAttribute(u"Frequency");
        // Without the attribute the frequency keeps its default of 1.
        if (!frequency.empty()) data->SetStreamFrequency(static_cast<uint32_t>(ReadInteger(frequency)));
        // Checked after the attributes but before any text is parsed; a type with zero float
        // components rejects the node.
        if (FloatComponents(data->GetType()) == 0) {
            Log(u"ProcessorCommon", kLineInvalidType, LOG_ERROR, "Invalid type");
            delete data;
            return nullptr;
        }
        stop = text.Visit([&](auto t) { return ParseList(t, data->GetVertexValues()); });
    }
    // Widened: the stream builder's 8-bit entry takes a mesh file's bytes, which past U+007F are
    // not these characters.
    data->SetSourceText(VxString(text.Widen()));
    // On success, stop tells where parsing ended, even when it stopped early at a non-number; the
    // node is returned either way.
    return data;
}
