#include "XMLDocument.h"

#include "VxLog.h"

#include <new>

namespace {

const VxString kNoAttribute;

bool IsTrimmed(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}


} // namespace

XML_Document_Node* DetachFirstChild(XML_Document_Node& parent)
{
    if (parent.m_children.IsEmpty()) return nullptr;
    XML_Document_Node* first = parent.m_children[0];
    VxDynArray<XML_Document_Node*> rest;
    for (uint32_t i = 1; i < parent.m_children.Size(); ++i) rest.Add(parent.m_children[i]);
    parent.m_children = std::move(rest);
    return first;
}

XML_Document_Node::~XML_Document_Node()
{
    // Without recursion: a deeply nested document must not exhaust the stack on the way out.
    // Every descendant is emptied of its children before it is deleted.
    VxDynArray<XML_Document_Node*> pending;
    for (XML_Document_Node* child : m_children) pending.Add(child);
    m_children.Clear();
    while (!pending.IsEmpty()) {
        XML_Document_Node* node = pending[pending.Size() - 1];
        pending.RemoveLast();
        if (!node) continue;
        for (XML_Document_Node* child : node->m_children) pending.Add(child);
        node->m_children.Clear();
        delete node;
    }
}

void XML_Document_Node::SetAttributes(const AttributeMap& attributes)
{
    // Room for all of them at once: the node keeps no unused slots.
    m_attributes.Reserve(m_attributes.Size() + attributes.Size());
    attributes.ForEach([this](const VxString& name, const VxString& value) { m_attributes.Add({name, value}); });
}

XMLParser3000::XMLNodeBuilder* XML_Document_Node::CreateChild(const char16_t* name, const AttributeMap& attributes)
{
    XML_Document_Node* child = new (std::nothrow) XML_Document_Node();
    if (!child) return nullptr;
    child->m_name = VxString(name);
    m_children.Add(child);
    child->SetAttributes(attributes);
    return child;
}

bool XML_Document_Node::AddChild(const char16_t*, XMLParser3000::XMLNodeBuilder*, bool* deleteChild)
{
    if (deleteChild) *deleteChild = false;
    return true;
}

void XML_Document_Node::CharacterData(const char16_t* text, uint32_t length)
{
    uint32_t begin = 0;
    uint32_t end = length;
    while (begin < end && IsTrimmed(text[begin])) ++begin;
    while (end > begin && IsTrimmed(text[end - 1])) --end;
    if (begin == end) return;
    if (!m_nodeText.IsEmpty()) m_nodeText.Append(u' ');
    m_nodeText.Append(std::u16string_view(text + begin, end - begin));
}

const VxString& XML_Document_Node::GetAttribute(std::u16string_view name) const
{
    for (const Attribute& a : m_attributes)
        if (a.name.View() == name) return a.value;
    return kNoAttribute;
}

bool XML_Document_Node::HasDescendant(std::u16string_view name) const
{
    // Depth-first, pre-order, with an explicit stack of (node, next child) positions.
    struct Position {
        const XML_Document_Node* node;
        uint32_t next;
    };
    VxDynArray<Position> path;
    path.Add({this, 0});
    while (!path.IsEmpty()) {
        Position& top = path[path.Size() - 1];
        if (top.next >= top.node->m_children.Size()) {
            path.RemoveLast();
            continue;
        }
        const XML_Document_Node* child = top.node->m_children[top.next++];
        if (!child) continue;
        if (VxString::EqualsNoCaseAscii(child->m_name.View(), name)) return true;
        path.Add({child, 0});
    }
    return false;
}

XML_Document* ParseXMLDocument(const void* buffer, uint32_t length)
{
    XMLParser3000::XMLNodeParser parser;
    XML_Document_Node pseudoRoot;
    if (!parser.Parse(buffer, length, &pseudoRoot)) {
        Log(u"ProcessorMmh", __LINE__, LOG_WARNING, "Failed to parse XML MMH file");
        return nullptr;
    }
    // The pseudo-root (freed on return) gives up the document element.
    XML_Document_Node* documentElement = DetachFirstChild(pseudoRoot);
    XML_Document* document = new (std::nothrow) XML_Document(documentElement);
    if (!document) {
        delete documentElement;
        Assert(u"ProcessorMmh", __LINE__, "Couldn't allocate XML_Document.");
        return nullptr;
    }
    return document;
}
