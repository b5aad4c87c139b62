// Shared by the physics tests: log capture, small meshes, and a fixture that brings cooking up.
#pragma once

#include "physics/PhysicsManager.h"
#include "LogCapture.h"
#include "base/VxString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace PhysicsTest {

inline std::string Narrow(std::u16string_view text) { return VxString(text).ToUtf8(); }

using TestSupport::LogLines;
using TestSupport::LogToStandardError;

struct Mesh {
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    VxDynArray<float> Vertices() const
    {
        VxDynArray<float> a;
        for (float v : vertices) a.Add(v);
        return a;
    }
    VxDynArray<uint32_t> Indices() const
    {
        VxDynArray<uint32_t> a;
        for (uint32_t i : indices) a.Add(i);
        return a;
    }
};

// Unit cube [0,1]^3, 8 vertices (index x + 2y + 4z), 12 outward triangles.
inline Mesh UnitCube()
{
    Mesh m;
    for (int i = 0; i < 8; ++i) {
        m.vertices.push_back(float(i & 1));
        m.vertices.push_back(float((i >> 1) & 1));
        m.vertices.push_back(float((i >> 2) & 1));
    }
    m.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    return m;
}

// Tetrahedron with legs 2, 3, 4 along the axes: volume 4.
inline Mesh Tetrahedron()
{
    Mesh m;
    m.vertices = {0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4};
    m.indices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    return m;
}

// Brings cooking up for one platform and shuts it down afterwards.
class CookingFixture : public ::testing::Test {
protected:
    void SetUp() override { Physics::PrepareCooking(Physics::kPlatformCodePC); }
    void TearDown() override { Physics::PhysicsManager::GetInstance().Shutdown(); }
};

} // namespace PhysicsTest
