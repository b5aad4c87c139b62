// Shared inside src/gff only: log sources and the lines of reports that have no fixed line of
// their own, grouped by the file that uses them.
#pragma once

#include <cstdint>

namespace GFFInternal {

constexpr const char16_t* kWriterSource = u"GFFWriter";
constexpr const char16_t* kReaderSource = u"GFFReader";

// GFFFormat: "Unsupported type" (a field type id of 11 or above 17), reported by the users
// of the type table under the reader's name.
constexpr int kLineUnsupportedType = 140;

// GFFWriter.cpp: writes that would fall outside the data block (a struct definition whose
// field lies beyond its struct size, an offset that no block holds).
constexpr int kLineWriteOutside = 340;
// GFFWriter.cpp: an embedded struct or list of an undefined struct type.
constexpr int kLineUnknownStructType = 750;

// GFFByteOrder.cpp: the conversion refuses a damaged file; the message names the fault.
constexpr int kLineDamagedFile = 1010;

// GFFReader.cpp: a table entry or value that lies outside the file.
constexpr int kLineReaderOutside = 990;

// Reports "Unsupported type" for an id the table does not support (once per call site use).
void ReportUnsupportedType(uint32_t typeId);

} // namespace GFFInternal
