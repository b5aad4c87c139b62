// Helpers of the animation, event and tree conversion tests: run the built binary on a file
// written into a fresh folder, and read values out of the GFF file it produced.
#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace AniTest {

// A GFF file read just enough to check a conversion: header, struct and field tables, and
// values at data-block offsets, in the file's byte order.
class GffView {
public:
    explicit GffView(std::string bytes) : m_bytes(std::move(bytes))
    {
        m_big = m_bytes.size() >= 12 && m_bytes.compare(8, 4, "PC  ") != 0;
    }
    bool Valid() const { return m_bytes.size() >= 28 && m_bytes.compare(0, 8, "GFF V4.0") == 0; }
    const std::string& Bytes() const { return m_bytes; }
    std::string Code(uint32_t fileOffset) const { return m_bytes.substr(fileOffset, 4); }

    uint32_t FileU32(uint32_t offset) const { return static_cast<uint32_t>(Read(offset, 4)); }
    uint32_t StructCount() const { return FileU32(20); }
    uint32_t DataOffset() const { return FileU32(24); }
    std::string StructCode(uint32_t index) const { return Code(28 + 16 * index); }
    uint32_t StructSize(uint32_t index) const { return FileU32(28 + 16 * index + 12); }

    // The offset of field `label` inside struct type `index` (test fails when missing).
    uint32_t FieldOffset(uint32_t index, uint32_t label) const
    {
        const uint32_t count = FileU32(28 + 16 * index + 4);
        const uint32_t first = FileU32(28 + 16 * index + 8);
        for (uint32_t i = 0; i < count; ++i)
            if (FileU32(first + 12 * i) == label) return FileU32(first + 12 * i + 8);
        ADD_FAILURE() << "no field " << label << " in struct " << index;
        return 0;
    }
    uint32_t FieldType(uint32_t index, uint32_t label) const
    {
        const uint32_t count = FileU32(28 + 16 * index + 4);
        const uint32_t first = FileU32(28 + 16 * index + 8);
        for (uint32_t i = 0; i < count; ++i)
            if (FileU32(first + 12 * i) == label) return FileU32(first + 12 * i + 4);
        return 0xFFFFFFFFu;
    }

    // Values at data-block offsets.
    uint8_t U8(uint32_t d) const { return static_cast<uint8_t>(m_bytes.at(DataOffset() + d)); }
    uint32_t U32(uint32_t d) const { return static_cast<uint32_t>(Read(DataOffset() + d, 4)); }
    int32_t I32(uint32_t d) const { return static_cast<int32_t>(U32(d)); }
    float F32(uint32_t d) const
    {
        const uint32_t bits = U32(d);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    double F64(uint32_t d) const
    {
        const uint64_t bits = Read(DataOffset() + d, 8);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // The string whose offset is stored at data offset d ("" for 0xFFFFFFFF).
    std::string StringAt(uint32_t d) const
    {
        const uint32_t at = U32(d);
        if (at == 0xFFFFFFFFu) return "";
        const uint32_t count = U32(at);
        std::string s;
        for (uint32_t i = 0; i + 1 < count; ++i) s.push_back(static_cast<char>(Read(DataOffset() + at + 4 + 2 * i, 2)));
        return s;
    }
    // A list stored at data offset d: its count and the offset of its first element.
    uint32_t ListCount(uint32_t d) const
    {
        const uint32_t at = U32(d);
        return at == 0xFFFFFFFFu ? 0 : U32(at);
    }
    uint32_t ListFirst(uint32_t d) const { return U32(d) + 4; }
    std::vector<float> FloatList(uint32_t d) const
    {
        std::vector<float> v;
        for (uint32_t i = 0; i < ListCount(d); ++i) v.push_back(F32(ListFirst(d) + 4 * i));
        return v;
    }

private:
    uint64_t Read(uint32_t offset, uint32_t size) const
    {
        if (offset > m_bytes.size() || size > m_bytes.size() - offset) {
            ADD_FAILURE() << "read outside the file at " << offset;
            return 0;
        }
        uint64_t v = 0;
        for (uint32_t i = 0; i < size; ++i) {
            const uint64_t b = static_cast<unsigned char>(m_bytes[offset + i]);
            v |= m_big ? b << (8 * (size - 1 - i)) : b << (8 * i);
        }
        return v;
    }

    std::string m_bytes;
    bool m_big = false;
};

// One conversion in a fresh folder: the input written as `name`, the outputs in out/.
struct Conversion {
    TestSupport::TempDir dir;
    TestSupport::ProcessResult result;

    Conversion(const std::string& name, const std::string& content, const std::string& platform = "pc")
    {
        EXPECT_TRUE(TestSupport::WriteFile(dir / name, content));
        result = TestSupport::RunAssetProc({"-platform", platform, "-outdir", "out", name}, dir.Path(),
                                           {"ASSETPROC_LOG=stderr"});
    }
    std::string Output(const std::string& name) const { return TestSupport::ReadFileOr(dir / ("out/" + name)); }
    bool HasOutput(const std::string& name) const { return TestSupport::FileExists(dir / ("out/" + name)); }
};

inline std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i && i % 4 == 0) s += (i % 16 == 0) ? '\n' : ' ';
        s += digits[static_cast<unsigned char>(bytes[i]) >> 4];
        s += digits[static_cast<unsigned char>(bytes[i]) & 15];
    }
    return s;
}

// The same document as UTF-16 little-endian with a byte-order mark (ASCII input only).
inline std::string Utf16Le(const std::string& ascii)
{
    std::string out("\xFF\xFE", 2);
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

// The document (ASCII, with an XML declaration) as UTF-16 little-endian, its declaration naming
// that encoding.
inline std::string Utf16Document(std::string doc)
{
    doc.replace(doc.find("?>"), 2, " encoding=\"UTF-16\"?>");
    return Utf16Le(doc);
}

} // namespace AniTest
