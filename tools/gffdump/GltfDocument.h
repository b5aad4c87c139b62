// The glTF document the export builds: JSON (nlohmann-json, keys in the order written) and one
// binary buffer, accessors tightly packed in views of their own, materials by name, nodes below
// one scene root; Glb() gives the finished binary glTF file.
#pragma once

#include "GltfElements.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using json = nlohmann::ordered_json;

namespace Gltf {

class Document {
public:
    Document()
    {
        // Creates every top-level array up front so the push_back calls below always find an
        // array; scene 0 starts with no nodes until AddNode places a node that has no parent.
        m_doc["asset"] = {{"version", "2.0"}, {"generator", "Kordane gffdump"}};
        m_doc["scene"] = 0;
        m_doc["scenes"] = json::array({json{{"nodes", json::array()}}});
        m_doc["nodes"] = json::array();
        m_doc["meshes"] = json::array();
        m_doc["accessors"] = json::array();
        m_doc["bufferViews"] = json::array();
        m_doc["materials"] = json::array();
    }

    // Appends one buffer view over a copy of `data`. The binary is first zero-padded to a multiple
    // of 4 so every view's byteOffset is 4-aligned, as float and 32-bit index accessors need:
    // after a 6-byte view of three shorts, the next view starts at 8. A target of 0 leaves
    // "target" out. The return is the view's index.
    int View(const void* data, size_t size, uint32_t target)
    {
        while (m_bin.size() % 4) m_bin.push_back(0);
        const size_t offset = m_bin.size();
        m_bin.insert(m_bin.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        json v{{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}};
        if (target) v["target"] = target;
        m_doc["bufferViews"].push_back(v);
        return static_cast<int>(m_doc["bufferViews"].size() - 1);
    }

    // Floats, `components` per element; with bounds when asked (POSITION needs them).
    int FloatAccessor(const std::vector<float>& values, uint32_t components, bool bounds)
    {
        // Values that don't fill a whole element are left out of the count but still copied into
        // the view: 7 floats with 3 components give a count of 2.
        const size_t count = values.size() / components;
        json a{{"bufferView", View(values.data(), values.size() * 4, kArrayBuffer)}, {"componentType", kFloat},
               {"count", count}, {"type", TypeName(components)}};
        // Per-component minimum and maximum over all elements: {0,1,2, 3,-1,5} with 3 components
        // gives min [0,-1,2] and max [3,1,5]. The loops start from values[c], so at least one
        // element must be present.
        if (bounds) {
            json lo = json::array(), hi = json::array();
            for (uint32_t c = 0; c < components; ++c) {
                float mn = values[c], mx = values[c];
                for (size_t i = 1; i < count; ++i) {
                    mn = std::min(mn, values[i * components + c]);
                    mx = std::max(mx, values[i * components + c]);
                }
                lo.push_back(static_cast<double>(mn));
                hi.push_back(static_cast<double>(mx));
            }
            a["min"] = lo;
            a["max"] = hi;
        }
        return Accessor(a);
    }

    // Integer components (bytes, shorts), tightly packed; elements padded to 4 bytes.
    int IntegerAccessor(const std::vector<int64_t>& raw, const Form& form, size_t count)
    {
        // There are only two widths: unsigned bytes take 1 byte per component, and both short
        // types take 2. Only the low bits of each raw value are kept, so -1 as a short is stored
        // as 0xFFFF.
        const size_t size = form.component == kUnsignedByte ? 1 : 2;
        std::vector<uint8_t> bytes(raw.size() * size);
        for (size_t i = 0; i < raw.size(); ++i) {
            if (size == 1) bytes[i] = static_cast<uint8_t>(raw[i]);
            else {
                const uint16_t u = static_cast<uint16_t>(raw[i]);
                std::memcpy(&bytes[2 * i], &u, 2);
            }
        }
        // count is the element count the caller passes, not raw.size(), because raw holds
        // form.count components for every element.
        json a{{"bufferView", View(bytes.data(), bytes.size(), kArrayBuffer)}, {"componentType", form.component},
               {"count", count}, {"type", TypeName(form.count)}};
        if (form.normalized) a["normalized"] = true;
        return Accessor(a);
    }

    // Writes each index little-endian. A wide index takes 4 bytes; otherwise only its low 16 bits
    // are kept, so the caller must pass wide for any index above 65535.
    int IndexAccessor(const std::vector<uint32_t>& indices, bool wide)
    {
        std::vector<uint8_t> bytes;
        for (uint32_t i : indices) {
            if (wide) bytes.insert(bytes.end(), {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16), uint8_t(i >> 24)});
            else bytes.insert(bytes.end(), {uint8_t(i), uint8_t(i >> 8)});
        }
        json a{{"bufferView", View(bytes.data(), bytes.size(), kElementArrayBuffer)},
               {"componentType", wide ? kUnsignedInt : kUnsignedShort}, {"count", indices.size()}, {"type", "SCALAR"}};
        return Accessor(a);
    }

