// The byte-swap processor: rewrites a finished GFF file in the byte order of the run's
// platform ("byteswapgff"), under the same name in the output folder. The vertex and index
// buffers of ".msh" files are converted too, little- to big-endian only.
#pragma once

#include "IProcessor.h"

class ProcessorGFFByteSwap : public IProcessor {
public:
    explicit ProcessorGFFByteSwap(uint32_t platform) : m_platform(platform) {}
    bool Process(const VxString& inputPath, const VxString& outputFolder) override;
    uint32_t GetPlatform() const { return m_platform; }

    // Reverses the vertex (stream 0) and index buffers of a little-endian mesh file in place.
    // False when a group's vertices do not lie inside the vertex buffer (nothing is then
    // usable: the caller writes no output).
    static bool SwapMeshBuffers(uint8_t* file, uint32_t size);

private:
    uint32_t m_platform;
};
