#include "processors/mmh/MmhInternal.h"

#include "gff/GFFFormat.h"
#include "xml/XMLDocument.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace Kordane::Mmh {

namespace {

using GFF::FourCC;

// The file a walk writes.
enum class Output : uint8_t { Mmh, Phy };

// What a walk does with a child element.
enum class Rule : uint8_t {
    None,     // not this walk's: skipped with its subtree, silently when the other walk takes
              // the element, else after "Unknown node name"
    Struct,   // a new struct of the element's code, in the parent's children
    NoStruct, // walked without a struct or an entry in the children
    Skip,     // skipped with its subtree, silently
    StructIfCollisionBelow, // a struct only when a "CollisionObject" lies below, else skipped silently
};

// What one walk does with an element: as a child, and with its own handler once its children
// are done (null: no handler, "Unknown node name" unless the other walk takes the element).
struct WalkEntry {
    Rule rule;
    Handler handler;
};

// The elements of a model hierarchy, one row each: the node kind of the kind stack, the struct
// type code of its struct (in whichever file gives it one), what the .mmh and .phy walks do with
// it and, for the .mmh walk, the parent kind below which it is walked without a struct of its own.
struct Element {
    std::u16string_view keyword; // the element name, compared under ASCII case folding
    ElementKind kind;
    uint32_t code;
    WalkEntry mmh;
    WalkEntry phy;
    ElementKind mmhWithoutStructBelow = ElementKind::None;
};

// "EmitterAttachments" and "ClothAttachments": their struct holds only their children.
void HoldsOnlyChildren(WalkState&, const XML_Document_Node&, GFFWriter::StructHandle*) {}

using K = ElementKind;
constexpr WalkEntry kNotWalked{Rule::None, nullptr};
constexpr WalkEntry Struct(Handler h) { return {Rule::Struct, h}; }
constexpr WalkEntry kSkipped{Rule::Skip, nullptr};

constexpr Element kElements[] = {
    // The document element: no struct of its own below another element.
    {u"ModelHierarchy", K::ModelHierarchy, 0, {Rule::None, HandleModelHierarchy}, {Rule::None, HandleModelHierarchyName}},
    {u"MeshHierarchy", K::MeshHierarchy, FourCC("mshh"), Struct(HandleMeshHierarchy),
     {Rule::StructIfCollisionBelow, HandleMeshHierarchyName}},
    {u"NodePointLight", K::PointLight, FourCC("nplt"), Struct(HandlePointLight), kSkipped},
    {u"NodeLightHierarchy", K::PointLight, FourCC("nplt"), Struct(HandleLightHierarchy), kNotWalked},
    {u"NodeAmbientLight", K::AmbientLight, FourCC("nalt"), Struct(HandleAmbientLight), kNotWalked},
    {u"NodeLightProbe", K::LightProbe, FourCC("nlpr"), Struct(HandleLightProbe), kNotWalked},
    {u"NodeCrustHierarchy", K::CrustHierarchy, FourCC("crst"), Struct(HandleCrust), kSkipped},
    {u"NodeEmitter", K::Emitter, FourCC("nemt"), Struct(HandleEmitter), kNotWalked},
    // (Once also spelled "Agemap": the same name under case folding.)
    {u"AgeMap", K::AgeMap, FourCC("amap"), Struct(HandleAgeMap), kNotWalked},
    {u"AgeMapElement", K::AgeMapElement, FourCC("amel"), Struct(HandleAgeMapElement), kNotWalked},
    {u"SpawnVolume", K::SpawnVolume, FourCC("spnv"), Struct(HandleSpawnVolume), kNotWalked},
    // No struct: its settings' type shares the code "spnv" with the spawn volume, which replaces
    // it. Below the document element it is an unknown name and its handler does not run.
    {u"Flipbook", K::Flipbook, 0, {Rule::None, HandleFlipbook}, kNotWalked},
    {u"EmitterAttachments", K::EmitterAttachments, FourCC("emas"), Struct(HoldsOnlyChildren), kNotWalked},
    {u"EmitterAttachment", K::EmitterAttachment, FourCC("emat"), Struct(HandleEmitterAttachment), kNotWalked},
    {u"NodeTerrain", K::Terrain, FourCC("ntrn"), Struct(HandleTerrainOrGUI), kNotWalked},
    {u"NodeGUI", K::GUI, FourCC("ngui"), Struct(HandleTerrainOrGUI), kNotWalked},
    {u"NodeCloth", K::Cloth, FourCC("nclt"), Struct(HandleNodeCloth), kSkipped},
    {u"MeshGroup", K::MeshGroup, FourCC("msgr"), Struct(HandleMeshGroup), kNotWalked},
    {u"ClothAttachments", K::ClothAttachments, FourCC("catl"), Struct(HoldsOnlyChildren), kNotWalked},
    {u"ClothAttachment", K::ClothAttachment, FourCC("att "), Struct(HandleClothAttachment), kNotWalked},
    // A cloth's per-vertex masses and tear flags: below a "NodeCloth" they are walked without a
    // struct (their values wait for the cloth's cook); anywhere else they are unknown names.
    {u"VertexMasses", K::VertexMasses, 0, {Rule::None, HandleVertexMasses}, kNotWalked, K::Cloth},
    {u"VertexFlags", K::VertexFlags, 0, {Rule::None, HandleVertexFlags}, kNotWalked, K::Cloth},
    {u"Translation", K::Translation, FourCC("trsl"), Struct(HandleTranslation), kSkipped},
    {u"Rotation", K::Rotation, FourCC("rota"), Struct(HandleRotation), kSkipped},
    {u"Attribute", K::Attribute, FourCC("attr"), Struct(HandleAttribute), kSkipped},
    {u"Export", K::Export, FourCC("xprt"), Struct(HandleExport), kSkipped},
    {u"BoundingBox", K::BoundingBox, FourCC("bbox"), Struct(HandleBoundingBox), kSkipped},
    // Below a "MeshGroup" its stream waits for the group's handler.
    {u"Data", K::Data, FourCC("data"), Struct(HandleData), kNotWalked, K::MeshGroup},
    {u"NodeUsePoint", K::UsePoint, FourCC("usrp"), Struct(HandleUsePoint), kNotWalked},
    {u"NodeSnaptoPoint", K::SnaptoPoint, FourCC("snap"), Struct(HandleUsePoint), kNotWalked},
    {u"CollisionObject", K::CollisionObject, FourCC("cobj"), kSkipped, Struct(HandleCollisionObject)},
    {u"Shape", K::Shape, FourCC("shap"), kNotWalked, Struct(HandleShape)},
    {u"Joint", K::Joint, FourCC("jnt "), kNotWalked, Struct(HandleJoint)},
    {u"VertexData", K::VertexData, 0, kNotWalked, {Rule::NoStruct, HandleVertexData}},
    {u"IndexData", K::IndexData, 0, kNotWalked, {Rule::NoStruct, HandleIndexData}},
};

// The lines of the walks' reports (part of the log text users see, so fixed numbers).
constexpr int kLineMmhUnknownChild = 1627;
constexpr int kLineMmhInvalidOffset = 1631;
constexpr int kLineMmhNoHandler = 1699;
constexpr int kLinePhyUnknownChild = 1788;
constexpr int kLinePhyInvalidOffset = 1792;
constexpr int kLinePhyNoHandler = 1840;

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

// Element rows by name, remembered per name: the document keeps one copy of each name, so a
// name's address finds the earlier answer.
class ElementCache {
public:
    const Element* operator()(const VxString& name)
    {
        auto [it, added] = m_found.try_emplace(&name, nullptr);
        if (added) it->second = FindKeyword(kElements, name.View());
        return it->second;
    }

private:
    std::unordered_map<const VxString*, const Element*> m_found;
};

// One element being walked: its row (null for a name no walk knows), its struct (none for
// elements walked without one), the next child to visit and where its collected children
// start in the shared list.
struct Frame {
    const XML_Document_Node* element;
    const Element* row;
    GFFWriter::StructHandle handle;
    bool hasStruct;
    uint32_t nextChild;
    uint32_t collectedBase;
};

// Both walks, with an explicit stack so that a deeply nested document cannot exhaust the
// program's own. An element is reported as unknown only when the other file's walk does not
// take it either (it converts it there).
void Walk(WalkState& ctx, const XML_Document_Node& root, Output output, const RootChildren* rootChildren)
{
    const bool mmh = output == Output::Mmh;
    const int lineUnknownChild = mmh ? kLineMmhUnknownChild : kLinePhyUnknownChild;
    const int lineInvalidOffset = mmh ? kLineMmhInvalidOffset : kLinePhyInvalidOffset;
    const int lineNoHandler = mmh ? kLineMmhNoHandler : kLinePhyNoHandler;
    auto own = [mmh](const Element& row) -> const WalkEntry& { return mmh ? row.mmh : row.phy; };
    auto unknownToBoth = [mmh](const Element* row) {
        const WalkEntry* other = row ? (mmh ? &row->phy : &row->mmh) : nullptr;
        return !other || (other->rule == Rule::None && !other->handler);
    };
    std::unordered_set<const XML_Document_Node*> aboveCollision;
    if (!mmh) aboveCollision = AboveCollisionObjects(root);
    ElementCache findElement;
    VxDynArray<Frame> frames;
    VxDynArray<GFFWriter::StructHandle> collected;
    GFFWriter& writer = *ctx.writer;
    // The diagnostics of a handler, and the walk's own, carry the line of the element at hand.
    DocumentNodePosition position;
    const DiagnosticPositionScope positionScope(&position);

    auto enter = [&](const XML_Document_Node* e, const Element* row, GFFWriter::StructHandle handle, bool hasStruct) {
        ctx.kindStack.Add(row ? row->kind : ElementKind::None);
        frames.Add(Frame{e, row, handle, hasStruct, 0, collected.Size()});
    };
    enter(&root, findElement(root.Name()), writer.GetTopLevelStruct(), true);

    while (frames.Size()) {
        Frame& f = frames[frames.Size() - 1];
        // The root's children may come from a document still being read (the root's frame is
        // the first).
        const XML_Document_Node* child = rootChildren && frames.Size() == 1 ? (*rootChildren)(f.nextChild)
                                                                             : f.element->GetChild(f.nextChild);
        if (child) {
            ++f.nextChild;
            const VxString& name = child->Name();
            position.Set(child);
            const Element* row = findElement(name);
            const ElementKind parentKind = ctx.kindStack[ctx.kindStack.Size() - 1];
            if (mmh && row && row->mmhWithoutStructBelow != ElementKind::None && parentKind == row->mmhWithoutStructBelow) {
                enter(child, row, GFFWriter::StructHandle(), false);
                continue;
            }
            Rule r = row ? own(*row).rule : Rule::None;
            if (r == Rule::None) {
                if (unknownToBoth(row)) Log(kSource, lineUnknownChild, LOG_WARNING, "Unknown node name [%ls]", name);
                continue;
            }
            if (r == Rule::StructIfCollisionBelow) r = aboveCollision.count(child) ? Rule::Struct : Rule::Skip;
            if (r == Rule::Skip) continue;
            if (r == Rule::NoStruct) {
                enter(child, row, GFFWriter::StructHandle(), false);
                continue;
            }
            const uint32_t type = ctx.TypeIndex(row->code);
            if (type == GFF::kNone) continue; // a type this file's schema does not define
            const uint32_t offset = writer.CreateStruct(type);
            if (offset == GFF::kNone) {
                Assert(kSource, lineInvalidOffset, "Invalid offset.");
                continue;
            }
            const GFFWriter::StructHandle handle = writer.GetStruct(offset);
            collected.Add(handle);
            enter(child, row, handle, true);
            continue;
        }

        // Every child is done: link them, then the element's own handler.
        const XML_Document_Node& e = *f.element;
        const Element* row = f.row;
        GFFWriter::StructHandle handle = f.handle;
        const bool hasStruct = f.hasStruct;
        const uint32_t base = f.collectedBase;
        frames.RemoveLast();
        const uint32_t count = collected.Size() - base;
        if (count) {
            const uint32_t list = writer.CreateGenericReferenceList(count);
            if (hasStruct) handle.SetReference(handle.FindField(Fields::Children.label), list);
            GFFWriter::GenericReferenceListHandle entries = writer.GetGenericReferenceList(list);
            for (uint32_t i = 0; i < count; ++i) entries.Set(i, collected[base + i]);
            collected.Resize(base);
        }
        position.Set(&e);
        const Handler handler = row ? own(*row).handler : nullptr;
        if (handler)
            handler(ctx, e, hasStruct ? &handle : nullptr);
        else if (unknownToBoth(row))
            Log(kSource, lineNoHandler, LOG_WARNING, "Unknown node name [%ls]", e.Name());
        ctx.kindStack.RemoveLast();
    }
}

} // namespace

void WalkMmh(WalkState& ctx, const XML_Document_Node& root, const RootChildren* rootChildren)
{
    Walk(ctx, root, Output::Mmh, rootChildren);
}

void WalkPhy(WalkState& ctx, const XML_Document_Node& root, const RootChildren*)
{
    // A joint's target is looked for among the document's bodies (gathered at the first joint).
    ctx.carried.jointTargets.root = &root;
    ctx.carried.jointTargets.gathered = false;
    ctx.carried.jointTargets.names.clear();
    Walk(ctx, root, Output::Phy, nullptr);
    ctx.carried.jointTargets.root = nullptr; // the document goes after the walks
    ctx.carried.jointTargets.names.clear();
}

} // namespace Kordane::Mmh
