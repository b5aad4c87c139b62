// Helpers shared by the GFF tests: log capture, small byte utilities, a writer's output, the
// event file's struct types.
#pragma once

#include "LogCapture.h"
#include "base/Utilities.h"
#include "base/VxLog.h"
#include "gff/GFFWriter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace GFFTest {

using Bytes = std::vector<uint8_t>;

// Every log line written while it lives, as written.
using LogLines = TestSupport::LogLinesOf<std::u16string>;

inline uint32_t Le32(const Bytes& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
inline uint32_t Be32(const Bytes& b, size_t at) { return __builtin_bswap32(Le32(b, at)); }

// Bytes from text: hexadecimal pairs, and 'quoted' characters copied as they are.
inline Bytes Hex(const char* text)
{
    Bytes out;
    for (const char* p = text; *p;) {
        if (*p == '\'') {
            for (++p; *p && *p != '\''; ++p) out.push_back(static_cast<uint8_t>(*p));
            if (*p) ++p;
        } else if (std::isxdigit(static_cast<unsigned char>(*p))) {
            out.push_back(static_cast<uint8_t>(std::stoul(std::string(p, 2), nullptr, 16)));
            p += 2;
        } else {
            ++p;
        }
    }
    return out;
}

// The writer's file for a platform code, as bytes.
inline Bytes Generate(GFFWriter& writer, uint32_t platform)
{
    const GFFWriter::Output out = writer.GenerateOutput(platform);
    return Bytes(out.data, out.data + out.size);
}

// The event file's two struct types, defined as the event processor defines them: "evt " of 20
// bytes (4016 FLOAT64 at 0, 4017 and 4018 UINT32 at 8 and 12, 4019 String at 16) and the
// top-level "evtl" with the list of them (4020). Returns the index of "evt ".
inline uint32_t DefineEventFile(GFFWriter& writer)
{
    namespace FT = GFF::FieldType;
    GFF::StructDefinition evt;
    evt.typeCode = GFF::FourCC("evt ");
    evt.structSize = 20;
    evt.AddField(4016, FT::FLOAT64, 0);
    evt.AddField(4017, FT::UINT32, 8);
    evt.AddField(4018, FT::UINT32, 12);
    evt.AddField(4019, FT::String, 16);
    const uint32_t index = writer.AddStruct(evt);
    GFF::StructDefinition evtl;
    evtl.typeCode = GFF::FourCC("evtl");
    evtl.AddField(4020, GFF::StructListType(index));
    writer.SetTopLevelStruct(evtl);
    return index;
}

} // namespace GFFTest
