// Mesh exports (msh.xml, mdi.xml) to "MESH" GFF files, with the option word "mmdtogff".
#pragma once

#include "processors/IProcessor.h"

namespace GraphicsStructures {
class MeshBuilderXML2;
}

namespace Kordane {

class ProcessorMesh : public IProcessor {
public:
    explicit ProcessorMesh(uint32_t platform) : m_platform(platform) {}
    // Writes <outputFolder><file name up to its first ".xml">. Messages on standard error.
    const char* Name() const override { return "mesh"; }
    VxDynArray<VxString> OutputPaths(const VxString& inputPath, const VxString& outputFolder) const override;
    bool Process(const VxString& inputPath, const VxString& outputFolder) override;
    uint32_t GetPlatform() const { return m_platform; }

private:
    bool Write(GraphicsStructures::MeshBuilderXML2& builder, const VxString& outputPath);

    uint32_t m_platform;
};

} // namespace Kordane
