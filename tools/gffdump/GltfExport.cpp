// What maps onto glTF 2.0 and how (see README, "Looking at conversions: glTF and pictures"):
//
// - MESH: one glTF mesh per file, one primitive per chunk. Vertex elements of stream 0 are
//   decoded from the interleaved buffer into tightly packed accessors: POSITION (the first
//   three floats of FLOAT3/FLOAT4), NORMAL (FLOAT3 of unit length), TANGENT (FLOAT4 with a unit
//   direction and a sign of +-1, beside a NORMAL), TEXCOORD_n (two components: FLOAT2, halves,
//   shorts), COLOR_n (COLOR and UBYTE4N as normalized RGBA bytes, float and half colours). Every
//   other element is an application-specific attribute "_SEMANTIC" ("_SEMANTIC_n" for index
//   n > 0) in its own component type: bytes and shorts as they are (normalized for the N
//   types), halves, UDEC3 and DEC3N decoded to floats. BLENDINDICES and BLENDWEIGHT are
//   "_JOINTS_n" and "_WEIGHTS_n": a MESH file has no skeleton, and glTF's JOINTS/WEIGHTS need
//   one. Separate streams (instanced or other frequencies) go to the primitive's extras.
// - .mmh: nodes with translation and rotation; point lights as KHR_lights_punctual point
//   lights; everything else (ambient lights, probes, emitters, use and snap points, crust, GUI,
//   terrain, cloth) as named nodes with their fields in extras; a mesh hierarchy draws the
//   chunk its MeshGroupName names from the MESH files found; a cloth draws its mesh group.
// - .phy: collision objects as nodes, each shape a node with its placement; boxes, spheres and
//   capsules tessellated, convex and triangle meshes decoded from their cooked blocks by the
//   cooking library; all in the translucent "collision" material.
#include "GltfExport.h"

#include "GltfDocument.h"
#include "GltfElements.h"

#include "base/FileAccess.h"
#include "gff/GFFFormat.h"
#include "GffNames.h"
#include "GffTree.h"
#include "physics/sdk/PhysSdk.h"
#include "geometry/StreamKeywords.h"
#include "base/VxString.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <numbers>

using GffTree::Node;
using GffTree::Value;
using NodePtr = std::shared_ptr<Node>;

namespace {

using namespace Gltf;

// ---- Labels of the converted files ----------------------------------------------------------
namespace M = MeshFormat; // MESH files and cloth mesh groups
namespace L {
// Children is the list of child structs that Place, Extras and both hierarchy walks iterate; Name
// is read from .mmh and .phy structs alike.
constexpr uint32_t Name = 6000, Children = 6999;
// .mmh
constexpr uint32_t ModelDataName = 6005, MeshGroupName = 6006, Translation = 6047, Rotation = 6048,
                   PointColour = 6007, PointRadius = 6008, AmbientColour = 6010, ClothMeshGroup = 6233;
// .phy
constexpr uint32_t ShapeKind = 6058, ShapeRotation = 6060, ShapePosition = 6061, ShapeName = 6241,
                   ShapeBlock = 6998, BoxSize = 6071, Radius = 6072, Height = 6073, Cooked = 6077,
                   JointTarget = 6078, JointBlock = 6080, JointAnchor1 = 6083;
constexpr uint32_t SpawnVertices = 16, SpawnIndices = 8; // "data" of a spawn volume
} // namespace L

// Turns a four-character tag into the file-type and struct code it is compared with.
uint32_t Code(const char (&text)[5]) { return GFF::FourCC(text); }

std::string Narrow(const char16_t* text)
{
    // A null text gives an empty string.
    return text ? VxString(text).ToUtf8() : std::string();
}

// ---- JSON of GFF values (extras) -----------------------------------------------------------
json ValueJson(const Value& v, int depth);

// Children is left out when withChildren is false, because Extras is used on structs whose
// children become glTF nodes of their own. depth grows with each nested struct and list, so
// ValueJson can stop deep trees.
json NodeFields(const Node& n, int depth, bool withChildren)
{
    json fields = json::object();
    for (const GffTree::Field& f : n.fields) {
        if (f.label == L::Children && !withChildren) continue;
        // Keyed as gffdump --names keys them: "6058 ShapeType".
        const char* name = GffLabelName(f.label);
        fields[std::to_string(f.label) + (name ? std::string(" ") + name : std::string())] = ValueJson(f.value, depth + 1);
    }
    return fields;
}

// A float32 of extras as the number its shortest text names (0.9, not 0.8999999761581421): it
// reads back as the same float. Values glTF itself uses (bounds, placement) keep the float's
// exact double.
json ShortFloat(double v, bool isFloat32)
{
    // JSON has no infinity or NaN, so these become strings such as "inf" or "nan".
    if (!std::isfinite(v)) return std::to_string(v);
    if (!isFloat32) return v;
    char text[64];
    // to_chars gives the shortest text that reads back to the same float, and one byte is kept for
    // the terminator. strtod then returns the double nearest that text: 0.9f gives "0.9" and then
    // 0.9.
    const std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, static_cast<float>(v));
    *r.ptr = 0;
    return std::strtod(text, nullptr);
}

// Maps one field value to JSON for extras: lists and floats become arrays, IdStrings become an
// id-and-string pair, and structs become their code plus fields.
json ValueJson(const Value& v, int depth)
{
    switch (v.kind) {
    case Value::Kind::None: return nullptr;
    case Value::Kind::Integer: return v.integer;
    case Value::Kind::Float: return ShortFloat(v.number, v.type == GFF::FieldType::FLOAT32);
    case Value::Kind::Floats: {
        json a = json::array();
        for (float f : v.floats) a.push_back(ShortFloat(f, true));
        return a;
    }
    case Value::Kind::String:
        if (v.type == GFF::FieldType::IdString) return json{{"id", v.integer}, {"string", v.text}};
        return v.text;
    case Value::Kind::Struct:
        // Structs nested deeper than 16 levels become null, which ends the recursion.
        if (!v.node || depth > 16) return nullptr;
        return json{{"struct", GffTree::CodeText(v.node->code)}, {"fields", NodeFields(*v.node, depth, true)}};
    // Byte blobs are shown only by their size.
    case Value::Kind::Bytes: return json{{"bytes", v.bytes.size()}};
    case Value::Kind::List: {
        json a = json::array();
        for (const Value& item : v.items) a.push_back(ValueJson(item, depth + 1));
        return a;
    }
    }
    return nullptr;
}

// ---- Mesh groups (MESH chunks and cloth mesh groups) -------------------------------------
struct GroupView {
    std::string name;
    // vertexOffset is a byte offset into the vertex buffer; firstIndex and indexCount count
    // indices, not bytes.
    uint32_t stride = 0, vertexCount = 0, indexCount = 0, vertexOffset = 0, firstIndex = 0;
    int32_t indexType = 0;
    // These point into the loaded file's tree, so that file must outlive the view.
    const std::vector<uint8_t>* vertices = nullptr;
    const std::vector<uint8_t>* indices = nullptr;
    std::vector<NodePtr> declaration;
    std::vector<NodePtr> streams;
    NodePtr bounds;
    bool big = false; // byte order of the buffers
};

// Tolerance on the vector's length is 0.0005: (0.6, 0.8, 0) has length 1 and passes.
bool IsUnit(float x, float y, float z) { return std::fabs(std::sqrt(x * x + y * y + z * z) - 1.0f) <= 0.0005f; }

