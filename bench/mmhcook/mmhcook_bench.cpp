// The model-hierarchy cooking benchmark:
//
//   mmhcook_bench write <file.mmh.xml>    the input: a collision mesh of 10^6 triangles and a
//                                         cloth of 99 856 vertices
//   mmhcook_bench triangle <repetitions> [threads]
//                                         our whole triangle cook (validation, closedness, mass
//                                         properties, AABB tree, the block) of the same 10^6
//                                         triangles, with at most that many threads (default:
//                                         as many as the machine runs at once)
//   mmhcook_bench cooks <repetitions>     the two cooks the conversion runs on that input, as it
//                                         runs them: the collision mesh with its mass test, the cloth
//   mmhcook_bench peak <program> [args]   runs the program and prints its peak resident memory
//
// Times are printed as "<what> cpu_median <s> wall_median <s>", memory as "peak_mib <MiB>" (the
// whole process's, input meshes included).
#include "GridMesh.h"

#include "physics/PhysicsManager.h"
#include "physics/sdk/SdkInternal.h"
#include "base/Utilities.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace MmhCookBench;

namespace {

// Process CPU time summed over all threads, so a multithreaded cook can show more CPU seconds than
// wall seconds.
double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Takes a copy, so sorting leaves the caller's samples alone. For an even count it returns the
// upper middle, for example index 2 of four samples. It needs at least one sample, which main's
// clamp of repetitions to 1 guarantees.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the work repetitions times and prints the medians. Everything inside run is timed,
// including creating and destroying its stream.
void Time(const char* what, int repetitions, const std::function<void()>& run)
{
    std::vector<double> cpu, wall;
    for (int r = 0; r < repetitions; ++r) {
        const double c0 = CpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        run();
        wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
        cpu.push_back(CpuSeconds() - c0);
    }
    std::printf("%s cpu_median %.4f wall_median %.4f\n", what, Median(cpu), Median(wall));
}

// Builds 316 x 316 vertices of (x, 0, -z) at 1 cm spacing with w = 1, and two triangles per cell.
// That gives 315 x 315 x 2 = 198 450 triangles and 595 350 indices, wound a-c-b and b-c-d.
void ClothGrid(std::vector<float>& outXyzw, std::vector<uint32_t>& outIndices)
{
    const uint32_t n = kClothSide;
    outXyzw.clear();
    outIndices.clear();
    for (uint32_t z = 0; z < n; ++z)
        for (uint32_t x = 0; x < n; ++x) outXyzw.insert(outXyzw.end(), {float(x) * 0.01f, 0.0f, -float(z) * 0.01f, 1.0f});
    for (uint32_t z = 0; z + 1 < n; ++z)
        for (uint32_t x = 0; x + 1 < n; ++x) {
            const uint32_t a = z * n + x, b = a + 1, c = a + n, d = c + 1;
            outIndices.insert(outIndices.end(), {a, c, b, b, c, d});
        }
}

// Writes the benchmark's input XML: the terrain as the collision shape, then the cloth. Returns
// false if the file cannot be opened or fails to close. The cloth reuses the terrain's vectors,
// which ClothGrid clears first.
bool Write(const char* path)
{
    FILE* f = std::fopen(path, "w");
    if (!f) return false;
    std::vector<float> xyz;
    std::vector<uint32_t> idx;
    MakeTerrain(kTerrainQuadsX, kTerrainQuadsY, xyz, idx);
    std::fprintf(f, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModelHierarchy Name=\"bench\">\n"
                    "  <MeshHierarchy Name=\"ground\">\n"
                    "    <CollisionObject Static=\"true\" CollisionGroup=\"None\">\n"
                    "      <Shape Name=\"terrain\" Type=\"Mesh\" Position=\"0 0 0 1\" Rotation=\"0 0 0 1\" CollisionGroup=\"None\">\n"
                    "        <VertexData>\n");
    // Nine significant digits give every float back exactly.
    for (size_t i = 0; i < xyz.size(); i += 3) std::fprintf(f, "%.9g %.9g %.9g\n", xyz[i], xyz[i + 1], xyz[i + 2]);
    std::fprintf(f, "        </VertexData>\n        <IndexData>\n");
    for (size_t i = 0; i < idx.size(); i += 3) std::fprintf(f, "%u %u %u\n", idx[i], idx[i + 1], idx[i + 2]);
    std::fprintf(f, "        </IndexData>\n      </Shape>\n    </CollisionObject>\n  </MeshHierarchy>\n");
    ClothGrid(xyz, idx);
    std::fprintf(f, "  <NodeCloth Name=\"sail\" CF_GRAVITY=\"1\">\n    <MeshGroup Name=\"sail\">\n"
                    "      <Data Semantic=\"POSITION\" Type=\"FLOAT4\" ElementCount=\"%u\">\n",
                 kClothSide * kClothSide);
    // Positions are read at stride 4, and w is written as the literal 1.
    for (size_t i = 0; i < xyz.size(); i += 4) std::fprintf(f, "%.9g %.9g %.9g 1\n", xyz[i], xyz[i + 1], xyz[i + 2]);
    // IndexCount is the number of indices, 595 350, not the number of triangles.
    std::fprintf(f, "      </Data>\n      <Data Semantic=\"Indices\" IndexType=\"Index32\" IndexCount=\"%zu\">\n", idx.size());
    for (size_t i = 0; i < idx.size(); i += 3) std::fprintf(f, "%u %u %u\n", idx[i], idx[i + 1], idx[i + 2]);
    std::fprintf(f, "      </Data>\n    </MeshGroup>\n  </NodeCloth>\n</ModelHierarchy>\n");
    return std::fclose(f) == 0;
}

double PeakMib(const rusage& usage) { return double(usage.ru_maxrss) / 1024.0; } // ru_maxrss is in KiB

// Runs the command as a child and reports that child's own peak resident memory from wait4, not
// this process's. A failed exec ends the child with 127. The return is the child's exit status, or
// 1 if fork or wait4 fails or the child did not exit normally.
int Peak(char** command)
{
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return 1;
    std::printf("peak_mib %.1f\n", PeakMib(usage));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The peak mode is checked first because its argument count varies with the command it runs.
    if (argc >= 3 && std::string(argv[1]) == "peak") return Peak(argv + 2);
    // Every other mode needs exactly two arguments, except triangle, which may also take a thread
    // cap.
    if (argc != 3 && !(argc == 4 && std::string(argv[1]) == "triangle")) {
        std::fprintf(stderr, "usage: mmhcook_bench write <file> | triangle <repetitions> [threads] | "
                             "cooks <repetitions> | peak <program> [args]\n");
        return 1;
    }
    Utilities::Create().SetNoDialogs(true);
    const std::string mode = argv[1];
    if (mode == "write") return Write(argv[2]) ? 0 : 1;
    // At least one repetition, so Median always has a sample.
    const int repetitions = std::max(1, std::atoi(argv[2]));

    Physics::PrepareCooking(Physics::kPlatformCodePC);
    // The thread cap from the command line applies only when it is given; otherwise the cooking
    // default stays.
    if (argc == 4) PhysSdk::Detail::Cooking().threads = static_cast<unsigned>(std::max(1, std::atoi(argv[3])));
    std::vector<float> xyz;
    std::vector<uint32_t> idx;
    MakeTerrain(kTerrainQuadsX, kTerrainQuadsY, xyz, idx);
    if (mode == "triangle") {
        PhysSdk::TriangleMeshDesc desc;
        desc.numVertices = static_cast<uint32_t>(xyz.size() / 3);
        desc.numTriangles = static_cast<uint32_t>(idx.size() / 3);
        // The strides are 12 bytes: three floats per point and three 32-bit indices per triangle.
        // The byte sizes are the element counts times 4.
        desc.pointStrideBytes = 12;
        desc.triangleStrideBytes = 12;
        desc.points = xyz.data();
        desc.triangles = idx.data();
        desc.pointsBytes = xyz.size() * 4;
        desc.trianglesBytes = idx.size() * 4;
        uint32_t bytes = 0;
        // Each repetition uses a fresh stream, so bytes ends up as the size of one cooked block. A
        // failed cook is reported but still timed.
        Time("triangle_cook", repetitions, [&] {
            Physics::MemoryStream stream;
            if (!PhysSdk::CookTriangleMesh(desc, *stream.GetWriteStream())) std::fprintf(stderr, "cook failed\n");
            bytes = stream.GetSize();
        });
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // The peak memory here is the whole process's, terrain input included.
        std::printf("triangles %zu block_bytes %u threads %u peak_mib %.1f\n", idx.size() / 3, bytes,
                    PhysSdk::Detail::CookThreads(), PeakMib(usage));
    } else if (mode == "cooks") {
        // The collision cook takes VxDynArrays, so the terrain is copied element by element before
        // timing starts.
        VxDynArray<float> vertices;
        VxDynArray<uint32_t> indices;
        for (float v : xyz) vertices.Add(v);
        for (uint32_t i : idx) indices.Add(i);
        Time("collision_cook_with_mass_test", repetitions, [&] {
            // The returned object is deleted in each repetition so results do not accumulate
            // across repetitions.
            delete Physics::CookCollisionMesh(vertices, indices, false, 0, 0.0f);
        });
        std::vector<float> cloth;
        std::vector<uint32_t> clothIdx;
        ClothGrid(cloth, clothIdx);
        Physics::ClothMeshPrototype prototype;
        prototype.vertexCount = kClothSide * kClothSide;
        prototype.triangleCount = static_cast<uint32_t>(clothIdx.size() / 3);
        // Each cloth vertex is four floats (16 bytes), and each index is 4 bytes.
        prototype.vertexStride = 16;
        prototype.indexSize = 4;
        prototype.vertices = cloth.data();
        prototype.indices = clothIdx.data();
        prototype.vertexBytes = cloth.size() * 4;
        prototype.indexBytes = clothIdx.size() * 4;
        Time("cloth_cook", repetitions, [&] {
            Physics::MemoryStream stream;
            Physics::PhysicsManager::GetInstance().CookClothMesh(&prototype, &stream);
        });
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 1;
    }
    // Both timed modes reach this shutdown; the write mode and errors return earlier.
    Physics::PhysicsManager::GetInstance().Shutdown();
    return 0;
}
