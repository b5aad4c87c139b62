/*
 * Converts an XML animation tree into a binary "ANBT" GFF file. Process reads the whole input,
 * creates an XML parser and an AnimationTreeBuilder bound to it, and parsing then drives the
 * builder's StartElement and EndElement. Those handlers check nesting through a small state number
 * and collect nodes into a flat list. After a clean parse, ResolveParents fills in parent indices,
 * and Save turns the list into GFF bytes through BuildOutput and writes them. The builder's
 * validity flag latches false on the first structure error; from then on every handler returns at
 * once, and Process writes nothing.
 */
#include "processors/animation/ProcessorAnb.h"

#include "base/FileAccess.h"
#include "gff/GFFSchema.h"
#include "gff/GFFWriter.h"
#include "base/NumberText.h"
#include "base/VxLog.h"

#include <expat.h>

#include <cstring>
#include <new>
#include <string_view>

// The lines the log names for these reports: fixed numbers users have always seen.
constexpr int kLineNotBuilt = 99;
constexpr int kLineUnexpectedErrorParsingAnb = 174;
constexpr int kLineWriteOutAnimationGFF = 345;
constexpr int kLineOutputNotOpened = 350;

// The lines the log names for this file's reports: fixed numbers, so that an edit elsewhere in the
// file never changes what the log says.
constexpr int kLineInputNotOpened = 63;
constexpr int kLineInputNotRead = 72;
constexpr int kLineElementOutOfPlace = 75;

namespace {

constexpr const char16_t* kSource = u"ProcessorAnb";
constexpr const char16_t* kBuilderSource = u"ModelAnimationTreeBuilder";

// The "ANBT" file: a top-level "tree" with a list of "node" of a layout of its own (28 bytes).
enum Label : uint32_t {
    kLabelNodes = 4021,      // "tree": list of "node"
    kLabelTreeName = 4022,   // "tree": String
    kLabelName = 4024,       // "node": String, the node's Name
    kLabelAnimation = 4025,  // "node": String
    kLabelStartWeight = 4026, // "node": FLOAT32
    kLabelFlags = 4027,      // "node": UINT32, bit 0: no loop
    kLabelFirstChild = 4028, // "node": UINT32, index in the node list (0 without children)
    kLabelChildCount = 4029, // "node": UINT32
    kLabelParent = 4030,     // "node": INT32, index in the node list, -1 for the root
};
constexpr uint32_t kStructNode = GFF::FourCC("node");
constexpr GFF::FieldSpec kNodeFields[] = {
    GFF::Field(kLabelName, GFF::FieldType::String, 0),
    GFF::Field(kLabelAnimation, GFF::FieldType::String, 4),
    GFF::Field(kLabelFlags, GFF::FieldType::UINT32, 8),
    GFF::Field(kLabelStartWeight, GFF::FieldType::FLOAT32, 12),
    GFF::Field(kLabelFirstChild, GFF::FieldType::UINT32, 16),
    GFF::Field(kLabelChildCount, GFF::FieldType::UINT32, 20),
    GFF::Field(kLabelParent, GFF::FieldType::INT32, 24),
};
constexpr GFF::FieldSpec kTreeFields[] = {
    GFF::Field(kLabelTreeName, GFF::FieldType::String),
    GFF::StructListField(kLabelNodes, kStructNode),
};
static_assert(GFF::HasUniqueLabels(kNodeFields) && GFF::HasUniqueLabels(kTreeFields));
// The node layout is given an explicit 28-byte size, which matches the last field's offset of 24
// plus its 4 bytes; the tree type is left to the schema's own layout.
constexpr GFF::TypeSpec kSchema[] = {{kStructNode, kNodeFields, 28}, {GFF::FourCC("tree"), kTreeFields}};

uint32_t CurrentLine(XML_Parser handle)
{
    // With no parser handle the reported line is 0.
    return handle ? static_cast<uint32_t>(XML_GetCurrentLineNumber(handle)) : 0u;
}

} // namespace