std::string CustomName(const std::string& semantic, uint32_t index)
{
    // ("BINORMAL", 0) gives "_BINORMAL"; ("TEXCOORD", 2) gives "_TEXCOORD_2".
    return "_" + semantic + (index ? "_" + std::to_string(index) : "");
}

// The indices of a group as numbers (firstIndex onwards), read in the buffers' byte order.
bool ReadIndices(const GroupView& g, std::vector<uint32_t>& out)
{
    out.clear();
    // A group with no index buffer or no indices yields an empty list and success.
    if (!g.indices || g.indexCount == 0) return true;
    const uint64_t size = g.indexType == Geometry::kIndex16 ? 2 : 4;
    const uint64_t start = static_cast<uint64_t>(g.firstIndex) * size;
    // Computed in 64 bits so a large firstIndex can't wrap. Example: firstIndex 10 and 6 indices
    // of 16 bits need 32 bytes.
    if (start + g.indexCount * size > g.indices->size()) return false;
    const Reader r{g.indices->data(), g.big};
    for (uint32_t i = 0; i < g.indexCount; ++i)
        out.push_back(size == 2 ? r.U16(start + i * 2) : r.U32(start + i * 4));
    return true;
}

// A glTF primitive of one mesh group; null when the group has nothing to draw.
json Primitive(Document& gltf, const GroupView& g, json& outExtras)
{
    using namespace Geometry;
    // outExtras is reset and filled with the name and bounds before any check, so a group that
    // isn't drawn still reports them.
    outExtras = json::object();
    outExtras["name"] = g.name;
    if (g.bounds) {
        json b = json::object();
        b["min"] = ValueJson(g.bounds->Find(M::kLabelBoundsMin) ? *g.bounds->Find(M::kLabelBoundsMin) : Value{}, 0);
        b["max"] = ValueJson(g.bounds->Find(M::kLabelBoundsMax) ? *g.bounds->Find(M::kLabelBoundsMax) : Value{}, 0);
        outExtras["bounds"] = b;
    }
    // A null return means the caller draws nothing.
    if (g.vertexCount == 0 || !g.vertices) return nullptr;
    // Every vertex must lie inside the buffer: with offset 64, stride 32 and 10 vertices, 384
    // bytes are needed.
    const uint64_t blockEnd = static_cast<uint64_t>(g.vertexOffset) + static_cast<uint64_t>(g.stride) * g.vertexCount;
    if (blockEnd > g.vertices->size()) {
        outExtras["error"] = "vertex block outside the vertex buffer";
        return nullptr;
    }
    const Reader r{g.vertices->data(), g.big};
    json attributes = json::object();
    json separate = json::array();
    bool haveNormal = false;
    std::vector<int64_t> raw;
    std::vector<float> values;
    // Two passes: tangents need to know whether a NORMAL was written.
    for (int pass = 0; pass < 2; ++pass) {
        for (const NodePtr& e : g.declaration) {
            const int32_t stream = static_cast<int32_t>(e->Integer(M::kLabelDeclStream, -1));
            const int32_t type = static_cast<int32_t>(e->Integer(M::kLabelDeclType, -1));
            const int32_t semantic = static_cast<int32_t>(e->Integer(M::kLabelDeclSemantic, -1));
            const uint32_t index = static_cast<uint32_t>(e->Integer(M::kLabelDeclSemanticIndex, 0));
            const int64_t offset = e->Integer(M::kLabelDeclOffset, 0);
            // A missing stream field also reads as -1, so it is skipped like the end element.
            if (stream < 0) continue; // the end element
            const bool isTangent = semantic == kSemanticTangent;
            // In pass 0 a tangent is skipped; in pass 1 everything that is not a tangent is
            // skipped.
            if ((pass == 0) == isTangent) continue;
            // Unknown semantics and types keep their number, for example "SEMANTIC12".
            const std::string semanticName = SemanticName(semantic) ? Narrow(SemanticName(semantic)) : "SEMANTIC" + std::to_string(semantic);
            const std::string typeName = ElementTypeName(type) ? Narrow(ElementTypeName(type)) : std::to_string(type);
            Form form{};
            // Types without a glTF form are listed under "skipped" and not written.
            if (!FormOf(type, form)) {
                outExtras["skipped"].push_back(semanticName + " " + typeName);
                continue;
            }
            const uint32_t size = ElementTypeSize(type);
            // Stream N > 0 is g.streams[N-1]. Its decoded values are listed in extras, not turned
            // into accessors, and a stream number past the list gives an entry without values.
            if (stream > 0) { // a separate stream: its values in extras
                const size_t s = static_cast<size_t>(stream - 1);
                json info{{"semantic", semanticName}, {"index", index}, {"type", typeName}};
                if (s < g.streams.size()) {
                    const NodePtr& st = g.streams[s];
                    const std::vector<uint8_t>* bytes = st->Bytes(M::kLabelStreamBytes);
                    const uint32_t elementSize = static_cast<uint32_t>(st->Integer(M::kLabelStreamElementSize, 0));
                    const uint32_t count = static_cast<uint32_t>(st->Integer(M::kLabelStreamElementCount, 0));
                    info["frequency"] = st->Integer(M::kLabelStreamFrequency, 1);
                    info["instanced"] = st->Integer(M::kLabelStreamInstanced, 0) != 0;
                    info["looping"] = st->Integer(M::kLabelStreamLooping, 0) != 0;
                    json list = json::array();
                    // Separate stream bytes are little-endian in every file: the byte-swap
                    // conversion leaves them.
                    if (bytes && elementSize >= size && offset >= 0)
                        for (uint32_t i = 0; i < count && static_cast<uint64_t>(i) * elementSize + offset + size <= bytes->size(); ++i) {
                            // Each element begins at i × elementSize + offset. The loop stops at
                            // the first element whose bytes would pass the end of the stream.
                            DecodeElement(type, Reader{bytes->data(), false}, static_cast<size_t>(i) * elementSize + offset, raw, values);
                            json v = json::array();
                            for (float f : values) v.push_back(static_cast<double>(f));
                            list.push_back(v);
                        }
                    info["values"] = list;
                }
                separate.push_back(info);
                continue;
            }
            // The element must fit within one vertex's stride: a FLOAT3 (12 bytes) at offset 24
            // needs a stride of at least 36.
            if (offset < 0 || offset + size > g.stride) {
                outExtras["skipped"].push_back(semanticName + " " + typeName + " outside the vertex");
                continue;
            }
            std::vector<float> floats;
            std::vector<int64_t> ints;
            bool finite = true;
            // floats and ints end up with one element's components per vertex, back to back, in
            // vertex order.
            for (uint32_t v = 0; v < g.vertexCount; ++v) {
                DecodeElement(type, r, g.vertexOffset + static_cast<size_t>(v) * g.stride + static_cast<size_t>(offset), raw, values);
                floats.insert(floats.end(), values.begin(), values.end());
                ints.insert(ints.end(), raw.begin(), raw.end());
                for (float f : values) finite = finite && std::isfinite(f);
            }
            // n is the component count of one decoded element; vertexCount is above 0 here, so
            // values has been filled.
            const uint32_t n = static_cast<uint32_t>(values.size());
            const bool integers = form.component != kFloat;
            std::string name;
            int accessor = -1;
            auto floatAccessor = [&](const std::vector<float>& data, uint32_t components, bool bounds) {
                accessor = gltf.FloatAccessor(data, components, bounds);
            };
            // A single non-finite value drops the whole element, since float accessors with bounds
            // can't hold it.
            if (!finite) {
                outExtras["skipped"].push_back(semanticName + " " + typeName + " (values that are not finite)");
                continue;
            }
            // POSITION takes the first position element with at least three float components, and
            // only its x, y and z. A fourth component is kept as _POSITION_W unless it is 1 in
            // every vertex.
            if (semantic == kSemanticPosition && index == 0 && !integers && n >= 3 && !attributes.contains("POSITION")) {
                std::vector<float> xyz;
                for (uint32_t v = 0; v < g.vertexCount; ++v) xyz.insert(xyz.end(), floats.begin() + v * n, floats.begin() + v * n + 3);
                name = "POSITION";
                floatAccessor(xyz, 3, true);
                if (n == 4) {
                    bool allOne = true;
                    for (uint32_t v = 0; v < g.vertexCount; ++v) allOne = allOne && floats[v * n + 3] == 1.0f;
                    if (!allOne) {
                        std::vector<float> w;
                        for (uint32_t v = 0; v < g.vertexCount; ++v) w.push_back(floats[v * n + 3]);
                        attributes["_POSITION_W"] = gltf.FloatAccessor(w, 1, false);
                    }
                }
            } else if (semantic == kSemanticNormal && index == 0 && !integers && n == 3 && !attributes.contains("NORMAL")) {
                bool unit = true;
                for (uint32_t v = 0; v < g.vertexCount; ++v) unit = unit && IsUnit(floats[3 * v], floats[3 * v + 1], floats[3 * v + 2]);
                if (unit) {
                    name = "NORMAL";
                    haveNormal = true;
                    floatAccessor(floats, 3, false);
                }
            } else if (isTangent && index == 0 && !integers && n == 4 && haveNormal && !attributes.contains("TANGENT")) {
                bool sound = true;
                for (uint32_t v = 0; v < g.vertexCount; ++v)
                    sound = sound && IsUnit(floats[4 * v], floats[4 * v + 1], floats[4 * v + 2]) &&
                            (floats[4 * v + 3] == 1.0f || floats[4 * v + 3] == -1.0f);
                if (sound) {
                    name = "TANGENT";
                    floatAccessor(floats, 4, false);
                }
            } else if (semantic == kSemanticTexCoord && n == 2) {
                const std::string candidate = "TEXCOORD_" + std::to_string(index);
                if (!attributes.contains(candidate)) {
                    name = candidate;
                    floatAccessor(floats, 2, false); // shorts as exact floats, halves decoded
                }
            } else if (semantic == kSemanticColor && (n == 3 || n == 4)) {
                const std::string candidate = "COLOR_" + std::to_string(index);
                if (!attributes.contains(candidate)) {
                    name = candidate;
                    // Normalized unsigned bytes are kept as bytes in their decoded RGBA order;
                    // other colours are written as floats.
                    if (integers && form.component == kUnsignedByte && form.normalized) accessor = gltf.IntegerAccessor(ints, form, g.vertexCount);
                    else floatAccessor(floats, n, false);
                }
            }
            // JOINTS and WEIGHTS keep the underscore, since glTF reserves the plain names for
            // skins. A clash adds _2, _3 and so on: a second BLENDINDICES with index 0 becomes
            // "_JOINTS_2".
            if (name.empty()) { // an application-specific attribute in the element's own form
                std::string base = semantic == kSemanticBlendIndices ? "JOINTS"
                                 : semantic == kSemanticBlendWeight  ? "WEIGHTS"
                                                                     : semanticName;
                name = CustomName(base, index);
                for (int k = 2; attributes.contains(name); ++k) name = CustomName(base, index) + "_" + std::to_string(k);
                if (integers) accessor = gltf.IntegerAccessor(ints, form, g.vertexCount);
                else floatAccessor(floats, n, false);
            }
            attributes[name] = accessor;
            // Records where each attribute came from, for example "TEXCOORD1 FLOAT2".
            outExtras["elements"][name] = semanticName + (index ? std::to_string(index) : "") + " " + typeName;
        }
    }
    // Without POSITION the primitive is dropped, but accessors already written for its other
    // elements stay in the document.
    if (!attributes.contains("POSITION")) {
        outExtras["error"] = "no POSITION element that glTF can take";
        return nullptr;
    }
    if (!separate.empty()) outExtras["separateStreams"] = separate;
    // Mode 4 is a triangle list.
    json primitive{{"attributes", attributes}, {"mode", 4}};
    std::vector<uint32_t> indices;
    if (!ReadIndices(g, indices)) {
        outExtras["error"] = "indices outside the index buffer";
        return nullptr;
    }
    if (!indices.empty()) {
        const bool wide = g.indexType != kIndex16;
        // The restart value is the largest index of the buffer's width; it is never a vertex here.
        const uint32_t restart = wide ? 0xFFFFFFFFu : 0xFFFFu;
        std::vector<uint32_t> kept;
        size_t dropped = 0;
        // Indices are taken three at a time, and a triangle with any index at or past vertexCount,
        // or equal to the restart value, is dropped whole. Example: 7 indices give 2 triangles
        // checked and 1 index left over.
        for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
            bool ok = true;
            for (size_t k = 0; k < 3; ++k) ok = ok && indices[t + k] < g.vertexCount && indices[t + k] != restart;
            if (ok) kept.insert(kept.end(), indices.begin() + t, indices.begin() + t + 3);
            else ++dropped;
        }
        if (dropped) outExtras["droppedTriangles"] = dropped;
        if (indices.size() % 3) outExtras["indicesLeftOver"] = indices.size() % 3;
        // If every triangle was dropped, nothing is drawn even though the vertices were written.
        if (kept.empty()) return nullptr;
        primitive["indices"] = gltf.IndexAccessor(kept, wide);
    } else if (g.vertexCount < 3) {
        primitive["mode"] = 0; // points
    }
    return primitive;
}

