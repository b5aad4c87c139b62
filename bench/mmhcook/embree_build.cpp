// The baseline of the triangle-cook benchmark: Embree 3 building its BVH over the same 10^6
// triangles on one thread at medium build quality. Built and run by run.sh only; the program
// itself never uses Embree.
//
//   embree_build <repetitions>   prints "embree_build cpu_median <s> wall_median <s> peak_mib <MiB>"
//                                (the whole process's peak resident memory, input mesh included)
#include "GridMesh.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <sys/resource.h>

using namespace MmhCookBench;

static double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<float> xyz;
    std::vector<uint32_t> idx;
    MakeTerrain(kTerrainQuadsX, kTerrainQuadsY, xyz, idx);
    const size_t V = xyz.size() / 3, T = idx.size() / 3;

    RTCDevice device = rtcNewDevice("threads=1");
    if (!device) {
        std::fprintf(stderr, "no Embree device\n");
        return 1;
    }
    std::vector<double> cpu, wall;
    for (int r = 0; r < repetitions; ++r) {
        // Copying the mesh into Embree's buffers is part of its build, as reading the
        // descriptor is part of ours.
        const double c0 = CpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        RTCScene scene = rtcNewScene(device);
        rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_MEDIUM);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        rtcSetGeometryBuildQuality(geometry, RTC_BUILD_QUALITY_MEDIUM);
        float* v = static_cast<float*>(
            rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), V));
        std::memcpy(v, xyz.data(), V * 3 * sizeof(float));
        unsigned* t = static_cast<unsigned*>(
            rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), T));
        std::memcpy(t, idx.data(), T * 3 * sizeof(unsigned));
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);
        wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
        cpu.push_back(CpuSeconds() - c0);
        rtcReleaseScene(scene);
    }
    rtcReleaseDevice(device);
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("embree_build cpu_median %.4f wall_median %.4f peak_mib %.1f\n", cpu[cpu.size() / 2], wall[wall.size() / 2],
                double(usage.ru_maxrss) / 1024.0);
    return 0;
}
