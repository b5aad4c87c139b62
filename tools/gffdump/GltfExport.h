// The glTF export of converted files: MESH files, model hierarchies (.mmh, with the MESH files
// they name) and physics files (.phy, collision shapes and cooked meshes), of either byte
// order, as one binary glTF 2.0 file (.glb).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GltfOptions {
    // Folders searched for the MESH files a model hierarchy names (after the hierarchy's own).
    std::vector<std::string> meshFolders;
    // Byte order of the vertex and index buffers of console MESH files: the mesh conversion
    // writes them little-endian on every platform, the byte-swap conversion big-endian.
    enum class Buffers { Detect, Little, Big } buffers = Buffers::Detect;
    // Point lights as plain nodes (their fields in extras) rather than KHR_lights_punctual
    // lights: a viewer that lights the scene only by the file's lights shows it dark.
    bool noLights = false;
    // No root node turning the files' Z-up axes into glTF's Y up.
    bool keepAxes = false;
    // Collision shapes as their edges (lines) rather than translucent surfaces: viewers that
    // draw every surface opaque (f3d) then show the render mesh inside its collision.
    bool collisionEdges = false;
};

struct GltfInput {
    std::string name;           // as given (the file name names the scene's node)
    std::vector<uint8_t> bytes; // the whole file
};

// Builds the .glb bytes of all inputs as one scene. False when no input could be used; the
// messages name every input that was refused (counted in outRefused) or only partly used.
bool ExportGltf(const std::vector<GltfInput>& inputs, const GltfOptions& options, std::vector<uint8_t>& outGlb,
                std::vector<std::string>& outMessages, int* outRefused = nullptr);

// True when the command line asks for the export (--gltf among the options).
bool GltfRequested(const std::vector<std::string>& args);
// gffdump --gltf OUT.glb [--mesh-dir DIR]... [--mesh-buffers little|big] [--no-lights] [--keep-axes]
//               [--collision-edges] FILE...
int GltfMain(const std::vector<std::string>& args);
