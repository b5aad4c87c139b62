// GFFWriter builds one GFF V4.0 file in memory; the caller writes the bytes to disk.
//
// How a processor uses it (an "EVT " file: a top-level "evtl" holding a list of "evt "):
//
//   GFFWriter writer(GFF::FourCC("EVT "), GFF::FourCC("V1.0"));
//
//   GFF::StructDefinition evt;                       // explicit layout: offsets and size set here
//   evt.typeCode = GFF::FourCC("evt ");
//   evt.structSize = 20;
//   evt.AddField(4016, GFF::FieldType::FLOAT64, 0);
//   evt.AddField(4017, GFF::FieldType::UINT32, 8);
//   evt.AddField(4019, GFF::FieldType::String, 16);
//   const uint32_t evtIndex = writer.AddStruct(evt); // 1 (index 0 is the top-level struct)
//   // writer.AddStructWithLayout(def) computes offsets and size itself (AddField(label, type)).
//
//   GFF::StructDefinition evtl;
//   evtl.typeCode = GFF::FourCC("evtl");
//   evtl.AddField(4020, GFF::StructListType(evtIndex)); // list of "evt " (0xC0000001)
//   writer.SetTopLevelStruct(evtl);                    // before creating anything else
//
//   const uint32_t list = writer.CreateStructList(evtIndex, count); // 0xFFFFFFFF when count is 0
//   GFFWriter::StructHandle top = writer.GetTopLevelStruct();
//   top.SetReference(top.FindField(4020), list);       // lists and strings: store their offset
//   GFFWriter::StructListHandle events = writer.GetStructList(list);
//   GFFWriter::StructHandle e = events[0];
//   e.Set(e.FindField(4016), 0.5);                     // value type must match the field's id
//   e.SetReference(e.FindField(4019), writer.CreateString(u"text")); // equal texts share one copy
//
//   // Other blocks: CreateStruct(index) + SetReference(field, structHandle) for references,
//   // CreateList<uint8_t/uint16_t/float/GFF::Vector3f>(count, data), CreateReferenceList,
//   // CreateGenericReferenceList + GetGenericReferenceList(offset).Set(i, structHandle).
//
//   GFFWriter::Output out = writer.GenerateOutput(platform); // "PC  " LE, "PS3 "/"X360" BE
//   file.Write(out.data, 1, out.size);                       // valid until the next call
//
// Values are kept in the machine's byte order; GenerateOutput converts a copy once. Misuse
// never stops the program: it is reported as a warning (source "GFFWriter") and the operation
// does nothing or goes on as documented. Handles hold offsets, so they stay valid while the
// data block grows; field pointers from FindField stay valid until SetTopLevelStruct.
#pragma once

#include "gff/GFFFormat.h"
#include "gff/StringIndex.h"
#include "base/VxContainers.h"
#include "base/VxString.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace GFF {

// A struct type as a processor declares it; the writer keeps its own copy.
struct StructDefinition {
    uint32_t typeCode = 0;    // four-character code, e.g. GFF::FourCC("evt ")
    uint32_t fieldCount = 0;  // kept equal to the number of fields by AddField
    uint32_t fieldOffset = 0; // file offset of the field definitions; 0 until output
    uint32_t structSize = 0;  // bytes of one instance (explicit layouts); 0 is stored as 1
    VxDynArray<FieldDefinition> fields;

    // A field at an explicit offset.
    void AddField(uint32_t label, uint32_t type, uint32_t offset);
    // A field whose offset the writer computes (AddStructWithLayout, SetTopLevelStruct).
    void AddField(uint32_t label, uint32_t type);

    // Equal in every member, fields included.
    bool operator==(const StructDefinition& other) const;
};

} // namespace GFF

class GFFWriter {
public:
    using StructDefinition = GFF::StructDefinition;
    using FieldDefinition = GFF::FieldDefinition;

    // The finished file: valid until the next GenerateOutput, SetTopLevelStruct or destruction.
    struct Output {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
    };

    // A struct in the data block: struct type index and data-block offset.
    class StructHandle {
    public:
        StructHandle() = default;
        StructHandle(GFFWriter* writer, uint32_t structType, uint32_t offset)
            : m_writer(writer), m_structType(structType), m_offset(offset) {}

        uint32_t GetStructType() const { return m_structType; }
        uint32_t GetOffset() const { return m_offset; }

        // Binary search by label; nullptr when the struct type has no such field.
        const FieldDefinition* FindField(uint32_t label) const;

