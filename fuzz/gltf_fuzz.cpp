// Fuzzes the glTF export of converted files (gffdump --gltf): the input as one file, or, when a
// second "GFF V4.0" header follows inside it, as two files (a model hierarchy and the MESH file
// it draws from, say). Nothing may crash, read or write past
// the buffers or hang; a .glb that is made starts with a sound header.
#include "GltfExport.h"
#include "base/Utilities.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool up = (Utilities::Create().SetNoDialogs(true), true);
    (void)up;
    if (size > 1u << 22) return 0;
    std::vector<GltfInput> inputs(1);
    inputs[0].name = "input";
    inputs[0].bytes.assign(data, data + size);
    static const char kHeader[] = "GFF V4.0";
    size_t cut = 0;
    for (size_t at = 4; cut == 0 && at + 8 <= size; ++at)
        if (std::memcmp(data + at, kHeader, 8) == 0) cut = at;
    if (cut > 0) {
        inputs[0].bytes.assign(data, data + cut);
        inputs.push_back(GltfInput{"second", std::vector<uint8_t>(data + cut, data + size)});
    }
    GltfOptions options;
    options.buffers = size % 3 == 0 ? GltfOptions::Buffers::Detect
                    : size % 3 == 1 ? GltfOptions::Buffers::Big
                                    : GltfOptions::Buffers::Little;
    options.collisionEdges = size % 2 == 0;
    options.noLights = size % 4 == 1;
    options.meshFolders.push_back("/nonexistent-kordane-fuzz");
    std::vector<uint8_t> glb;
    std::vector<std::string> messages;
    if (ExportGltf(inputs, options, glb, messages)) {
        uint32_t magic = 0, length = 0;
        if (glb.size() < 20) __builtin_trap();
        std::memcpy(&magic, glb.data(), 4);
        std::memcpy(&length, glb.data() + 8, 4);
        if (magic != 0x46546C67 || length != glb.size() || glb.size() % 4 != 0) __builtin_trap();
    }
    return 0;
}
