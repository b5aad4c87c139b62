// A GFF V4.0 file of either byte order read whole into a small tree of values, for tools that
// walk converted files by label (the glTF export). The file's tables are checked and its data
// walked as the byte-order conversion walks it (a console file is turned little-endian on the
// way), so a damaged file is refused with the reason that walk finds; every offset is checked
// again while the tree is built, cycles and shared structs are cut (a struct reached a second
// time is left empty) and nesting is bounded.
#pragma once

#include "gff/GFFTables.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace GffTree {

struct Node;

struct Value {
    enum class Kind { None, Integer, Float, Floats, String, Struct, Bytes, List };
    Kind kind = Kind::None;
    uint32_t type = 0;          // the field's GFF type word (element type for list items)
    int64_t integer = 0;        // Integer (UINT64 above INT64_MAX wraps; not used by the schemas)
    double number = 0;          // Float (FLOAT32 and FLOAT64)
    std::vector<float> floats;  // Floats: Vector3f (3), Vector4f, Quaternionf, Color4f (4), Matrix4x4f (16)
    std::string text;           // String (UTF-8), and the string of an IdString (id in integer)
    std::shared_ptr<Node> node; // Struct (null for a null reference or a cut)
    std::vector<uint8_t> bytes; // Bytes: a UINT8 list
    std::vector<Value> items;   // List (other element types)
};

struct Field {
    uint32_t label;
    Value value;
};

struct Node {
    uint32_t code = 0; // four-character code as FourCC makes it
    std::vector<Field> fields;

    const Value* Find(uint32_t label) const;
    // Typed look-ups with a default for a missing field or another kind of value.
    int64_t Integer(uint32_t label, int64_t fallback = 0) const;
    double Number(uint32_t label, double fallback = 0) const;
    std::vector<float> Floats(uint32_t label) const;
    std::string Text(uint32_t label) const;
    const std::vector<uint8_t>* Bytes(uint32_t label) const;
    // The structs of a list of structs, references or generic references (nulls left out).
    std::vector<std::shared_ptr<Node>> Structs(uint32_t label) const;
    std::shared_ptr<Node> Struct(uint32_t label) const;
};

struct File {
    uint32_t platform = 0;
    uint32_t fileType = 0;
    uint32_t fileVersion = 0;
    bool bigEndian = false;
    std::shared_ptr<Node> top;
};

// False (with the reason) for a file that is not a GFF V4.0 file or is damaged.
bool Read(const uint8_t* bytes, uint32_t size, File& outFile, std::string& outError);
// The file checked whole, its tables in outTables over little-endian bytes: `bytes` themselves
// for a PC file, `native` (a converted copy) for a console file. False with the reason: the
// failure's own message for a damaged file ("damaged GFF file: <message> (<offset>)").
bool ReadNative(const uint8_t* bytes, uint32_t size, std::vector<uint8_t>& native, GFF::Tables& outTables,
                std::string& outError);

// The four characters of a code.
std::string CodeText(uint32_t code);

// The code point at unit i of `count` UTF-16 units of the host's order at `units` (any
// alignment): a pair joined, i then left on its second unit; a lone surrogate as it is.
uint32_t CodePointAt(const uint8_t* units, uint32_t count, uint32_t& i);

// Bytes of one element of a list whose element type word is `element` (the list flag cleared);
// 0 for a struct type the tables do not define.
uint64_t ListElementSize(const GFF::Tables& tables, uint32_t element);

} // namespace GffTree
