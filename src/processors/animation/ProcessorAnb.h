// Animation trees (".anb", XML) to "ANBT" GFF files of the same name.
//
// Input: "ModelAnimationTree" (Name) > "AnimationTree" > one root "AnimationNode" (Name,
// Animation, StartWeight, NoLoop) with nested "AnimationNode" children. The output flattens
// the tree into one node list linked by first child, child count and parent: the children
// of a node are contiguous, in reverse document order, and the root is the last node. A
// structure error (an unknown element, one out of place, no root or several) rejects the
// file: nothing is written.
#pragma once

#include "processors/IProcessor.h"
#include "xml/XMLParser.h"

#include "base/VxContainers.h"
#include "base/VxString.h"

#include <cstdint>

class ProcessorAnb : public IProcessor {
public:
    explicit ProcessorAnb(uint32_t platform) : m_platform(platform) {}
    const char* Name() const override { return "anb"; }
    VxDynArray<VxString> OutputPaths(const VxString& inputPath, const VxString& outputFolder) const override;
    bool Process(const VxString& inputPath, const VxString& outputFolder) override;
    uint32_t GetPlatform() const { return m_platform; }

private:
    uint32_t m_platform;
};

namespace Animation {

class AnimationTreeBuilder : public XMLParser2::XMLBuilderBase {
public:
    struct Node {
        uint32_t unused = 0;
        VxString Name;
        VxString Animation;
        float StartWeight = 0.0f;
        uint32_t flags = 0; // bit 0: no loop
        uint32_t firstChild = 0;
        uint32_t childCount = 0;
        int32_t parent = -1;
    };

    explicit AnimationTreeBuilder(XMLParser2::IXMLParser* parser);

    void StartElement(const char16_t* name, const char16_t** attributes) override;
    void EndElement(const char16_t* name) override;
    void CharacterData(const char16_t*, int) override {}
    // Sets each node's parent from its parent's first child and child count.
    virtual void ResolveParents();

    const VxDynArray<Node>& GetNodes() const { return m_nodes; }
    const VxString& GetTreeName() const { return m_treeName; }
    // False after a structure error (already logged): the file is rejected.
    bool IsValid() const { return m_valid; }

    // The "ANBT" file for a platform.
    bool BuildOutput(uint32_t platform, VxDynArray<uint8_t>& outBytes) const;
    // Writes the file; false (after logging) when it cannot be opened or is written short.
    bool Save(const VxString& path, uint32_t platform) const;

private:
    void Reject(int line, const char* message, const char16_t* name);

    VxDynArray<Node> m_nodes;
    VxDynArray<Node> m_open;             // nodes not yet placed in the list
    VxDynArray<uint32_t> m_openIndices;  // per open "AnimationNode": its position in m_open
    VxString m_treeName;
    uint32_t m_state = 1; // 1 before the document, 2 in the tree file, 3 in the tree, 4 in nodes, 0 after
    bool m_valid = true;
};

} // namespace Animation
