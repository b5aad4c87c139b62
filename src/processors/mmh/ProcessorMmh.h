#pragma once

#include "IProcessor.h"



class ProcessorMmh : public IProcessor {
public:
    explicit ProcessorMmh(uint32_t platform) : m_platform(platform) {}
    bool Process(const VxString& inputPath, const VxString& outputFolder) override;
    uint32_t GetPlatform() const { return m_platform; }

private:
    uint32_t m_platform;
};