        // Writes the value at struct offset + field offset in the machine's order. No field:
        // "Attempting to set non-existent field", nothing written. Field type id not the
        // value's: "Attempting to set incorrect type", written all the same.
        void Set(const FieldDefinition* field, uint8_t value);
        void Set(const FieldDefinition* field, int8_t value);
        void Set(const FieldDefinition* field, uint16_t value);
        void Set(const FieldDefinition* field, int16_t value);
        void Set(const FieldDefinition* field, uint32_t value);
        void Set(const FieldDefinition* field, int32_t value);
        void Set(const FieldDefinition* field, uint64_t value);
        void Set(const FieldDefinition* field, int64_t value);
        void Set(const FieldDefinition* field, float value);
        void Set(const FieldDefinition* field, double value);
        void Set(const FieldDefinition* field, const GFF::Vector3f& value); // all 16 bytes
        void Set(const FieldDefinition* field, const GFF::Vector4f& value);
        void Set(const FieldDefinition* field, const GFF::Quaternionf& value);
        void Set(const FieldDefinition* field, const GFF::Color4f& value);
        void Set(const FieldDefinition* field, const GFF::Matrix4x4f& value);
        // An IdString field: the identifier, then the offset of a string from CreateString.
        void SetIdString(const FieldDefinition* field, uint32_t id, uint32_t stringOffset);

        // A 32-bit offset into a String, list or typed reference field.
        void SetReference(const FieldDefinition* field, uint32_t offset);
        // Type word and offset into a generic reference field (8 bytes).
        void SetReference(const FieldDefinition* field, uint32_t type, uint32_t offset);
        // A struct into a generic reference, or into a typed reference to its struct type.
        void SetReference(const FieldDefinition* field, const StructHandle& target);

        // The struct embedded in this one at the field's offset. No field: warning, offset 0.
        StructHandle GetEmbeddedStruct(const FieldDefinition* field) const;

    private:
        bool CheckSet(const FieldDefinition* field, uint32_t typeId) const;
        void Write(const FieldDefinition* field, const void* bytes, uint32_t size);

        GFFWriter* m_writer = nullptr;
        uint32_t m_structType = 0;
        uint32_t m_offset = 0;
    };

    // A list of structs: element i is at offset + 4 + i * struct size.
    class StructListHandle {
    public:
        StructListHandle() = default;
        StructListHandle(GFFWriter* writer, uint32_t offset, uint32_t structType)
            : m_writer(writer), m_offset(offset), m_structType(structType) {}
        uint32_t GetOffset() const { return m_offset; }
        uint32_t GetStructType() const { return m_structType; }
        uint32_t GetCount() const; // 0 for the "none" list
        // Index not below the count: "Index out of bounds", the handle is returned all the same.
        StructHandle operator[](uint32_t index) const;

    private:
        GFFWriter* m_writer = nullptr;
        uint32_t m_offset = GFF::kNone;
        uint32_t m_structType = 0;
    };

    // A list of generic references (8-byte elements: type word, offset).
    class GenericReferenceListHandle {
    public:
        GenericReferenceListHandle() = default;
        GenericReferenceListHandle(GFFWriter* writer, uint32_t offset) : m_writer(writer), m_offset(offset) {}
        uint32_t GetOffset() const { return m_offset; }
        uint32_t GetCount() const;
        void Set(uint32_t index, uint32_t type, uint32_t offset);
        void Set(uint32_t index, const StructHandle& target); // type word 0x40000000 + its index

    private:
        GFFWriter* m_writer = nullptr;
        uint32_t m_offset = GFF::kNone;
    };

    GFFWriter(uint32_t fileType, uint32_t fileVersion);
    // The shared-string index refers to the writer's own data block.
    GFFWriter(const GFFWriter&) = delete;
    GFFWriter& operator=(const GFFWriter&) = delete;

    // Struct types. AddStruct keeps the definition's offsets and size, sorts its fields by
    // label, stores size 0 as 1, and returns the index of an identical definition when one is
    // already stored. AddStructWithLayout lays the fields out first. SetTopLevelStruct lays out
    // entry 0 and restarts the data block with the top-level struct at offset 0.
    uint32_t AddStruct(const StructDefinition& definition);
    uint32_t AddStructWithLayout(const StructDefinition& definition);
    void SetTopLevelStruct(const StructDefinition& definition);
    uint32_t GetStructCount() const { return m_structs.Size(); }
    const StructDefinition& GetStructDefinition(uint32_t index) const { return m_structs[index]; }

    // Blocks in the data block; each returns its data-block offset. A count of 0 creates
    // nothing and returns 0xFFFFFFFF. Without contents the new bytes are 0xFF.
    uint32_t CreateStruct(uint32_t structType, const void* contents = nullptr);
    uint32_t CreateStructList(uint32_t structType, uint32_t count, const void* contents = nullptr);
    uint32_t CreateReferenceList(uint32_t structType, uint32_t count, const uint32_t* offsets = nullptr);
    // A list of `count` structs of type `structType` (none for 0), referred to by the top-level
    // struct's field `label`: its handle.
    StructListHandle CreateTopLevelStructList(uint32_t label, uint32_t structType, uint32_t count);
    // `contents`: count pairs of 32-bit words (type word, offset).
    uint32_t CreateGenericReferenceList(uint32_t count, const uint32_t* contents = nullptr);
    // Lists of values: uint8_t (UINT8), uint16_t (UINT16), float (FLOAT32), GFF::Vector3f.
    template <typename T>
    uint32_t CreateList(uint32_t count, const T* contents = nullptr);
    // Empty text: 0xFFFFFFFF. The same text twice: the same offset.
    uint32_t CreateString(std::u16string_view text);
    uint32_t CreateString(const VxString& text) { return CreateString(text.View()); }
    uint32_t CreateString(const char16_t* text) { return CreateString(std::u16string_view(text ? text : u"")); }
    // Room for `count` different texts in the shared-string index before it grows (a hint).
    void ReserveStrings(size_t count) { m_stringIndex.Reserve(count); }

