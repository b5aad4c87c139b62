// Conversion of a complete GFF file between the machine's byte order (little-endian) and
// big-endian, driven by the file's own checked tables (GFFTables.h). Failures come back as
// values; ReportDamaged logs one the way the conversion always has.
#pragma once

#include "gff/GFFTables.h"

#include <cstdint>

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

// Logs "Damaged GFF file, not converted: <message> (<offset>)", the conversion's warning.
void ReportDamaged(const Failure& failure);

} // namespace GFF
