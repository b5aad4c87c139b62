// The byte-swap processor: rewrites a finished GFF file in the byte order of the run's
// platform ("byteswapgff"), under the same name in the output folder. The vertex and index
// buffers of ".msh" files are converted too, both ways.
#pragma once

#include "processors/IProcessor.h"
#include "gff/GFFTables.h"

class GFFReader;

class ProcessorGFFByteSwap : public IProcessor {
public:
    explicit ProcessorGFFByteSwap(uint32_t platform) : m_platform(platform) {}
    const char* Name() const override { return "byteswap"; }
    VxDynArray<VxString> OutputPaths(const VxString& inputPath, const VxString& outputFolder) const override;
    bool Process(const VxString& inputPath, const VxString& outputFolder) override;
    uint32_t GetPlatform() const { return m_platform; }

    // Reverses the vertex (stream 0) and index buffers of a mesh file whose tables and typed
    // values are in little-endian order, in place, by the element types of the declaration:
    // doing it twice gives the original bytes, so it serves both ways (before the conversion to
    // big-endian, after the conversion back). False, with nothing changed, when a group's
    // vertices do not lie inside the vertex buffer, groups overlap, or the elements of a vertex
    // overlap or leave its stride (the caller then writes no output).
    static bool SwapMeshBuffers(uint8_t* file, uint32_t size, bool reportSeparateStreams = true);
    // The same for a file whose tables were checked (`tables` made from `file`).
    static bool SwapMeshBuffers(const GFF::Tables& tables, uint8_t* file, bool reportSeparateStreams);

private:
    static bool SwapMeshBuffers(const GFFReader& reader, uint8_t* file, bool reportSeparateStreams);

    uint32_t m_platform;
};
