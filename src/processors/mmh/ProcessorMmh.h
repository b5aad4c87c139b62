#pragma once

#include "processors/IProcessor.h"
#include "xml/XMLParser.h"

#include <cstdint>

// Converts one model hierarchy export ("*mmh.xml") into its MMH file and its PHY companion,
// which land together or not at all.
class ProcessorMmh : public IProcessor {
public:
    explicit ProcessorMmh(uint32_t platform) : m_platform(platform) {}
    const char* Name() const override { return "mmh"; }
    VxDynArray<VxString> OutputPaths(const VxString& inputPath, const VxString& outputFolder) const override;
    bool Process(const VxString& inputPath, const VxString& outputFolder) override;
    uint32_t GetPlatform() const { return m_platform; }

private:
    uint32_t m_platform;
};

namespace Kordane::Mmh {

// Inputs of `from` bytes or more are read and parsed on a second thread, `blockSize` bytes at a
// time, while the .mmh walk goes over what is already final; smaller ones are read first (a
// thread would cost more than it saves). The outputs and the log are the same either way.
struct ReadAheadSettings {
    int64_t from = 1 << 20;
    uint32_t blockSize = XMLParser2::kReadBlock;
};
// Sets them for the conversions that follow; returns the settings before.
ReadAheadSettings SetReadAhead(const ReadAheadSettings& settings);

// Both files of one document produced in memory, without touching the disk (the fuzz target's
// way in). False when the bytes are not a document.
bool ConvertInMemory(const void* bytes, uint32_t size, uint32_t platform);

} // namespace Kordane::Mmh
