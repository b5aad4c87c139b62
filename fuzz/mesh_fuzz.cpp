// Fuzzes mesh exports through the mesh builder as the mesh conversion drives it: the document
// read into the tokenizer's buffer, parsed, packed, and the "MESH" file produced in memory for
// a little-endian and a big-endian platform (by the input's size: odd X360, even PC; the seeds
// named ".pc." and ".x360." are others with one line end added, for the other platform). Nothing
// may crash, read or write past its buffers, hang or allocate without bound; an input assertion
// ends only that input (SetAssertionHook).
#include "gff/GFFFormat.h"
#include "processors/mesh/MeshBuilderXML2.h"
#include "base/Utilities.h"
#include "base/VxLog.h"
#include "xml/XMLParser.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

void Convert(const uint8_t* data, uint32_t size, uint32_t platform)
{
    std::unique_ptr<XMLParser2::IXMLParser> parser(XMLParser2::CreateXMLParser(nullptr, size));
    if (!parser) return;
    GraphicsStructures::MeshBuilderXML2 builder(parser.get(), nullptr);
    builder.SetInputSize(size);
    if (size > 0) {
        void* room = parser->GetBuffer(size);
        if (!room) return;
        std::memcpy(room, data, size);
    }
    if (!parser->Parse()) return;
    GFFWriter::Output output;
    if (!builder.GenerateOutput(platform, VxString(u"fuzz.msh"), output)) return;
    volatile uint8_t sink = output.size ? output.data[output.size - 1] : 0;
    (void)sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool up = (Utilities::Create().SetNoDialogs(true), SetAssertionHook([] { throw AssertionEnd(); }), true);
    (void)up;
    if (size > 1u << 20) return 0;
    const uint32_t n = static_cast<uint32_t>(size);
    try {
        Convert(data, n, size % 2 ? GFF::kPlatformX360 : GFF::kPlatformPC);
    } catch (const AssertionEnd&) {
    }
    return 0;
}
