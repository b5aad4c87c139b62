// Exported animations (".ani.xml") to a ".ani" file (file type "ANI ") and a ".gad" file
// (file type "GAD ") that carries the whole-object tracks, the length and the combat range.
//
// Key values are copied as 32-bit floats in the order written; nothing is resampled. The
// animation's name must match the file name (ASCII case folded). Status lines go to standard
// output, failures to standard error, none of them ending in a line feed.
#pragma once

#include "processors/IProcessor.h"
#include "xml/XMLParser.h"

#include "base/VxContainers.h"
#include "base/VxString.h"

#include <cstdint>
#include <string>

namespace Kordane {

class ProcessorAni : public IProcessor {
public:
    explicit ProcessorAni(uint32_t platform) : m_platform(platform) {}
    const char* Name() const override { return "ani"; }
    VxDynArray<VxString> OutputPaths(const VxString& inputPath, const VxString& outputFolder) const override;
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
        // Reads the numbers of [text, end) whose end is known (all of them when atEnd);
        // returns where the undecided rest starts.
        const char16_t* ScanKeyText(const char16_t* text, const char16_t* end, bool atEnd);
        void KeepKeyText(const char16_t* rest, const char16_t* end);
        bool IsOnlySpace(const std::u16string& text) const;
        void DropKeyText();
        // The "KeyFrame" text ends (its element ends or a child element starts).
        void EndKeyText();

        bool m_inKeyFrame = false;  // the innermost open element is "KeyFrame"
        bool m_hasKeyText = false;  // character data arrived in this text
        // The undecided part of the current "KeyFrame" text: from the character that ended
        // the previous number on (white space alone is dropped and counted in m_keyBack).
        std::u16string m_keyText;
        size_t m_keyScan = 0;       // the next character to look at
        size_t m_keyToken = 0;      // start of the number being scanned
        uint32_t m_keyBack = 0;     // white space dropped after the end of the previous number
        bool m_keyInToken = false;
        bool m_keyCleanGap = true;  // only white space since the previous number
        bool m_keyPendingPlain = false; // the number at the end was read as a plain decimal
        double m_keyPendingValue = 0.0;
    };

private:
    uint32_t m_platform;
};

} // namespace Kordane