    // Materials are shared by name. The first call for a name stores `material` under that name;
    // later calls return the same index and ignore the json they pass.
    int Material(const std::string& name, const json& material)
    {
        auto found = m_materials.find(name);
        if (found != m_materials.end()) return found->second;
        json m = material;
        m["name"] = name;
        m_doc["materials"].push_back(m);
        const int index = static_cast<int>(m_doc["materials"].size() - 1);
        m_materials[name] = index;
        return index;
    }
    int RenderMaterial()
    {
        // This is the opaque grey that mesh primitives get. The two materials below have alpha
        // below 1 with BLEND, so collision shapes and spawn volumes don't hide what lies inside
        // them.
        return Material("render", json{{"pbrMetallicRoughness",
                                        {{"baseColorFactor", {0.72, 0.72, 0.7, 1.0}}, {"metallicFactor", 0.0},
                                         {"roughnessFactor", 0.8}}},
                                       {"doubleSided", true}});
    }
    int SpawnVolumeMaterial()
    {
        return Material("spawn volume", json{{"pbrMetallicRoughness",
                                              {{"baseColorFactor", {0.1, 0.55, 1.0, 0.35}}, {"metallicFactor", 0.0},
                                               {"roughnessFactor", 1.0}}},
                                             {"emissiveFactor", {0.0, 0.2, 0.5}},
                                             {"alphaMode", "BLEND"},
                                             {"doubleSided", true}});
    }
    int CollisionMaterial()
    {
        return Material("collision", json{{"pbrMetallicRoughness",
                                           {{"baseColorFactor", {1.0, 0.25, 0.05, 0.3}}, {"metallicFactor", 0.0},
                                            {"roughnessFactor", 1.0}}},
                                          {"emissiveFactor", {0.3, 0.06, 0.0}},
                                          {"alphaMode", "BLEND"},
                                          {"doubleSided", true}});
    }

    int Mesh(json mesh)
    {
        m_doc["meshes"].push_back(std::move(mesh));
        return static_cast<int>(m_doc["meshes"].size() - 1);
    }

    // A node below `parent`; parent -1: below the scene's root node (or the scene itself
    // before there is one).
    int AddNode(json node, int parent)
    {
        // A parent of -1 becomes the root set by SetRoot. Only while that root is still -1 does
        // the node go into scene 0's own node list.
        if (parent < 0) parent = m_root;
        m_doc["nodes"].push_back(std::move(node));
        const int index = static_cast<int>(m_doc["nodes"].size() - 1);
        if (parent < 0) m_doc["scenes"][0]["nodes"].push_back(index);
        else {
            json& p = m_doc["nodes"][parent];
            // children is created on first use because glTF does not allow empty arrays; `parent`
            // must already be a valid node index.
            if (!p.contains("children")) p["children"] = json::array();
            p["children"].push_back(index);
        }
        return index;
    }
    // Once set, every AddNode(-1) nests the new node below this one instead of at the scene's top.
    void SetRoot(int index) { m_root = index; }

