// The benchmark's meshes, made the same way by every program of this folder: a rolling terrain
// of quadsX x quadsY quads (two triangles each) and a hanging cloth grid.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace MmhCookBench {

// (quadsX + 1) x (quadsY + 1) vertices, xyz; triangles with 32-bit indices.
inline void MakeTerrain(uint32_t quadsX, uint32_t quadsY, std::vector<float>& outXyz, std::vector<uint32_t>& outIndices)
{
    outXyz.clear();
    outIndices.clear();
    outXyz.reserve(size_t(quadsX + 1) * (quadsY + 1) * 3);
    outIndices.reserve(size_t(quadsX) * quadsY * 6);
    for (uint32_t y = 0; y <= quadsY; ++y)
        for (uint32_t x = 0; x <= quadsX; ++x) {
            const float fx = float(x) * 0.5f, fy = float(y) * 0.5f;
            outXyz.insert(outXyz.end(), {fx, fy, 2.0f * std::sin(fx * 0.05f) * std::cos(fy * 0.07f) + 0.3f * std::sin(fx * 0.9f + fy)});
        }
    const uint32_t row = quadsX + 1;
    for (uint32_t y = 0; y < quadsY; ++y)
        for (uint32_t x = 0; x < quadsX; ++x) {
            const uint32_t a = y * row + x, b = a + 1, c = a + row, d = c + 1;
            outIndices.insert(outIndices.end(), {a, b, d, a, d, c});
        }
}

// The terrain of the benchmark: 500 x 1000 quads, 10^6 triangles, 501 501 vertices.
constexpr uint32_t kTerrainQuadsX = 500;
constexpr uint32_t kTerrainQuadsY = 1000;

// The cloth: 316 x 316 vertices (99 856), hanging in the x-z plane.
constexpr uint32_t kClothSide = 316;

} // namespace MmhCookBench