namespace Animation {

AnimationTreeBuilder::AnimationTreeBuilder(XMLParser2::IXMLParser* parser) : XMLBuilderBase(parser) {}

void AnimationTreeBuilder::Reject(int line, const char* message, const char16_t* name)
{
    // Only the first structure error is logged; later ones in the same document stay silent.
    if (!m_valid) return;
    m_valid = false;
    Log(kBuilderSource, line, LOG_ERROR, "%hs [%ls] at line %u", message, name, CurrentLine(m_handle));
}

void AnimationTreeBuilder::StartElement(const char16_t* name, const char16_t** attributes)
{
    if (!m_valid) return;
    const std::u16string_view n(name);
    if (n == u"ModelAnimationTree") {
        // The state must still be 1, so a second ModelAnimationTree is rejected, since its closing
        // tag sets the state to 0.
        if (m_state != 1) return Reject(77, "Element out of place", name);
        m_state = 2;
        // Attributes arrive as name/value pairs ending at a null name. A repeated Name attribute
        // is appended to the same string.
        for (const char16_t** a = attributes; a && a[0] && a[1]; a += 2)
            if (std::u16string_view(a[0]) == u"Name") m_treeName.Append(std::u16string_view(a[1]));
    } else if (n == u"AnimationTree") {
        // Closing AnimationTree also sets the state to 0, so a second tree, or a node after the
        // tree, is rejected.
        if (m_state != 2) return Reject(82, "Element out of place", name);
        m_state = 3;
    } else if (n == u"AnimationNode") {
        if (m_state != 3 && m_state != 4) return Reject(87, "Element out of place", name);
        m_state = 4;
        // The index is taken before Add, so it is the new node's own position in m_open.
        m_openIndices.Add(m_open.Size());
        Node& node = m_open.Add(Node());
        for (const char16_t** a = attributes; a && a[0] && a[1]; a += 2) {
            const std::u16string_view key(a[0]);
            const std::u16string_view value(a[1]);
            if (key == u"Name") node.Name.Append(value);
            else if (key == u"Animation") node.Animation.Append(value);
            else if (key == u"StartWeight")
                node.StartWeight = static_cast<float>(ParseDouble(value.data(), value.data() + value.size()));
            else if (key == u"NoLoop" && !value.empty() && value[0] == u'T') node.flags |= 1u;
        }
    } else {
        Reject(98, "Unrecognized tag", name);
    }
}

void AnimationTreeBuilder::EndElement(const char16_t* name)
{
    if (!m_valid) return;
    const std::u16string_view n(name);
    if (n == u"ModelAnimationTree") {
        m_state = 0;
    } else if (n == u"AnimationNode") {
        if (m_openIndices.IsEmpty()) return Reject(kLineElementOutOfPlace, "Element out of place", name);
        // Every node still in m_open after position k is a direct child of the closing node,
        // because grandchildren were already moved out when their own parents closed. For example,
        // R > A > C: closing C moves nothing; closing A moves C, giving m_nodes [C] with
        // A.firstChild 0; closing R moves A, giving [C,A] with R.firstChild 1.
        const uint32_t k = m_openIndices[m_openIndices.Size() - 1];
        m_openIndices.RemoveLast();
        Node& parent = m_open[k];
        // This is recorded before the children are moved, so it is the index of the first child
        // placed.
        parent.firstChild = m_nodes.Size();
        while (m_open.Size() > k + 1) {
            // Children are popped from the back, so they land in m_nodes in reverse document
            // order.
            m_nodes.Add(m_open[m_open.Size() - 1]);
            m_open.RemoveLast();
            ++parent.childCount;
        }
        // A leaf is stored with firstChild 0; childCount 0 is what tells it apart from a node
        // whose first child really is at index 0.
        if (parent.childCount == 0) parent.firstChild = 0;
    } else if (n == u"AnimationTree") {
        // Zero roots or several roots end up here and reject the file.
        if (m_open.Size() != 1) {
            if (m_valid) {
                m_valid = false;
                Log(kBuilderSource, kLineUnexpectedErrorParsingAnb, LOG_ERROR, "Unexpected error parsing anb file. (%u root nodes, line %u)",
                    m_open.Size(), CurrentLine(m_handle));
            }
            return;
        }
        // The root goes last. Continuing the earlier example, the list becomes [C,A,R], with R at
        // index 2.
        m_nodes.Add(m_open[0]);
        m_open.Clear();
        m_state = 0;
    } else {
        Reject(208, "Unrecognized tag", name);
    }
}

void AnimationTreeBuilder::ResolveParents()
{
    const uint32_t count = m_nodes.Size();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t first = m_nodes[i].firstChild;
        const uint32_t children = m_nodes[i].childCount;
        // Built by the end handler, so always inside the list; checked all the same.
        if (first > count || children > count - first) continue;
        // The root is never listed as anyone's child, so it keeps the default parent of -1.
        for (uint32_t j = first; j < first + children; ++j) m_nodes[j].parent = static_cast<int32_t>(i);
    }
}

