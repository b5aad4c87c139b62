// Fuzzes GFF bytes through every entry point that takes a file from outside: the reader (all
// of its lookups), both byte-order conversions, the mesh buffer conversion of the byte-swap
// processor and gffdump. None may crash, read or write past the buffer, or hang, every
// conversion that succeeds must undo exactly, and its plan applied in parts must give its bytes.
#include "gff/GFFByteOrder.h"
#include "gff/GFFReader.h"
#include "gff/GFFWriter.h"
#include "GffDump.h"
#include "processors/byteswap/ProcessorGFFByteSwap.h"
#include "base/Utilities.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A copy of exactly the input's size, so that the sanitizer sees any access past its end.
std::unique_ptr<uint8_t[]> Copy(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);
    return copy;
}

// Every lookup the reader offers, breadth first over the structs it reaches (capped).
uint64_t ReadEverything(const uint8_t* bytes, uint32_t size)
{
    const GFFReader r(bytes, size);
    uint64_t sum = 0;
    std::vector<GFFReader::StructHandle> queue{r.GetTopLevelStruct()};
    for (size_t next = 0; next < queue.size() && next < 256; ++next) {
        const GFFReader::StructHandle h = queue[next];
        for (uint32_t i = 0; i < 32; ++i) {
            const GFFReader::Field def = r.GetFieldDefinition(h.structType, i);
            if (!def) break;
            const GFFReader::Field f = r.FindField(h, def->label);
            if (!f) continue;
            sum += r.Get<uint32_t>(h, f, 0) + static_cast<uint64_t>(r.Get<double>(h, f, 0) != 0);
            const GFFReader::ListView v = r.GetList<uint8_t>(h, f);
            for (uint32_t e = 0; e < v.GetCount(); ++e) sum += v.GetElements()[e];
            for (const GFFReader::StructList& l : {r.GetStructList(h, f), r.GetReferenceList(h, f)})
                for (uint32_t e = 0; e < l.GetCount() && e < 8; ++e) queue.push_back(l[e]);
            if (GFF::IsEmbeddedStruct(f->type)) queue.push_back(GFFReader::StructHandle{GFF::TypeId(f->type), h.offset + f->offset});
        }
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool up = (Utilities::Create().SetNoDialogs(true), true);
    (void)up;
    if (size > 1u << 24) return 0;
    const uint32_t n = static_cast<uint32_t>(size);

    auto reading = Copy(data, size);
    volatile uint64_t sink = ReadEverything(reading.get(), n);
    (void)sink;

    // Whatever converts, converted back, gives the input byte for byte.
    auto fromBig = Copy(data, size);
    if (GFFWriter::ConvertFromBigEndian(fromBig.get(), n)) {
        sink = ReadEverything(fromBig.get(), n);
        if (!GFFWriter::ConvertToBigEndian(fromBig.get(), n) || std::memcmp(fromBig.get(), data, size) != 0) __builtin_trap();
    }
    auto toBig = Copy(data, size);
    if (GFFWriter::ConvertToBigEndian(toBig.get(), n)) {
        // The plan of the same walk, applied a part at a time, gives the same bytes.
        GFF::Tables tables;
        GFF::SwapPlan plan;
        if (GFF::ReadTables(data, n, GFF::ByteOrder::kLittle, tables) || GFF::PlanByteOrder(tables, plan)) __builtin_trap();
        auto planned = Copy(data, size);
        GFF::SwapTableNumbers(tables, planned.get());
        const uint64_t part = 1 + size % 61;
        for (uint64_t at = 0; at < tables.dataSize; at += part)
            plan.Apply(planned.get() + tables.dataOffset + at, at, std::min<uint64_t>(part, tables.dataSize - at));
        if (std::memcmp(planned.get(), toBig.get(), size) != 0) __builtin_trap();
        if (!GFFWriter::ConvertFromBigEndian(toBig.get(), n) || std::memcmp(toBig.get(), data, size) != 0) __builtin_trap();
    }
    auto mesh = Copy(data, size);
    ProcessorGFFByteSwap::SwapMeshBuffers(mesh.get(), n);

    std::string json, error;
    GffDumpOptions options;
    options.offsets = size % 2 == 1;
    GffDumpBytes("input", data, n, options, json, error);
    return 0;
}