// ---- Shapes --------------------------------------------------------------------------------
struct Tessellation {
    std::vector<float> xyz;
    std::vector<uint32_t> triangles;
};

// Corner i takes +half or -half on x, y and z from bits 0, 1 and 2: corner 5 is (+x, -y, +z) / 2.
Tessellation Box(float x, float y, float z)
{
    Tessellation t;
    for (int i = 0; i < 8; ++i) {
        t.xyz.push_back((i & 1 ? 0.5f : -0.5f) * x);
        t.xyz.push_back((i & 2 ? 0.5f : -0.5f) * y);
        t.xyz.push_back((i & 4 ? 0.5f : -0.5f) * z);
    }
    // Counter-clockwise from outside.
    t.triangles = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return t;
}

// A sphere of `radius` (height 0) or a capsule along Y whose hemisphere centres lie at
// +-height/2: rings of latitude from the top pole to the bottom pole, the equator twice for a
// capsule (once per hemisphere), so that the band between the two is the cylinder.
Tessellation Capsule(float radius, float height)
{
    // Sphere rings run from the top pole to the bottom pole. A sphere has 17 rings, while a
    // capsule has 18 because of its doubled equator; each ring has 24 vertices, and the pole rings
    // collapse to one point.
    Tessellation t;
    const int slices = 24, stacks = 16;
    std::vector<std::pair<double, double>> rings; // (angle from the top, centre offset)
    for (int s = 0; s <= stacks / 2; ++s) rings.push_back({std::numbers::pi * s / stacks, 0.5 * height});
    // A sphere starts its lower half one ring below the equator so the equator isn't repeated; a
    // capsule repeats it shifted down by the height.
    for (int s = height > 0 ? stacks / 2 : stacks / 2 + 1; s <= stacks; ++s)
        rings.push_back({std::numbers::pi * s / stacks, -0.5 * height});
    for (const auto& [phi, offset] : rings)
        for (int k = 0; k < slices; ++k) {
            const double theta = 2 * std::numbers::pi * k / slices;
            t.xyz.push_back(static_cast<float>(radius * std::sin(phi) * std::cos(theta)));
            t.xyz.push_back(static_cast<float>(radius * std::cos(phi) + offset));
            t.xyz.push_back(static_cast<float>(radius * std::sin(phi) * std::sin(theta)));
        }
    const int ringCount = static_cast<int>(rings.size());
    // k % slices joins the last slice back to the first.
    auto at = [&](int s, int k) { return static_cast<uint32_t>(s * slices + (k % slices)); };
    for (int s = 0; s + 1 < ringCount; ++s)
        for (int k = 0; k < slices; ++k) {
            const uint32_t a = at(s, k), b = at(s, k + 1), c = at(s + 1, k), d = at(s + 1, k + 1);
            // At the pole rings, a quad's triangle whose edge lies on the collapsed ring would be
            // degenerate, so it is left out.
            if (s != 0) t.triangles.insert(t.triangles.end(), {a, c, b}); // not at the top pole
            if (s + 2 != ringCount) t.triangles.insert(t.triangles.end(), {b, c, d}); // nor the bottom
        }
    return t;
}

