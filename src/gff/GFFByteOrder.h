// Conversion of a complete GFF file between the machine's byte order (little-endian) and
// big-endian, driven by the file's own checked tables (GFFTables.h). Failures come back as
// values; ReportDamaged logs one the way the conversion always has.
#pragma once

#include "gff/GFFTables.h"

#include <cstdint>
#include <memory>

namespace GFF {

// Converts the `size` bytes at `bytes` in place, to big-endian or from it. On failure the
// bytes are partly converted and must not be used.
Failure ConvertByteOrder(uint8_t* bytes, uint32_t size, bool toBigEndian);
// The same for a file whose tables were read already: `tables` was made from these bytes (or
// from bytes equal to them) in their present order, and `toBigEndian` is !tables.bigEndian
// unless the tables were converted since.
Failure ConvertByteOrder(const Tables& tables, uint8_t* bytes, bool toBigEndian);
// Walks the data of a file as its conversion would, checking the same things, without
// writing a byte: a file that passes converts (and converts back exactly).
Failure CheckByteOrderWalk(const Tables& tables);

// What a conversion of a file would reverse in its data block, found by the same walk without
// writing a byte, and the bytes that walk read or would convert. With it a file can be written
// in the other order in one pass, a part at a time.
class SwapPlan {
public:
    // Reverses, in `data` (data-block bytes from offset `from`), every unit of the plan that
    // starts in [from, from + count). A unit starting there may end up to 7 bytes later: `data`
    // holds those bytes too (as far as the data block goes).
    void Apply(uint8_t* data, uint64_t from, uint64_t count) const;
    // Whether the walk read or claimed for conversion any byte of data offsets [first, last]
    // (at the grain of 2 bytes).
    bool Touches(uint64_t first, uint64_t last) const;
    // A conversion reports "Unsupported type" for the first value type id it does not support;
    // the planning walk leaves that to the caller (who may not go on with the plan).
    void ReportUnsupportedType() const;

private:
    friend Failure PlanByteOrder(const Tables& tables, SwapPlan& outPlan);
    struct Free {
        void operator()(uint64_t* words) const;
    };
    std::unique_ptr<uint64_t[], Free> m_units;   // 2 bits per 2 data bytes: the unit starting there
    std::unique_ptr<uint64_t[], Free> m_claimed; // 1 bit per 2 data bytes
    uint64_t m_dataSize = 0;
    bool m_unsupported = false;
    uint32_t m_unsupportedId = 0;
};

// Walks the data as a conversion of `tables`' file would (checking the same things) and notes
// what it would reverse in outPlan. A file that passes converts; outPlan is then complete.
Failure PlanByteOrder(const Tables& tables, SwapPlan& outPlan);
// Reverses the numbers of the header and the tables of `bytes` (their first tables.dataOffset
// bytes, as `tables` describes them); the four-character codes stay.
void SwapTableNumbers(const Tables& tables, uint8_t* bytes);

// Logs "Damaged GFF file, not converted: <message> (<offset>)", the conversion's warning.
void ReportDamaged(const Failure& failure);

} // namespace GFF
