// Fuzzes the model hierarchy conversion: document bytes in, both files (MMH and PHY) produced in
// memory for a platform chosen by the first byte's low bit (PC or X360; the seeds whose names hold
// ".x360." start with a byte-order mark, so they take the X360 path). Nothing may crash, read or
// write past its buffers, hang or allocate without bound. An input assertion ends only that input.
#include "processors/mmh/ProcessorMmh.h"

#include "gff/GFFFormat.h"
#include "base/Utilities.h"
#include "base/VxLog.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Utilities::Create().SetNoDialogs(true);
    Utilities::Create().GetLog().SetLineSink([](std::u16string_view) {});
    SetAssertionHook([] { throw AssertionEnd(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    const uint32_t platform = size && (data[0] & 1) ? GFF::kPlatformX360 : GFF::kPlatformPC;
    try {
        Kordane::Mmh::ConvertInMemory(data, static_cast<uint32_t>(size), platform);
    } catch (const AssertionEnd&) {
    }
    return 0;
}
