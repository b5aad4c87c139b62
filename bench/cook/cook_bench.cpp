// Times convex cooking (hull, face planes, mass properties, the cooked block) of random points
// in a unit ball that are already in memory, and writes the same points as Qhull input text so
// that run.sh can time qconvex on them.
//
//   cook_bench <point count> <repetitions> <points file to write>
#include "physics/PhysicsManager.h"
#include "base/Utilities.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: cook_bench <point count> <repetitions> <points file>\n");
        return 1;
    }
    const uint32_t count = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const int repetitions = std::max(1, std::atoi(argv[2]));
    Utilities::Create().SetNoDialogs(true);

    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> points;
    points.reserve(size_t(count) * 3);
    while (points.size() < size_t(count) * 3) {
        const float x = u(rng), y = u(rng), z = u(rng);
        if (x * x + y * y + z * z <= 1.0f) points.insert(points.end(), {x, y, z});
    }
    // Nine significant digits give every float back exactly.
    if (FILE* f = std::fopen(argv[3], "w")) {
        std::fprintf(f, "3\n%u\n", count);
        for (size_t i = 0; i < points.size(); i += 3)
            std::fprintf(f, "%.9g %.9g %.9g\n", points[i], points[i + 1], points[i + 2]);
        std::fclose(f);
    } else {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }

    Physics::PrepareCooking(Physics::kPlatformCodePC);
    std::vector<double> cpu, wall;
    uint32_t bytes = 0;
    for (int r = 0; r < repetitions; ++r) {
        Physics::ConvexShapePrototype prototype;
        prototype.vertexCount = count;
        prototype.vertices = points.data();
        prototype.vertexBytes = points.size() * sizeof(float);
        Physics::MemoryStream stream;
        const std::clock_t c0 = std::clock();
        const auto w0 = std::chrono::steady_clock::now();
        const bool ok = Physics::PhysicsManager::GetInstance().CookConvexMesh(&prototype, &stream);
        const auto w1 = std::chrono::steady_clock::now();
        const std::clock_t c1 = std::clock();
        prototype.vertices = nullptr;
        if (!ok) {
            std::fprintf(stderr, "cooking failed\n");
            return 1;
        }
        bytes = stream.GetSize();
        cpu.push_back(double(c1 - c0) / CLOCKS_PER_SEC);
        wall.push_back(std::chrono::duration<double>(w1 - w0).count());
    }
    Physics::PhysicsManager::GetInstance().Shutdown();
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    std::printf("points %u repetitions %d block %u bytes cpu_median %.4f cpu_min %.4f wall_median %.4f\n", count,
                repetitions, bytes, cpu[cpu.size() / 2], cpu[0], wall[wall.size() / 2]);
    return 0;
}
