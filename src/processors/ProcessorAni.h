// Exported animations (".ani.xml") to a ".ani" file (file type "ANI ") and a ".gad" file
// (file type "GAD ") that carries the whole-object tracks, the length and the combat range.
//
// Key values are copied as 32-bit floats in the order written; nothing is resampled. The
// animation's name must match the file name (ASCII case folded). Status lines go to standard
// output, failures to standard error, none of them ending in a line feed.
#pragma once

#include "IProcessor.h"
#include "XMLParser.h"

#include "VxContainers.h"
#include "VxString.h"

#include <cstdint>

namespace Kordane {

class ProcessorAni : public IProcessor {
public:
    explicit ProcessorAni(uint32_t platform) : m_platform(platform) {}
    bool Process(const VxString& inputPath, const VxString& outputFolder) override;
    uint32_t GetPlatform() const { return m_platform; }

    struct AnimationNode {
        VxString exportName;
        uint32_t target = 0;
        int32_t elements = 1;
        uint8_t sourceType = 0;
        bool sourceTypeSet = false; // without "SourceType" the field is left unwritten
        VxDynArray<float> values;
    };

    class Parser : public XMLParser2::SimpleXMLBuilder {
    public:
        Parser(const void* buffer, uint32_t byteCount) : SimpleXMLBuilder(buffer, byteCount) {}
        // The document is read into GetInputBuffer() before Parse.
        Parser(InPlace tag, uint32_t byteCount) : SimpleXMLBuilder(tag, byteCount) {}

        void StartElement(const char16_t* name, const char16_t** attributes) override;
        void EndElement(const char16_t* name) override;
        void OnStartElement(const VxString& name, const AttributeMap& attributes) override;
        void CharacterData(const char16_t* text, int length) override;

        VxDynArray<AnimationNode> nodes;
        VxString name;
        int32_t rotationNode = -1;    // whole-object rotation node index
        int32_t translationNode = -1; // whole-object translation node index
        float animationLength = 0.0f;
        float combatRange = 0.0f;
        bool isOverride = false;
        bool isAdditive = false;
        uint32_t priority = 0;

    private:
        bool m_inKeyFrame = false; // the innermost open element is "KeyFrame"
    };

private:
    uint32_t m_platform;
};

} // namespace Kordane