// The edges of triangles that outline the surface: each once (lower vertex first), without the
// edges between two triangles of the same plane (a box's diagonals, a hull face's fan).
std::vector<uint32_t> Edges(const std::vector<uint32_t>& triangles, const std::vector<float>& xyz)
{
    struct Edge {
        uint32_t a, b;
        size_t triangle;
    };
    // A triangle with an index past the vertices is ignored.
    const size_t vertexCount = xyz.size() / 3;
    std::vector<std::array<double, 3>> normals;
    std::vector<Edge> edges;
    for (size_t t = 0; t + 3 <= triangles.size(); t += 3) {
        const uint32_t i[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
        if (i[0] >= vertexCount || i[1] >= vertexCount || i[2] >= vertexCount) continue;
        double e1[3], e2[3];
        for (int c = 0; c < 3; ++c) {
            e1[c] = double(xyz[3 * i[1] + c]) - xyz[3 * i[0] + c];
            e2[c] = double(xyz[3 * i[2] + c]) - xyz[3 * i[0] + c];
        }
        std::array<double, 3> n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A degenerate triangle gets a zero normal. Its dot product with any normal is then 0, so
        // its edges are always kept.
        for (double& c : n) c = length > 0 ? c / length : 0;
        const size_t triangle = normals.size();
        normals.push_back(n);
        // Edges that join a vertex to itself are skipped; each edge is stored lower index first so
        // shared edges sort together.
        for (size_t k = 0; k < 3; ++k)
            if (i[k] != i[(k + 1) % 3])
                edges.push_back({std::min(i[k], i[(k + 1) % 3]), std::max(i[k], i[(k + 1) % 3]), triangle});
    }
    // Sorting by (a, b) puts every triangle on the same edge next to each other.
    std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
    std::vector<uint32_t> out;
    for (size_t first = 0, last; first < edges.size(); first = last) {
        last = first + 1;
        bool flat = true; // every triangle on the edge in the plane of the first
        while (last < edges.size() && edges[last].a == edges[first].a && edges[last].b == edges[first].b) {
            const auto& n = normals[edges[first].triangle];
            const auto& m = normals[edges[last].triangle];
            // Each neighbour is compared only with the first triangle on the edge. Coplanar but
            // opposite-facing triangles give -1 and keep the edge.
            flat = flat && n[0] * m[0] + n[1] * m[1] + n[2] * m[2] > 0.99999;
            ++last;
        }
        // An edge is kept when a single triangle owns it or when its triangles are not all
        // coplanar. A box face's diagonal is dropped, while a cube edge between two faces (dot
        // product 0) is kept. The output is index pairs for a line list.
        if (last - first == 1 || !flat) out.insert(out.end(), {edges[first].a, edges[first].b});
    }
    return out;
}

// ---- The export ------------------------------------------------------------------------------
struct LoadedFile {
    std::string name;
    GffTree::File file;
    // This is the byte order chosen by PrepareMesh for the vertex and index buffers.
    bool buffersBig = false;
};

std::string BaseName(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::string Folder(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out)
{
    FileAccess file(VxString(std::string_view(path)), FileAccess::kGenericRead, FileAccess::kOpenExisting);
    if (!file.IsValid()) return false;
    const uint32_t size = file.GetSize();
    out.resize(size);
    // It succeeds only when the whole size reported at open was read.
    return file.Read(out.data(), 1, size) == size;
}

// Do the indices of a console MESH file's chunks fit their vertex counts when read in this order?
bool IndicesFit(const Node& mesh, bool big)
{
    // A MESH without an index buffer fits in either order.
    const std::vector<uint8_t>* indices = mesh.Bytes(M::kLabelIndexBuffer);
    if (!indices) return true;
    for (const NodePtr& c : mesh.Structs(M::kLabelChunks)) {
        GroupView g;
        g.indices = indices;
        g.indexCount = static_cast<uint32_t>(c->Integer(M::kLabelIndexCount));
        g.firstIndex = static_cast<uint32_t>(c->Integer(M::kLabelFirstIndex));
        g.indexType = static_cast<int32_t>(mesh.Integer(M::kLabelMeshIndexType));
        g.big = big;
        std::vector<uint32_t> v;
        // An index range past the buffer also counts as not fitting.
        if (!ReadIndices(g, v)) return false;
        const uint32_t vertexCount = static_cast<uint32_t>(c->Integer(M::kLabelVertexCount));
        for (uint32_t i : v)
            if (i >= vertexCount) return false;
    }
    return true;
}

// Runs one export. Files are parsed first, then MESH files are prepared, hierarchies built, and
// finally collision and standalone meshes added. Later steps find earlier nodes through the maps
// at the end of the class.
class Exporter {
public:
    Exporter(const GltfOptions& options, std::vector<std::string>& messages) : m_options(options), m_messages(messages) {}

    bool Run(const std::vector<GltfInput>& inputs)
    {
        // The engine's files are Z-up, glTF is Y-up: one root node turns the scene (a quarter
        // turn about X), so every value below it stays as the files hold it.
        json root{{"name", m_options.keepAxes ? "scene" : "Z up"}};
        // A quarter turn of -90° about X as (x, y, z, w): it maps the files' up vector (0, 0, 1)
        // to glTF's (0, 1, 0).
        if (!m_options.keepAxes) root["rotation"] = {-std::sqrt(0.5), 0.0, 0.0, std::sqrt(0.5)};
        root["extras"] = {{"note", m_options.keepAxes ? "the files' own axes (Z up)"
                                                      : "turns the files' Z-up axes into glTF's Y up; below it every value is the files'"}};
        // Added first, so it becomes the only top-level scene node, and every later AddNode(-1)
        // nests below it.
        m_gltf.SetRoot(m_gltf.AddNode(root, -1));
        std::vector<LoadedFile> files;
        for (const GltfInput& in : inputs) {
            LoadedFile f;
            f.name = in.name;
            std::string error;
            // A file GffTree can't read is reported and counted as refused; the others continue.
            if (!GffTree::Read(in.bytes.data(), static_cast<uint32_t>(in.bytes.size()), f.file, error)) {
                m_messages.push_back(in.name + ": " + error);
                ++m_refused;
                continue;
            }
            files.push_back(std::move(f));
        }
        // Pointers into `files` taken here stay valid, because the vector is not changed after
        // this loop.
        for (LoadedFile& f : files)
            if (f.file.fileType == Code("MESH")) {
                PrepareMesh(f);
                m_meshes.push_back(&f);
            }
        // Hierarchies first, so that collision finds the nodes of the same model.
        for (LoadedFile& f : files)
            if (f.file.fileType == Code("MMH ")) Hierarchy(f);
        for (LoadedFile& f : files) {
            if (f.file.fileType == Code("PHY ")) Physics(f);
            else if (f.file.fileType == Code("MESH") && !m_usedMeshes.count(&f)) MeshFile(f);
            else if (f.file.fileType != Code("MMH ") && f.file.fileType != Code("MESH"))
                m_messages.push_back(f.name + ": a \"" + GffTree::CodeText(f.file.fileType) + "\" file has nothing to show");
        }
        // False when no file gave a mesh, hierarchy or collision.
        return m_used > 0;
    }

    Gltf::Document& Output() { return m_gltf; }
    int Refused() const { return m_refused; }

private:
    void PrepareMesh(LoadedFile& f)
    {
        // Little-endian files, or the "little" option, give little-endian buffers, and "big"
        // forces big-endian. Otherwise a big-endian file's buffers are read big-endian only when
        // the little-endian reading of its indices fails and the big-endian one fits.
        if (!f.file.bigEndian || m_options.buffers == GltfOptions::Buffers::Little) f.buffersBig = false;
        else if (m_options.buffers == GltfOptions::Buffers::Big) f.buffersBig = true;
        else f.buffersBig = !IndicesFit(*f.file.top, false) && IndicesFit(*f.file.top, true);
    }

    GroupView Chunk(const LoadedFile& f, const NodePtr& c)
    {
        const Node& mesh = *f.file.top;
        GroupView g;
        g.name = c->Text(M::kLabelName);
        g.stride = static_cast<uint32_t>(c->Integer(M::kLabelStride));
        g.vertexCount = static_cast<uint32_t>(c->Integer(M::kLabelVertexCount));
        g.indexCount = static_cast<uint32_t>(c->Integer(M::kLabelIndexCount));
        g.vertexOffset = static_cast<uint32_t>(c->Integer(M::kLabelVertexOffset));
        g.firstIndex = static_cast<uint32_t>(c->Integer(M::kLabelFirstIndex));
        // The index type belongs to the whole MESH, not to one chunk.
        g.indexType = static_cast<int32_t>(mesh.Integer(M::kLabelMeshIndexType));
        g.vertices = mesh.Bytes(M::kLabelVertexBuffer);
        g.indices = mesh.Bytes(M::kLabelIndexBuffer);
        g.declaration = c->Structs(M::kLabelDeclaration);
        g.streams = c->Structs(M::kLabelStreams);
        g.bounds = c->Struct(M::kLabelBounds);
        g.big = f.buffersBig;
        return g;
    }

    // A glTF mesh of the given groups; -1 when none has anything to draw.
    int MeshOf(const std::string& name, const std::vector<GroupView>& groups)
    {
        json primitives = json::array(), extras = json::array();
        for (const GroupView& g : groups) {
            json groupExtras;
            json p = Primitive(m_gltf, g, groupExtras);
            if (p.is_null()) {
                m_messages.push_back(name + ": mesh group \"" + g.name + "\" not drawn" +
                                     (groupExtras.contains("error") ? ": " + groupExtras["error"].get<std::string>() : ""));
                continue;
            }
            p["material"] = m_gltf.RenderMaterial();
            p["extras"] = groupExtras;
            primitives.push_back(p);
        }
        if (primitives.empty()) return -1;
        ++m_used;
        return m_gltf.Mesh(json{{"name", name}, {"primitives", primitives}});
    }

    void MeshFile(const LoadedFile& f)
    {
        std::vector<GroupView> groups;
        for (const NodePtr& c : f.file.top->Structs(M::kLabelChunks)) groups.push_back(Chunk(f, c));
        const std::string meshName = f.file.top->Text(M::kLabelName);
        json node{{"name", BaseName(f.name)}};
        const int mesh = MeshOf(meshName.empty() ? BaseName(f.name) : meshName, groups);
        if (mesh >= 0) node["mesh"] = mesh;
        node["extras"] = json{{"file", "MESH"}, {"platform", GffTree::CodeText(f.file.platform)},
                              {"buffers", f.buffersBig ? "big-endian" : "little-endian"}};
        m_gltf.AddNode(node, -1);
        ++m_used;
    }

    // The chunk of that name among the MESH files given or found for a hierarchy.
    bool FindChunk(const std::string& group, GroupView& out)
    {
        // The first chunk with that name wins, searching the given MESH files first and then the
        // ones found on disk. Marking the file used keeps Run from exporting it on its own.
        for (const LoadedFile* f : m_meshes)
            for (const NodePtr& c : f->file.top->Structs(M::kLabelChunks))
                if (c->Text(M::kLabelName) == group) {
                    out = Chunk(*f, c);
                    m_usedMeshes.insert(f);
                    return true;
                }
        return false;
    }

    // Looks for MESH files named after the hierarchy's model data name and its model name, in the
    // hierarchy's own folder and then each --mesh-dir folder. It tries "name.msh", "name.MSH" and
    // the bare name, and loads every match rather than stopping at the first.
    void LoadMeshesFor(const LoadedFile& f)
    {
        const std::string dataName = f.file.top->Text(L::ModelDataName);
        const std::string modelName = f.file.top->Text(L::Name);
        std::vector<std::string> folders{Folder(f.name)};
        folders.insert(folders.end(), m_options.meshFolders.begin(), m_options.meshFolders.end());
        for (const std::string& base : {dataName, modelName}) {
            // Names with a slash or equal to ".." are not used as file names.
            if (base.empty() || base.find('/') != std::string::npos || base.find('\\') != std::string::npos || base == ".." ) continue;
            for (const std::string& folder : folders)
                for (const std::string& candidate : {base + ".msh", base + ".MSH", base}) {
                    const std::string path = folder + "/" + candidate;
                    bool known = false;
                    // A path already loaded for an earlier hierarchy is not read again.
                    for (const auto& m : m_owned) known = known || m->name == path;
                    if (known) continue;
                    std::vector<uint8_t> bytes;
                    if (!ReadWholeFile(path, bytes)) continue;
                    auto loaded = std::make_unique<LoadedFile>();
                    loaded->name = path;
                    std::string error;
                    // Files that fail to parse or are not MESH files are passed over silently.
                    if (!GffTree::Read(bytes.data(), static_cast<uint32_t>(bytes.size()), loaded->file, error) ||
                        loaded->file.fileType != Code("MESH"))
                        continue;
                    PrepareMesh(*loaded);
                    m_meshes.push_back(loaded.get());
                    m_owned.push_back(std::move(loaded));
                }
        }
    }

    // Placement comes from the "trsl" and "rota" child structs. A translation with a non-finite
    // component is left out.
    static void Place(json& node, const Node& n)
    {
        for (const NodePtr& c : n.Structs(L::Children)) {
            if (c->code == Code("trsl")) {
                const std::vector<float> t = c->Floats(L::Translation);
                if (t.size() >= 3 && std::isfinite(t[0]) && std::isfinite(t[1]) && std::isfinite(t[2]))
                    node["translation"] = {t[0], t[1], t[2]};
            } else if (c->code == Code("rota")) {
                Rotation(node, c->Floats(L::Rotation));
            }
        }
    }

    static void Rotation(json& node, const std::vector<float>& q)
    {
        // Fewer than four components, or a zero or non-finite length, leaves the node unrotated.
        if (q.size() < 4) return;
        const double length = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3]);
        if (!std::isfinite(length) || length == 0) return;
        // Within 0.0005 of unit length the quaternion is kept as stored; otherwise it is
        // normalized: (0, 0, 0, 2) becomes (0, 0, 0, 1).
        if (std::fabs(length - 1.0) <= 0.0005) node["rotation"] = {q[0], q[1], q[2], q[3]};
        else node["rotation"] = {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
    }

    static json Extras(const Node& n, const char* file)
    {
        json extras{{"file", file}, {"struct", GffTree::CodeText(n.code)}, {"fields", NodeFields(n, 0, false)}};
        json parts = json::array();
        // "attr", "xprt" and "bbox" children are part of their parent and get no node, so their
        // fields go into the parent's extras along with their own children.
        for (const NodePtr& c : n.Structs(L::Children))
            if (c->code == Code("attr") || c->code == Code("xprt") || c->code == Code("bbox"))
                parts.push_back(json{{"struct", GffTree::CodeText(c->code)}, {"fields", NodeFields(*c, 0, true)}});
        if (!parts.empty()) extras["parts"] = parts;
        return extras;
    }

    void Hierarchy(const LoadedFile& f)
    {
        // The MESH files have to be loaded before the walk so FindChunk can see them.
        LoadMeshesFor(f);
        const Node& top = *f.file.top;
        json root{{"name", top.Text(L::Name).empty() ? BaseName(f.name) : top.Text(L::Name)}};
        Place(root, top);
        root["extras"] = Extras(top, "MMH");
        const int index = m_gltf.AddNode(root, -1);
        // Keyed by the model name (possibly empty), so a .phy with the same name attaches its
        // collision here.
        m_modelNodes[top.Text(L::Name)] = index;
        ++m_used;
        HierarchyChildren(f, top, index, "");
    }

    void HierarchyChildren(const LoadedFile& f, const Node& n, int parent, const std::string& path)
    {
        // Every other child struct becomes a node below `parent`, named by its Name field or else
        // its struct code.
        for (const NodePtr& c : n.Structs(L::Children)) {
            const uint32_t code = c->code;
            if (code == Code("trsl") || code == Code("rota") || code == Code("attr") || code == Code("xprt") ||
                code == Code("bbox") || code == Code("data"))
                continue; // placement and parts of the parent; "data": the spawn volume's streams
            const std::string name = c->Text(L::Name);
            json node{{"name", name.empty() ? GffTree::CodeText(code) : name}};
            Place(node, *c);
            node["extras"] = Extras(*c, "MMH");
            if (code == Code("mshh")) {
                const std::string group = c->Text(L::MeshGroupName);
                GroupView g;
                if (!group.empty()) {
                    // A missing mesh group is reported, but the node is still added.
                    if (FindChunk(group, g)) {
                        const int mesh = MeshOf(group, {g});
                        if (mesh >= 0) node["mesh"] = mesh;
                    } else {
                        m_messages.push_back(f.name + ": mesh group \"" + group + "\" not found in any MESH file");
                    }
                }
            } else if (code == Code("nplt")) {
                const std::vector<float> colour = c->Floats(L::PointColour);
                json rgb = json::array();
                // A missing or non-finite colour component becomes 1 and a negative one 0: (2, -1)
                // gives [2, 0, 1].
                for (size_t i = 0; i < 3; ++i) rgb.push_back(i < colour.size() && std::isfinite(colour[i]) ? std::max(0.0f, colour[i]) : 1.0f);
                // With --no-lights the node remains but has no light.
                if (!m_options.noLights) {
                    const int light = m_gltf.PointLight(name, rgb, c->Number(L::PointRadius));
                    node["extensions"] = {{"KHR_lights_punctual", {{"light", light}}}};
                }
            } else if (code == Code("spnv")) {
                const int mesh = SpawnVolume(*c);
                if (mesh >= 0) node["mesh"] = mesh;
            } else if (code == Code("nclt") || code == Code("msgr")) {
                // A cloth's mesh group: embedded in the cloth, or a child of it.
                const NodePtr group = code == Code("msgr") ? c : c->Struct(L::ClothMeshGroup);
                // The cloth's buffers are read as one group from offset 0 and index 0, with no
                // separate streams or bounds.
                if (group && group->Bytes(M::kLabelVertexBuffer)) {
                    GroupView g;
                    g.name = group->Text(L::Name);
                    g.stride = static_cast<uint32_t>(group->Integer(M::kLabelStride));
                    g.vertexCount = static_cast<uint32_t>(group->Integer(M::kLabelVertexCount));
                    g.indexCount = static_cast<uint32_t>(group->Integer(M::kLabelIndexCount));
                    g.indexType = static_cast<int32_t>(group->Integer(M::kLabelIndexType));
                    g.vertices = group->Bytes(M::kLabelVertexBuffer);
                    g.indices = group->Bytes(M::kLabelIndexBuffer);
                    g.declaration = group->Structs(M::kLabelDeclaration);
                    g.big = false; // little-endian bytes in every .mmh
                    const int mesh = MeshOf(g.name.empty() ? name : g.name, {g});
                    if (mesh >= 0) node["mesh"] = mesh;
                }
            }
            const int index = m_gltf.AddNode(node, parent);
            // The path joins names with "/", such as "/body/head". Only mesh hierarchy nodes are
            // recorded, so PhysicsChildren can reuse them.
            const std::string childPath = path + "/" + name;
            if (code == Code("mshh")) m_meshNodes[childPath] = index;
            // Recursion continues into every kind of child, lights and volumes included.
            HierarchyChildren(f, *c, index, childPath);
        }
    }

    // An emitter's spawn volume: the triangles of its "data" streams (vertices in 16, indices
    // in 8), in the translucent "spawn volume" material; -1 when they make no triangle.
    int SpawnVolume(const Node& volume)
    {
        std::vector<float> xyz;
        std::vector<uint32_t> indices;
        for (const NodePtr& d : volume.Structs(L::Children)) {
            if (d->code != Code("data")) continue;
            // Each vertex is a float list of at least three values, and only the first three are
            // used; other items are ignored.
            if (const Value* v = d->Find(L::SpawnVertices); v && v->kind == Value::Kind::List)
                for (const Value& p : v->items)
                    if (p.kind == Value::Kind::Floats && p.floats.size() >= 3) xyz.insert(xyz.end(), p.floats.begin(), p.floats.begin() + 3);
            if (const Value* v = d->Find(L::SpawnIndices); v && v->kind == Value::Kind::List)
                for (const Value& i : v->items)
                    if (i.kind == Value::Kind::Integer) indices.push_back(static_cast<uint32_t>(i.integer));
        }
        // One non-finite coordinate leaves the volume undrawn, since POSITION needs bounds.
        for (float f : xyz)
            if (!std::isfinite(f)) return -1;
        const uint32_t vertexCount = static_cast<uint32_t>(xyz.size() / 3);
        std::vector<uint32_t> kept;
        for (size_t t = 0; t + 3 <= indices.size(); t += 3)
            if (indices[t] < vertexCount && indices[t + 1] < vertexCount && indices[t + 2] < vertexCount && vertexCount < 0xFFFF)
                kept.insert(kept.end(), indices.begin() + t, indices.begin() + t + 3);
        if (kept.empty()) return -1;
        // With --collision-edges the triangles are replaced by their outline edges drawn as lines
        // (mode 1).
        json primitive{{"attributes", {{"POSITION", m_gltf.FloatAccessor(xyz, 3, true)}}},
                       {"indices", m_gltf.IndexAccessor(m_options.collisionEdges ? Edges(kept, xyz) : kept, false)},
                       {"material", m_gltf.SpawnVolumeMaterial()},
                       {"mode", m_options.collisionEdges ? 1 : 4}};
        return m_gltf.Mesh(json{{"name", "spawn volume"}, {"primitives", json::array({primitive})}});
    }

    void Physics(const LoadedFile& f)
    {
        const Node& top = *f.file.top;
        const std::string model = top.Text(L::Name);
        int root;
        // Hierarchies ran first, so a model of the same name already has a node and the collision
        // goes below it. Otherwise a node of its own is made below the root.
        const auto found = m_modelNodes.find(model);
        if (found != m_modelNodes.end()) {
            root = found->second;
        } else {
            root = m_gltf.AddNode(json{{"name", model.empty() ? BaseName(f.name) : model}, {"extras", Extras(top, "PHY")}}, -1);
        }
        ++m_used;
        PhysicsChildren(f, top, root, "");
    }

    void PhysicsChildren(const LoadedFile& f, const Node& n, int parent, const std::string& path)
    {
        for (const NodePtr& c : n.Structs(L::Children)) {
            const std::string name = c->Text(L::Name);
            // A mesh hierarchy reuses the node the .mmh gave the same path, and makes a new one
            // when there is none.
            if (c->code == Code("mshh")) {
                const std::string childPath = path + "/" + name;
                const auto found = m_meshNodes.find(childPath);
                const int index = found != m_meshNodes.end()
                                      ? found->second
                                      : m_gltf.AddNode(json{{"name", name}, {"extras", Extras(*c, "PHY")}}, parent);
                PhysicsChildren(f, *c, index, childPath);
            } else if (c->code == Code("cobj")) {
                const int index = m_gltf.AddNode(json{{"name", "collision"}, {"extras", Extras(*c, "PHY")}}, parent);
                // A collision object adds a node but not a path step, so mesh hierarchies nested
                // inside it still match the .mmh paths.
                PhysicsChildren(f, *c, index, path);
            } else if (c->code == Code("shap")) {
                // A shape is placed below the current parent, not below a node of its own.
                Shape(f, *c, parent);
            } else if (c->code == Code("jnt ")) {
                json extras = Extras(*c, "PHY");
                const NodePtr block = c->Struct(L::JointBlock);
                if (block) extras["kind"] = json{{"struct", GffTree::CodeText(block->code)}, {"fields", NodeFields(*block, 0, true)}};
                // An empty node at the joint's anchor in this body (LocalAnchor1).
                json joint{{"name", "joint " + c->Text(L::JointTarget)}};
                // The anchor is taken only when all three components are finite; otherwise the
                // joint node sits at its parent's origin.
                const std::vector<float> anchor = c->Floats(L::JointAnchor1);
                if (anchor.size() >= 3 && std::isfinite(anchor[0]) && std::isfinite(anchor[1]) && std::isfinite(anchor[2]))
                    joint["translation"] = {anchor[0], anchor[1], anchor[2]};
                joint["extras"] = extras;
                m_gltf.AddNode(joint, parent);
            }
        }
    }

    void Shape(const LoadedFile& f, const Node& s, int parent)
    {
        const std::string name = s.Text(L::ShapeName);
        json node{{"name", name.empty() ? std::string("shape") : name}};
        const std::vector<float> position = s.Floats(L::ShapePosition);
        if (position.size() >= 3 && std::isfinite(position[0]) && std::isfinite(position[1]) && std::isfinite(position[2]))
            node["translation"] = {position[0], position[1], position[2]};
        Rotation(node, s.Floats(L::ShapeRotation));
        json extras = Extras(s, "PHY");
        const NodePtr block = s.Struct(L::ShapeBlock);
        if (block) extras["kind"] = json{{"struct", GffTree::CodeText(block->code)}, {"fields", NodeFields(*block, 0, true)}};
        // Each kind must match its block's code: 1 sphere, 2 box, 3 capsule, 4 convex mesh, 5
        // triangle mesh. A mismatch or an invalid size leaves the shape without geometry but still
        // adds the node.
        const int64_t kind = s.Integer(L::ShapeKind, -1);
        Tessellation t;
        bool cooked = false;
        std::string shapeError;
        if (block) {
            if (kind == 1 && block->code == Code("sphs")) {
                const float r = static_cast<float>(block->Number(L::Radius));
                if (std::isfinite(r) && r > 0) t = Capsule(r, 0);
            } else if (kind == 2 && block->code == Code("boxs")) {
                const std::vector<float> d = block->Floats(L::BoxSize);
                if (d.size() >= 3 && std::isfinite(d[0] * d[1] * d[2]) && d[0] > 0 && d[1] > 0 && d[2] > 0) t = Box(d[0], d[1], d[2]);
            } else if (kind == 3 && block->code == Code("caps")) {
                const float r = static_cast<float>(block->Number(L::Radius)), h = static_cast<float>(block->Number(L::Height));
                if (std::isfinite(r) && std::isfinite(h) && r > 0 && h >= 0) t = Capsule(r, h);
            } else if ((kind == 4 && block->code == Code("cvxs")) || (kind == 5 && block->code == Code("mshs"))) {
                const std::vector<uint8_t>* bytes = block->Bytes(L::Cooked);
                cooked = true;
                if (!bytes || bytes->empty()) {
                    shapeError = "no cooked bytes";
                } else if (kind == 4) {
                    PhysSdk::ConvexMesh hull;
                    const char* error = nullptr;
                    if (PhysSdk::LoadConvexMesh(bytes->data(), bytes->size(), hull, error)) {
                        // Each hull face is a fan from its first index: a face with indices [a, b,
                        // c, d] gives (a, b, c) and (a, c, d).
                        t.xyz = hull.vertices;
                        for (const auto& face : hull.faces)
                            for (uint32_t k = 2; k < face.count; ++k)
                                t.triangles.insert(t.triangles.end(), {hull.faceIndices[face.first], hull.faceIndices[face.first + k - 1],
                                                                       hull.faceIndices[face.first + k]});
                        extras["cooked"] = {{"block", "KCVX"}, {"vertices", hull.vertices.size() / 3}, {"faces", hull.faces.size()},
                                            {"volume", static_cast<double>(hull.mass.volume)}};
                    } else {
                        shapeError = std::string("cooked convex mesh refused: ") + (error ? error : "");
                    }
                } else {
                    PhysSdk::TriangleMesh mesh;
                    const char* error = nullptr;
                    if (PhysSdk::LoadTriangleMesh(bytes->data(), bytes->size(), mesh, error)) {
                        t.xyz = mesh.vertices;
                        t.triangles = mesh.triangles;
                        extras["cooked"] = {{"block", "KTRI"}, {"vertices", mesh.vertices.size() / 3},
                                            {"triangles", mesh.triangles.size() / 3}, {"closed", mesh.closed},
                                            {"volume", static_cast<double>(mesh.mass.volume)}};
                    } else {
                        shapeError = std::string("cooked triangle mesh refused: ") + (error ? error : "");
                    }
                }
            }
        }
        // A cooked shape the library refuses is reported and noted in extras, and its node is
        // still added.
        if (!shapeError.empty()) {
            extras["error"] = shapeError;
            m_messages.push_back(f.name + ": shape \"" + name + "\": " + shapeError);
        }
        node["extras"] = extras;
        if (!t.xyz.empty()) {
            json primitive{{"attributes", {{"POSITION", m_gltf.FloatAccessor(t.xyz, 3, true)}}},
                           {"material", m_gltf.CollisionMaterial()}, {"mode", 4}};
            if (!t.triangles.empty()) {
                // 32-bit indices are used only when there are more than 65535 vertices.
                const bool wide = t.xyz.size() / 3 > 65535;
                if (m_options.collisionEdges) {
                    primitive["indices"] = m_gltf.IndexAccessor(Edges(t.triangles, t.xyz), wide);
                    primitive["mode"] = 1; // lines
                } else {
                    primitive["indices"] = m_gltf.IndexAccessor(t.triangles, wide);
                }
            } else {
                // Vertices without triangles are drawn as points.
                primitive["mode"] = 0;
            }
            node["mesh"] = m_gltf.Mesh(json{{"name", (cooked ? "cooked " : "") + (name.empty() ? std::string("shape") : name)},
                                            {"primitives", json::array({primitive})}});
        }
        m_gltf.AddNode(node, parent);
    }

    const GltfOptions& m_options;
    std::vector<std::string>& m_messages;
    Document m_gltf;
    // Counts the files and parts that gave something to show; Run returns whether it is above
    // zero.
    int m_used = 0;
    // Counts the inputs GffTree could not read.
    int m_refused = 0;
    // Non-owning: the pointers lead into Run's `files` and into m_owned.
    std::vector<LoadedFile*> m_meshes;
    // Holds the MESH files that LoadMeshesFor read from disk; unique_ptr keeps their addresses
    // fixed while the vector grows.
    std::vector<std::unique_ptr<LoadedFile>> m_owned;
    // Holds the MESH files whose chunks a hierarchy drew, which Run then exports no further.
    std::set<const LoadedFile*> m_usedMeshes;
    std::map<std::string, int> m_modelNodes; // model name -> node
    std::map<std::string, int> m_meshNodes;  // "/a/b" mesh hierarchy path -> node
};

} // namespace

