#include "processors/mmh/MmhWalk.h"

#include "processors/mmh/MmhHandlers.h"
#include "processors/mmh/MmhPhysicsHandlers.h"

#include "gff/GFFFormat.h"
#include "xml/XMLDocument.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace Kordane::Mmh {

namespace {

using GFF::FourCC;

// What a walk does with a child element.
enum class Rule : uint8_t {
    Struct,        // a new struct of `code`, in the parent's children
    NoStruct,      // walked without a struct or an entry in the children
    Skip,          // skipped with its subtree, silently
    SkipIfNoCollision, // "MeshHierarchy" of the PHY walk: a struct only above a collision object
};

struct ChildRule {
    std::u16string_view name;
    Rule rule;
    uint32_t code;
};

struct HandlerEntry {
    std::u16string_view name;
    Handler handler;
};

// Children that the MMH walk takes ("Data" below a "MeshGroup" is decided before this table).
constexpr ChildRule kMmhChildren[] = {
    {u"MeshHierarchy", Rule::Struct, FourCC("mshh")},
    {u"NodePointLight", Rule::Struct, FourCC("nplt")},
    {u"NodeLightHierarchy", Rule::Struct, FourCC("nplt")},
    {u"NodeAmbientLight", Rule::Struct, FourCC("nalt")},
    {u"NodeLightProbe", Rule::Struct, FourCC("nlpr")},
    {u"NodeCrustHierarchy", Rule::Struct, FourCC("crst")},
    {u"NodeEmitter", Rule::Struct, FourCC("nemt")},
    {u"Agemap", Rule::Struct, FourCC("amap")},
    {u"AgeMapElement", Rule::Struct, FourCC("amel")},
    {u"SpawnVolume", Rule::Struct, FourCC("spnv")},
    {u"EmitterAttachments", Rule::Struct, FourCC("emas")},
    {u"EmitterAttachment", Rule::Struct, FourCC("emat")},
    {u"NodeTerrain", Rule::Struct, FourCC("ntrn")},
    {u"NodeGUI", Rule::Struct, FourCC("ngui")},
    {u"NodeCloth", Rule::Struct, FourCC("nclt")},
    {u"MeshGroup", Rule::Struct, FourCC("msgr")},
    {u"ClothAttachments", Rule::Struct, FourCC("catl")},
    {u"ClothAttachment", Rule::Struct, FourCC("att ")},
    {u"Translation", Rule::Struct, FourCC("trsl")},
    {u"Rotation", Rule::Struct, FourCC("rota")},
    {u"Attribute", Rule::Struct, FourCC("attr")},
    {u"Export", Rule::Struct, FourCC("xprt")},
    {u"BoundingBox", Rule::Struct, FourCC("bbox")},
    {u"Data", Rule::Struct, FourCC("data")},
    {u"NodeUsePoint", Rule::Struct, FourCC("usrp")},
    {u"NodeSnaptoPoint", Rule::Struct, FourCC("snap")},
    {u"CollisionObject", Rule::Skip, 0}, // belongs to the PHY file
};

// Handlers of the MMH walk. "EmitterAttachments" and "ClothAttachments" hold only children.
constexpr HandlerEntry kMmhHandlers[] = {
    {u"ModelHierarchy", HandleModelHierarchy},
    {u"MeshHierarchy", HandleMeshHierarchy},
    {u"NodePointLight", HandlePointLight},
    {u"NodeLightHierarchy", HandleLightHierarchy},
    {u"NodeAmbientLight", HandleAmbientLight},
    {u"NodeLightProbe", HandleLightProbe},
    {u"NodeTerrain", HandleTerrainOrGUI},
    {u"NodeGUI", HandleTerrainOrGUI},
    {u"NodeCrustHierarchy", HandleCrust},
    {u"NodeUsePoint", HandleUsePoint},
    {u"NodeSnaptoPoint", HandleUsePoint},
    {u"NodeEmitter", HandleEmitter},
    {u"AgeMap", HandleAgeMap},
    {u"AgeMapElement", HandleAgeMapElement},
    {u"SpawnVolume", HandleSpawnVolume},
    {u"Flipbook", HandleFlipbook},
    {u"EmitterAttachment", HandleEmitterAttachment},
    {u"Data", HandleData},
    {u"NodeCloth", HandleNodeCloth},
    {u"MeshGroup", HandleMeshGroup},
    {u"ClothAttachment", HandleClothAttachment},
    {u"VertexMasses", HandleVertexMasses},
    {u"VertexFlags", HandleVertexFlags},
    {u"Translation", HandleTranslation},
    {u"Rotation", HandleRotation},
    {u"Attribute", HandleAttribute},
    {u"Export", HandleExport},
    {u"BoundingBox", HandleBoundingBox},
    {u"EmitterAttachments", nullptr},
    {u"ClothAttachments", nullptr},
};

// Children that the PHY walk takes.
constexpr ChildRule kPhyChildren[] = {
    {u"MeshHierarchy", Rule::SkipIfNoCollision, FourCC("mshh")},
    {u"VertexData", Rule::NoStruct, 0},
    {u"IndexData", Rule::NoStruct, 0},
    {u"CollisionObject", Rule::Struct, FourCC("cobj")},
    {u"Shape", Rule::Struct, FourCC("shap")},
    {u"Joint", Rule::Struct, FourCC("jnt ")},
    {u"BoundingBox", Rule::Skip, 0},
    {u"Translation", Rule::Skip, 0},
    {u"Rotation", Rule::Skip, 0},
    {u"Attribute", Rule::Skip, 0},
    {u"Export", Rule::Skip, 0},
    {u"NodePointLight", Rule::Skip, 0},
    {u"NodeCloth", Rule::Skip, 0},
    {u"NodeCrustHierarchy", Rule::Skip, 0},
};

constexpr HandlerEntry kPhyHandlers[] = {
    {u"ModelHierarchy", HandleModelHierarchyName},
    {u"MeshHierarchy", HandleMeshHierarchyName},
    {u"CollisionObject", HandleCollisionObject},
    {u"Shape", HandleShape},
    {u"VertexData", HandleVertexData},
    {u"IndexData", HandleIndexData},
    {u"Joint", HandleJoint},
};

// The lines of the walks' messages.
struct WalkLines {
    int unknownChild;
    int noHandler;
    int invalidOffset;
};

template <size_t N>
const ChildRule* FindRule(const ChildRule (&table)[N], const VxString& name)
{
    for (const ChildRule& r : table)
        if (name.EqualsNoCaseAscii(r.name)) return &r;
    return nullptr;
}

template <size_t N>
const HandlerEntry* FindHandler(const HandlerEntry (&table)[N], const VxString& name)
{
    for (const HandlerEntry& h : table)
        if (name.EqualsNoCaseAscii(h.name)) return &h;
    return nullptr;
}

// The elements that have a "CollisionObject" below them, found in one pass over the tree (a
// search below every mesh hierarchy would cost the square of a deep chain's length): each
// finished element tells its parent's position whether one lies below or at it.
std::unordered_set<const XML_Document_Node*> AboveCollisionObjects(const XML_Document_Node& root)
{
    std::unordered_set<const XML_Document_Node*> above;
    struct Position {
        const XML_Document_Node* node;
        uint32_t nextChild;
        bool collisionBelow;
    };
    VxDynArray<Position> stack;
    stack.Add(Position{&root, 0, false});
    while (stack.Size()) {
        Position& p = stack[stack.Size() - 1];
        if (p.nextChild < p.node->GetChildCount()) {
            const XML_Document_Node* child = p.node->GetChild(p.nextChild++);
            stack.Add(Position{child, 0, false});
            continue;
        }
        const XML_Document_Node* node = p.node;
        const bool below = p.collisionBelow;
        stack.RemoveLast();
        if (!stack.Size()) break;
        Position& parent = stack[stack.Size() - 1];
        if (below || node->Name().EqualsNoCaseAscii(u"CollisionObject")) {
            if (!parent.collisionBelow) above.insert(parent.node);
            parent.collisionBelow = true;
        }
    }
    return above;
}

// Rule and handler lookups by element name, remembered per name: the document keeps one copy
// of each name, so a name's address finds the earlier answer.
template <typename Entry, size_t N, const Entry* (*Find)(const Entry (&)[N], const VxString&)>
class LookupCache {
public:
    explicit LookupCache(const Entry (&table)[N]) : m_table(table) {}
    const Entry* operator()(const VxString& name)
    {
        auto [it, added] = m_found.try_emplace(&name, nullptr);
        if (added) it->second = Find(m_table, name);
        return it->second;
    }

private:
    const Entry (&m_table)[N];
    std::unordered_map<const VxString*, const Entry*> m_found;
};

// One element being walked: its struct (none for elements walked without one), the next child
// to visit and where its collected children start in the shared list.
struct Frame {
    const XML_Document_Node* element;
    GFFWriter::StructHandle handle;
    bool hasStruct;
    uint32_t nextChild;
    uint32_t collectedBase;
};

// Both walks, with an explicit stack so that a deeply nested document cannot exhaust the
// program's own. `mmh` chooses the MMH rules, else the PHY rules. An element is reported as
// unknown only when the other file's walk does not know it either (it converts it there).
template <size_t NR, size_t NH, size_t OR, size_t OH>
void Walk(Context& ctx, const XML_Document_Node& root, const ChildRule (&rules)[NR], const HandlerEntry (&handlers)[NH],
          const ChildRule (&otherRules)[OR], const HandlerEntry (&otherHandlers)[OH], bool mmh, const WalkLines& lines)
{
    LookupCache<ChildRule, OR, FindRule<OR>> findOtherRule(otherRules);
    LookupCache<HandlerEntry, OH, FindHandler<OH>> findOtherHandler(otherHandlers);
    auto unknownToBoth = [&](const VxString& name) { return !findOtherRule(name) && !findOtherHandler(name); };
    std::unordered_set<const XML_Document_Node*> aboveCollision;
    if (!mmh) aboveCollision = AboveCollisionObjects(root);
    LookupCache<ChildRule, NR, FindRule<NR>> findRule(rules);
    LookupCache<HandlerEntry, NH, FindHandler<NH>> findHandler(handlers);
    VxDynArray<Frame> frames;
    VxDynArray<GFFWriter::StructHandle> collected;
    GFFWriter& writer = *ctx.writer;
    // The diagnostics of a handler, and the walk's own, carry the line of the element at hand.
    DocumentNodePosition position;
    const DiagnosticPositionScope positionScope(&position);

    auto enter = [&](const XML_Document_Node* e, GFFWriter::StructHandle handle, bool hasStruct) {
        ctx.kindStack.Add(NodeKindOf(e->Name().View()));
        frames.Add(Frame{e, handle, hasStruct, 0, collected.Size()});
    };
    enter(&root, writer.GetTopLevelStruct(), true);

    while (frames.Size()) {
        Frame& f = frames[frames.Size() - 1];
        if (f.nextChild < f.element->GetChildCount()) {
            const XML_Document_Node* child = f.element->GetChild(f.nextChild++);
            const VxString& name = child->Name();
            position.Set(child);
            const int32_t parentKind = ctx.kindStack[ctx.kindStack.Size() - 1];
            if (mmh && parentKind == kKindMeshGroup && name.EqualsNoCaseAscii(u"Data")) {
                enter(child, GFFWriter::StructHandle(), false); // its stream waits for the mesh group
                continue;
            }
            const ChildRule* rule = findRule(name);
            if (!rule) {
                if (unknownToBoth(name)) Log(kSource, lines.unknownChild, LOG_WARNING, "Unknown node name [%ls]", name);
                continue;
            }
            Rule r = rule->rule;
            if (r == Rule::SkipIfNoCollision) r = aboveCollision.count(child) ? Rule::Struct : Rule::Skip;
            if (r == Rule::Skip) continue;
            if (r == Rule::NoStruct) {
                enter(child, GFFWriter::StructHandle(), false);
                continue;
            }
            const uint32_t type = ctx.TypeIndex(rule->code);
            if (type == GFF::kNone) continue; // a type this file's schema does not define
            const uint32_t offset = writer.CreateStruct(type);
            if (offset == GFF::kNone) {
                Assert(kSource, lines.invalidOffset, "Invalid offset.");
                continue;
            }
            const GFFWriter::StructHandle handle = writer.GetStruct(offset);
            collected.Add(handle);
            enter(child, handle, true);
            continue;
        }

        // Every child is done: link them, then the element's own handler.
        const XML_Document_Node& e = *f.element;
        GFFWriter::StructHandle handle = f.handle;
        const bool hasStruct = f.hasStruct;
        const uint32_t base = f.collectedBase;
        frames.RemoveLast();
        const uint32_t count = collected.Size() - base;
        if (count) {
            const uint32_t list = writer.CreateGenericReferenceList(count);
            if (hasStruct) handle.SetReference(handle.FindField(6999), list);
            GFFWriter::GenericReferenceListHandle entries = writer.GetGenericReferenceList(list);
            for (uint32_t i = 0; i < count; ++i) entries.Set(i, collected[base + i]);
            collected.Resize(base);
        }
        position.Set(&e);
        const HandlerEntry* h = findHandler(e.Name());
        if (!h) {
            if (unknownToBoth(e.Name())) Log(kSource, lines.noHandler, LOG_WARNING, "Unknown node name [%ls]", e.Name());
        }
        else if (h->handler)
            h->handler(ctx, e, hasStruct ? &handle : nullptr);
        ctx.kindStack.RemoveLast();
    }
}

} // namespace

void WalkMmh(Context& ctx, const XML_Document_Node& root)
{
    Walk(ctx, root, kMmhChildren, kMmhHandlers, kPhyChildren, kPhyHandlers, true, WalkLines{1627, 1699, 1631});
}

void WalkPhy(Context& ctx, const XML_Document_Node& root)
{
    // A joint's target is looked for among the document's bodies (gathered at the first joint).
    ctx.scratch.bodyRoot = &root;
    ctx.scratch.bodyNamesGathered = false;
    ctx.scratch.bodyNames.clear();
    Walk(ctx, root, kPhyChildren, kPhyHandlers, kMmhChildren, kMmhHandlers, false, WalkLines{1788, 1840, 1792});
    ctx.scratch.bodyRoot = nullptr; // the document goes after the walks
    ctx.scratch.bodyNames.clear();
}

} // namespace Kordane::Mmh
