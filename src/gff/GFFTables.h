// The tables of a GFF V4.0 file, checked once: header, struct definitions, field definitions
// and the bounds of the data block, decoded into the machine's order. The reader, the
// byte-order conversion and gffdump all take a file's tables from here.
//
// ReadTables checks everything the tables promise and returns either the view or a failure as
// a value: a named reason, the number the reason names and one message text per reason. It logs
// nothing; the caller reports the failure in its own words.
//
//   GFF::Tables tables;
//   const GFF::Failure failure = GFF::ReadTables(bytes, size, GFF::ByteOrder::kFromPlatform, tables);
//   if (failure) { printf("%s (%llu)\n", failure.Message(), failure.offset); return; }
//   for (const GFF::FieldDefinition& f : tables.FieldsOf(0)) ...
#pragma once

#include "gff/GFFFormat.h"

#include <cstdint>
#include <span>
#include <vector>

namespace GFF {

// Why a file cannot be read or converted. The header and table reasons come from ReadTables, the
// data reasons from the byte-order walk over the data block.
enum class Fault : uint8_t {
    kOk,
    // Header.
    kShorterThanHeader, // offset: the file size
    kNotGff,            // magic or version is not "GFF V4.0" (offset 0)
    kUnknownPlatform,   // a platform code other than "PC  ", "PS3 ", "X360" (offset 8)
    kNoStructs,         // offset 0
    kStructCountBeyondFile, // offset: the struct count
    kDataOffsetOutside,     // offset: the data offset
    // Tables.
    kStructSizeZero,        // offset: the struct type index
    kFieldTablesOutside,    // offset: the struct type index
    kFieldTablesOverlap,    // offset: file offset of the second table
    kEmbeddedUndefinedType, // offset: the struct type index named
    kStructContainsItself,  // offset 0
    kNoDataBlock,           // offset 0
    // Data (offsets into the data block, unless said otherwise).
    kValueMisaligned,
    kFieldsOverlap,
    kStringOffsetOutside,
    kStringOutside,
    kStringTooLong,
    kListOffsetOutside,
    kListOutside,
    kListTooLong,
    kListUndefinedStructType, // offset: the struct type index
    kReferenceOutside,
    kReferenceUndefinedStructType, // offset: the struct type index
    kUndefinedStructType,          // offset: the struct type index
    kValueOutside,
    kFieldOutside,
    kTooMuchData, // offset 0
    kCount
};

// The message text of a reason ("struct count beyond the file"), one per reason.
const char* FaultText(Fault reason);

struct Failure {
    Fault reason = Fault::kOk;
    uint64_t offset = 0; // the number the reason names (see Fault)

    explicit operator bool() const { return reason != Fault::kOk; }
    const char* Message() const { return FaultText(reason); }
};

// How the numbers of the file are stored: as the caller knows it, or as its platform code says
// (then magic, version and platform code are checked too).
enum class ByteOrder { kLittle, kBig, kFromPlatform };

struct StructTable {
    uint32_t code = 0;       // four-character code
    uint32_t fieldCount = 0;
    uint32_t fieldOffset = 0; // file offset of the first field definition
    uint32_t size = 0;        // bytes of one instance, at least 1
    uint32_t firstField = 0;  // index of its first definition in Tables::fields
};

// A checked view of a file's tables. It points into the bytes it was made from (the caller keeps
// them) and holds the decoded definitions. What it promises: the struct table lies inside the
// file; every struct type has a size; its field definitions lie between the struct table and the
// data offset, no two struct types share one; every embedded struct type is defined and none
// contains itself; the data block is not empty.
struct Tables {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    uint32_t platform = 0; // header code, as FourCC makes it
    bool bigEndian = false;
    uint32_t fileType = 0;
    uint32_t fileVersion = 0;
    uint32_t structCount = 0;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0; // bytes from the data offset to the end of the file
    uint32_t embeddingDepth = 0; // the longest chain of struct types embedded in one another
    std::vector<StructTable> structs;
    std::vector<FieldDefinition> fields; // every struct type's definitions, in file order

    const uint8_t* Data() const { return bytes + dataOffset; }
    std::span<const FieldDefinition> FieldsOf(uint32_t structType) const
    {
        const StructTable& s = structs[structType];
        return {fields.data() + s.firstField, s.fieldCount};
    }
};

// Checks and decodes the tables of the `size` bytes at `bytes`; the view in outTables, or the
// first fault found (outTables then holds no view).
Failure ReadTables(const uint8_t* bytes, uint32_t size, ByteOrder order, Tables& outTables);

} // namespace GFF