    // Handles.
    StructHandle GetTopLevelStruct() { return StructHandle(this, 0, 0); }
    StructHandle GetStruct(uint32_t offset);
    StructListHandle GetStructList(uint32_t offset);
    GenericReferenceListHandle GetGenericReferenceList(uint32_t offset);

    // Writes raw bytes into the data block (for example the elements of a typed reference
    // list, or a value list filled later). False, with a warning, when they do not fit.
    bool WriteData(uint32_t offset, const void* bytes, uint32_t size);
    // Makes room for `bytes` more bytes of data block at once, so that large lists created
    // one after the other never move the block (a hint: the contents do not change).
    void ReserveData(uint64_t bytes);
    const VxDynArray<uint8_t>& GetDataBlock() const { return m_data; }
    uint32_t GetDataAlignment() const { return m_dataAlignment; }

    // The complete file for a platform code: "PC  " little-endian, "PS3 " and "X360"
    // big-endian; any other code warns and is written little-endian with that code. Size 0
    // (data nullptr) when a big-endian file cannot be made because the data does not fit its
    // own struct definitions (the warning says why): write nothing then.
    Output GenerateOutput(uint32_t platform);
    // The same file copied into `outBytes`; false, with `outBytes` untouched, when there is none.
    bool GenerateOutput(uint32_t platform, VxDynArray<uint8_t>& outBytes);
    // The same file, built in the data block's own storage when it has room for the tables in
    // front of the data (ReserveData made it): no second copy of the data block. The writer is
    // finished then: its blocks are gone (SetTopLevelStruct starts a new file), and the bytes
    // stay valid until the next GenerateOutput, FinishOutput, SetTopLevelStruct or destruction.
    // Without that room the file is made as by GenerateOutput, and the blocks are gone as well.
    Output FinishOutput(uint32_t platform);

    // A complete file in memory, in place, from the machine's order (little-endian) to
    // big-endian and back. The file's own tables drive the walk; whatever the file holds,
    // nothing outside [bytes, bytes + size) is read or written. False (with a warning that
    // names the fault) for a damaged file: the bytes are then partly converted and must not be used.
    static bool ConvertToBigEndian(uint8_t* bytes, uint32_t size);
    static bool ConvertFromBigEndian(uint8_t* bytes, uint32_t size);

private:
    friend class StructHandle;
    friend class StructListHandle;
    friend class GenericReferenceListHandle;

    void LayOut(StructDefinition& definition) const;
    static void Normalise(StructDefinition& definition);
    uint32_t FieldAlignment(uint32_t type) const;
    uint32_t FieldSize(uint32_t type) const;
    uint32_t StructAlignment(uint32_t structType) const;
    uint32_t StructSize(uint32_t structType) const;
    // Places a block (see the file layout) and records its type; returns its offset.
    uint32_t PlaceBlock(uint32_t blockType, bool counted, uint32_t elementSize, uint32_t elementAlignment,
                        uint32_t count, const void* contents);
    uint32_t ReadData32(uint32_t offset) const; // 0 when outside the data block
    // The header and the tables of the file for `platform` into out[0, dataOffset) (the
    // padding up to the data as 0xFF); false (with the warning) for a size no file can have.
    bool OutputLayout(uint64_t& outDataOffset, uint64_t& outTotal) const;
    void WriteHead(uint8_t* out, uint32_t platform, uint64_t dataOffset);
    static bool IsBigEndianPlatform(uint32_t platform);

    uint32_t m_header[7];
    VxDynArray<StructDefinition> m_structs;
    VxDynArray<uint8_t> m_data;
    uint32_t m_dataAlignment = 1;
    // The type of every placed block, in offset order: blocks are only ever appended, so a
    // new one goes at the end and a lookup is a binary search.
    struct BlockType {
        uint32_t offset;
        uint32_t type;
    };
    std::vector<BlockType> m_blockTypes;
    const uint32_t* FindBlockType(uint32_t offset) const;
    VxDynArray<uint8_t> m_output;
    // Shared strings: the offsets of the string blocks already placed, found by the text stored
    // there, so that a text finds its block without a copy of its own.
    std::u16string_view StringAt(uint32_t offset) const; // the units of a string block
    GFF::StringIndex m_stringIndex;
};

extern template uint32_t GFFWriter::CreateList<uint8_t>(uint32_t count, const uint8_t* contents);
extern template uint32_t GFFWriter::CreateList<uint16_t>(uint32_t count, const uint16_t* contents);
extern template uint32_t GFFWriter::CreateList<float>(uint32_t count, const float* contents);
extern template uint32_t GFFWriter::CreateList<GFF::Vector3f>(uint32_t count, const GFF::Vector3f* contents);