bool AnimationTreeBuilder::BuildOutput(uint32_t platform, VxDynArray<uint8_t>& outBytes) const
{
    GFFWriter writer(GFF::FourCC("ANBT"), GFF::FourCC("V1.0"));
    GFF::DefinedTypes types;
    GFF::DefineSchema(writer, kSchema, types);
    const GFFWriter::StructListHandle list =
        writer.CreateTopLevelStructList(kLabelNodes, types.TypeIndex(kStructNode), m_nodes.Size());
    for (uint32_t i = 0; i < m_nodes.Size(); ++i) {
        const Node& n = m_nodes[i];
        GFFWriter::StructHandle s = list[i];
        s.SetReference(s.FindField(kLabelName), writer.CreateString(n.Name));
        s.SetReference(s.FindField(kLabelAnimation), writer.CreateString(n.Animation));
        s.Set(s.FindField(kLabelFlags), n.flags);
        s.Set(s.FindField(kLabelStartWeight), n.StartWeight);
        s.Set(s.FindField(kLabelFirstChild), n.firstChild);
        s.Set(s.FindField(kLabelChildCount), n.childCount);
        s.Set(s.FindField(kLabelParent), n.parent);
    }
    GFFWriter::StructHandle top = writer.GetTopLevelStruct();
    top.SetReference(top.FindField(kLabelTreeName), writer.CreateString(m_treeName));

    return writer.GenerateOutput(platform, outBytes);
}

bool AnimationTreeBuilder::Save(const VxString& path, uint32_t platform) const
{
    VxDynArray<uint8_t> bytes;
    const bool built = BuildOutput(platform, bytes);
    FileAccess file(path, FileAccess::kGenericWrite, FileAccess::kCreateAlways);
    if (!file.IsValid()) {
        Log(kBuilderSource, kLineOutputNotOpened, LOG_WARNING, "Failed to open file [%ls]", path);
        return false;
    }
    // The write counts as complete only when the build succeeded and every byte was written;
    // either failure gives the same warning.
    const bool complete = built && file.Write(bytes.Data(), 1, bytes.Size()) == bytes.Size();
    file.Close();
    if (!complete) {
        Log(kBuilderSource, kLineWriteOutAnimationGFF, LOG_WARNING, "Failed to write out animation GFF file [%ls]", path);
        return false;
    }
    return true;
}

} // namespace Animation

VxDynArray<VxString> ProcessorAnb::OutputPaths(const VxString& inputPath, const VxString& outputFolder) const
{
    // The output keeps the input's file name unchanged and is placed in the output folder.
    return {outputFolder + FileNameOf(inputPath)}; // the input's own name
}

bool ProcessorAnb::Process(const VxString& inputPath, const VxString& outputFolder)
{
    const VxString outputPath = OutputPaths(inputPath, outputFolder)[0];

    std::unique_ptr<uint8_t[]> buffer;
    uint32_t size = 0;
    if (!FileAccess::ReadWholeFile(inputPath, kSource, kLineInputNotOpened, kLineInputNotRead, buffer, size)) return false;

    XMLParser2::IXMLParser* parser = XMLParser2::CreateXMLParser(buffer.get(), size);
    // The builder is created only when the parser exists, and the nothrow allocation yields null
    // on failure; both cases fall through to the parse error below.
    Animation::AnimationTreeBuilder* builder = parser ? new (std::nothrow) Animation::AnimationTreeBuilder(parser) : nullptr;
    // A structure error does not stop the parser, so IsValid is checked as well as the result of
    // Parse.
    const bool parsed = builder && parser->Parse() && builder->IsValid();
    bool result = false;
    if (!parsed) {
        Log(kSource, kLineNotBuilt, LOG_ERROR, "Failed to parse and build events %s", inputPath);
    } else {
        // Parents can only be resolved once the whole tree is flattened, because children are
        // placed only when their parent closes.
        builder->ResolveParents();
        result = builder->Save(outputPath, m_platform);
    }
    // The builder is deleted before the parser it was constructed with, and both are deleted on
    // every path.
    delete builder;
    delete parser;
    return result;
}