// Returns false and leaves outGlb untouched when no input gave anything to show. outRefused is set
// either way.
bool ExportGltf(const std::vector<GltfInput>& inputs, const GltfOptions& options, std::vector<uint8_t>& outGlb,
                std::vector<std::string>& outMessages, int* outRefused)
{
    Exporter exporter(options, outMessages);
    const bool used = exporter.Run(inputs);
    if (outRefused) *outRefused = exporter.Refused();
    if (!used) return false;
    outGlb = exporter.Output().Glb();
    return true;
}

// True only when --gltf comes before any "--", so a file named --gltf after "--" does not select
// this mode.
bool GltfRequested(const std::vector<std::string>& args)
{
    for (const std::string& a : args) {
        if (a == "--") return false;
        if (a == "--gltf") return true;
    }
    return false;
}

namespace {

const char kGltfUsage[] =
    "usage: gffdump --gltf OUT.glb [--mesh-dir DIR]... [--mesh-buffers little|big] [--no-lights] [--keep-axes]\n"
    "               [--collision-edges] FILE...\n"
    "Writes the meshes, model hierarchies and collision of converted files as one binary glTF file\n"
    "(scripts/gltf-thumbnail.sh makes a picture of it).\n";

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close is checked too, since buffered bytes are written out when the file closes.
    return std::fclose(f) == 0 && ok;
}

} // namespace

