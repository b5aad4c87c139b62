// Animation event lists (".evt", XML) to "EVT " GFF files of the same name.
//
// Input: "Events" (root, "Count") holding "Event" elements (Time, ID, Target, String) and
// "Data" elements whose text gives events in bulk as groups of three numbers. Events with
// ID 13 given through "Event" are dropped. A structure error (an unknown element, one out of
// place) rejects the file: nothing is written.
#pragma once

#include "processors/IProcessor.h"
#include "xml/XMLParser.h"

#include "base/GrowableText.h"
#include "base/VxContainers.h"
#include "base/VxString.h"

#include <cstdint>

class ProcessorEvt : public IProcessor {
public:
    explicit ProcessorEvt(uint32_t platform) : m_platform(platform) {}
    const char* Name() const override { return "evt"; }
    VxDynArray<VxString> OutputPaths(const VxString& inputPath, const VxString& outputFolder) const override;
    bool Process(const VxString& inputPath, const VxString& outputFolder) override;
    uint32_t GetPlatform() const { return m_platform; }

    struct EventRecord {
        double Time = 0.0;
        uint32_t ID = 0;
        uint32_t Target = 0;
        VxString String;
    };

    // Collects the events of one document.
    class AnimEventBuilder : public XMLParser2::XMLBuilderBase {
    public:
        explicit AnimEventBuilder(XMLParser2::IXMLParser* parser);
        ~AnimEventBuilder() override;

        void StartElement(const char16_t* name, const char16_t** attributes) override;
        void EndElement(const char16_t* name) override;
        void CharacterData(const char16_t* text, int length) override;
        virtual void Unused() {}

        const VxDynArray<EventRecord>& GetEvents() const { return m_events; }
        // False after a structure error or a bad "Count" (already logged): the file is rejected.
        bool IsValid() const { return m_valid; }

    private:
        void Reject(int line, const char* message, const char16_t* name);
        void ReadDataText();
        bool WarnStoppedAt(const char16_t* p, const char16_t* end);

        VxDynArray<EventRecord> m_events;
        int32_t m_count = 0;
        uint32_t m_state = 0; // 0 outside "Events", 1 in "Events", 2 in "Event", 3 in "Data"
        GrowableText m_dataText;
        bool m_valid = true;
    };

    // The "EVT " file for a platform; false when the bytes could not be generated.
    static bool BuildOutput(const VxDynArray<EventRecord>& events, uint32_t platform, VxDynArray<uint8_t>& outBytes);

private:
    uint32_t m_platform;
};