    // Adds a point light to the document-level KHR_lights_punctual list and returns its index in
    // that list, which a node then names in its own extensions block. range is written only when
    // it is positive and finite, so 0 or infinity leaves the light unbounded.
    int PointLight(const std::string& name, const json& colour, double range)
    {
        json& ext = m_doc["extensions"]["KHR_lights_punctual"]["lights"];
        json light{{"name", name}, {"type", "point"}, {"color", colour}, {"intensity", 1.0}};
        if (range > 0 && std::isfinite(range)) light["range"] = range;
        ext.push_back(light);
        UseExtension("KHR_lights_punctual");
        return static_cast<int>(ext.size() - 1);
    }

    void UseExtension(const std::string& name)
    {
        json& used = m_doc["extensionsUsed"];
        // Each extension name is listed once, however many lights use it.
        if (std::find(used.begin(), used.end(), name) == used.end()) used.push_back(name);
    }

    // GLB layout: a 12-byte header (magic, version 2, total length), then a JSON chunk and, when
    // there are bytes, a BIN chunk, each behind an 8-byte length-and-type header. For example, 100
    // bytes of JSON and 36 of binary give 12 + 8 + 100 + 8 + 36 = 164. Glb erases empty arrays and
    // pads the binary, so it comes after every other call.
    std::vector<uint8_t> Glb()
    {
        // Empty arrays are not allowed in glTF: drop them.
        for (const char* key : {"meshes", "accessors", "bufferViews", "materials", "nodes"})
            if (m_doc[key].empty()) m_doc.erase(key);
        while (m_bin.size() % 4) m_bin.push_back(0);
        // Buffer 0, which every view names, is declared only when there are bytes; the BIN chunk
        // is that buffer.
        if (!m_bin.empty()) m_doc["buffers"] = json::array({json{{"byteLength", m_bin.size()}}});
        // The JSON chunk is padded with spaces, which a JSON parser skips, so its length is a
        // multiple of 4 like the binary's.
        std::string text = m_doc.dump();
        while (text.size() % 4) text += ' ';
        std::vector<uint8_t> out;
        auto word = [&](uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
        const uint32_t total = 12 + 8 + static_cast<uint32_t>(text.size()) + (m_bin.empty() ? 0 : 8 + static_cast<uint32_t>(m_bin.size()));
        // word writes little-endian, so each magic number comes out as the ASCII of the tag beside
        // it.
        word(0x46546C67); // "glTF"
        word(2);
        word(total);
        word(static_cast<uint32_t>(text.size()));
        word(0x4E4F534A); // "JSON"
        out.insert(out.end(), text.begin(), text.end());
        if (!m_bin.empty()) {
            word(static_cast<uint32_t>(m_bin.size()));
            word(0x004E4942); // "BIN\0"
            out.insert(out.end(), m_bin.begin(), m_bin.end());
        }
        return out;
    }

private:
    // Any count other than 1, 2 or 3 gives VEC4.
    static const char* TypeName(uint32_t components)
    {
        switch (components) {
        case 1: return "SCALAR";
        case 2: return "VEC2";
        case 3: return "VEC3";
        default: return "VEC4";
        }
    }
    int Accessor(const json& a)
    {
        m_doc["accessors"].push_back(a);
        return static_cast<int>(m_doc["accessors"].size() - 1);
    }

    json m_doc;
    // Stays -1 until SetRoot is called; AddNode uses it as the default parent.
    int m_root = -1;
    // The single binary buffer that every view indexes into; Glb writes it as the BIN chunk.
    std::vector<uint8_t> m_bin;
    // Maps a material name to its index, for Material's sharing.
    std::map<std::string, int> m_materials;
};

} // namespace Gltf