int GltfMain(const std::vector<std::string>& args)
{
    std::string glb;
    GltfOptions options;
    std::vector<std::string> files;
    bool endOfOptions = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // Before "--", options take their value from the next argument. An option whose value is
        // missing, or a --mesh-buffers value other than little or big, falls through to the
        // unknown-option error. A lone "-" and every argument after "--" are file names, and a
        // repeated --gltf keeps the last.
        if (!endOfOptions && a == "--") endOfOptions = true;
        else if (!endOfOptions && a == "--gltf" && hasValue) glb = args[++i];
        else if (!endOfOptions && a == "--mesh-dir" && hasValue) options.meshFolders.push_back(args[++i]);
        else if (!endOfOptions && a == "--no-lights") options.noLights = true;
        else if (!endOfOptions && a == "--keep-axes") options.keepAxes = true;
        else if (!endOfOptions && a == "--collision-edges") options.collisionEdges = true;
        else if (!endOfOptions && a == "--mesh-buffers" && hasValue && (args[i + 1] == "little" || args[i + 1] == "big"))
            options.buffers = args[++i] == "big" ? GltfOptions::Buffers::Big : GltfOptions::Buffers::Little;
        else if (!endOfOptions && a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "gffdump: unknown or incomplete option %s\n%s", a.c_str(), kGltfUsage);
            return 2;
        } else files.push_back(a);
    }
    // Exits with 2 for usage errors. It exits with 1 when a file can't be read or parsed, nothing
    // was exported, or the output can't be written, and with 0 otherwise.
    if (files.empty() || glb.empty()) {
        std::fputs(kGltfUsage, stderr);
        return 2;
    }
    std::vector<GltfInput> inputs;
    int result = 0;
    for (const std::string& name : files) {
        GltfInput in;
        in.name = name;
        // An unreadable file is reported and skipped; the others are still exported, and the exit
        // code becomes 1.
        if (!ReadWholeFile(name, in.bytes)) {
            std::fprintf(stderr, "gffdump: %s: cannot read\n", name.c_str());
            result = 1;
            continue;
        }
        inputs.push_back(std::move(in));
    }
    std::vector<uint8_t> bytes;
    std::vector<std::string> messages;
    int refused = 0;
    const bool made = ExportGltf(inputs, options, bytes, messages, &refused);
    if (refused) result = 1; // the others are exported all the same
    // Messages for groups, shapes and files are printed even when the export then fails.
    for (const std::string& m : messages) std::fprintf(stderr, "gffdump: %s\n", m.c_str());
    if (!made) {
        std::fputs("gffdump: nothing to export\n", stderr);
        return 1;
    }
    if (!WriteWholeFile(glb, bytes)) {
        std::fprintf(stderr, "gffdump: %s: cannot write\n", glb.c_str());
        return 1;
    }
    return result;
}
