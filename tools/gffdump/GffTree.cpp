/*
 * Reads a GFF V4.0 file into a tree of Values. ReadNative checks the tables, converting a copy of
 * a big-endian file to little-endian, and Read hands the result to a Builder that walks the data
 * block from struct 0 at offset 0. The Builder dispatches each field on its type word (list,
 * reference, embedded struct or plain value) and checks every offset against the data size. One
 * value budget and one mark per data byte are shared across the whole walk; an empty budget makes
 * Read fail, and a marked offset gives an empty struct.
 */
#include "GffTree.h"

#include "gff/GFFByteOrder.h"
#include "gff/GFFFormat.h"
#include "platform/Platform.h"

#include <cstring>

using namespace GFF;

namespace GffTree {

namespace {

// StructAt returns null past this depth; Top starts at 1 and each embedded struct, struct list
// element or reference target adds one.
constexpr uint32_t kMaxNesting = 256;

class Builder {
public:
    explicit Builder(const Tables& tables)
        : m_tables(tables), m_structCount(tables.structCount), m_data(tables.Data()), m_dataSize(tables.dataSize)
    {
        // Only TargetAt sets these marks, so a struct reached a second time through a reference,
        // including through a cycle, comes back as a Struct value with no node.
        m_marks.assign(m_dataSize, 0);
        // Lists and structs shared by many fields would make the tree far larger than the file:
        // no more values than a generous multiple of its size.
        m_budget = static_cast<uint64_t>(tables.size) * 16 + (1u << 20);
    }

    // Null when the file defines no struct.
    std::shared_ptr<Node> Top() { return StructAt(0, 0, 1); }
    bool TooLarge() const { return m_tooLarge; }

private:
    // Written as a subtraction so at + n cannot overflow: with a data size of 10, at 8 and n 4
    // gives 4 > 2, so false.
    bool Inside(uint64_t at, uint64_t n) const { return at <= m_dataSize && n <= m_dataSize - at; }

    std::shared_ptr<Node> StructAt(uint32_t index, uint64_t at, uint32_t depth)
    {
        if (index >= m_structCount || depth > kMaxNesting) return nullptr;
        auto node = std::make_shared<Node>();
        node->code = m_tables.structs[index].code;
        // No range check here: each reader that ValueAt dispatches to checks its own bytes.
        for (const FieldDefinition& f : m_tables.FieldsOf(index)) node->fields.push_back(Field{f.label, ValueAt(f.type, at + f.offset, depth)});
        return node;
    }

    // The four bytes at `at` are the offset of a UTF-16 unit count followed by the units; empty
    // for a bad offset or kNone.
    std::string StringAt(uint64_t at)
    {
        std::string out;
        if (!Inside(at, 4)) return out;
        const uint32_t s = Load32(m_data + at);
        if (s == kNone || !Inside(s, 4)) return out;
        const uint32_t count = Load32(m_data + s);
        // Dividing the room avoids overflowing 2 * count: with a data size of 100 and s at 90
        // there are 6 bytes of room, so at most 3 units.
        if (count > (m_dataSize - (static_cast<uint64_t>(s) + 4)) / 2) return out;
        const uint8_t* units = m_data + s + 4;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t cp = CodePointAt(units, count, i);
            // Only a zero in the last unit is dropped; zeros inside the string are kept.
            if (cp == 0 && i + 1 == count) break; // a terminating zero
            // CodePointAt returns lone surrogates as they are; they become U+FFFD so the UTF-8
            // stays valid.
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
            Platform::AppendUtf8(out, cp);
        }
        return out;
    }

    Value PlainAt(uint32_t id, uint64_t at)
    {
        Value v;
        v.type = id;
        const FieldTypeInfo& info = GetFieldTypeInfo(id);
        // A value that does not fit, like an unknown type id, is left kind None with its type
        // still set.
        if (!Inside(at, info.size)) return v;
        const uint8_t* p = m_data + at;
        auto floats = [&](uint32_t n) {
            v.kind = Value::Kind::Floats;
            v.floats.resize(n);
            std::memcpy(v.floats.data(), p, 4 * n);
        };
        switch (id) {
        case FieldType::UINT8: v.kind = Value::Kind::Integer; v.integer = p[0]; break;
        case FieldType::INT8: v.kind = Value::Kind::Integer; v.integer = static_cast<int8_t>(p[0]); break;
        case FieldType::UINT16: { uint16_t x; std::memcpy(&x, p, 2); v.kind = Value::Kind::Integer; v.integer = x; break; }
        case FieldType::INT16: { int16_t x; std::memcpy(&x, p, 2); v.kind = Value::Kind::Integer; v.integer = x; break; }
        case FieldType::UINT32: v.kind = Value::Kind::Integer; v.integer = Load32(p); break;
        case FieldType::INT32: v.kind = Value::Kind::Integer; v.integer = static_cast<int32_t>(Load32(p)); break;
        case FieldType::UINT64:
        case FieldType::INT64: { int64_t x; std::memcpy(&x, p, 8); v.kind = Value::Kind::Integer; v.integer = x; break; }
        case FieldType::FLOAT32: { float x; std::memcpy(&x, p, 4); v.kind = Value::Kind::Float; v.number = x; break; }
        case FieldType::FLOAT64: { double x; std::memcpy(&x, p, 8); v.kind = Value::Kind::Float; v.number = x; break; }
        case FieldType::Vector3f: floats(3); break;
        case FieldType::Vector4f:
        case FieldType::Quaternionf:
        case FieldType::Color4f: floats(4); break;
        case FieldType::Matrix4x4f: floats(16); break;
        case FieldType::String: v.kind = Value::Kind::String; v.text = StringAt(at); break;
        // An IdString is a four-byte id followed by the word that StringAt reads as the string's
        // offset.
        case FieldType::IdString:
            v.kind = Value::Kind::String;
            v.integer = Load32(p);
            v.text = StringAt(at + 4);
            break;
        default: break;
        }
        return v;
    }

    Value TargetAt(uint32_t type, uint32_t offset, uint32_t depth)
    {
        Value v;
        v.type = type;
        // A null reference: kind None with the type kept.
        if (offset == kNone) return v;
        if (!IsEmbeddedStruct(type)) {
            // A reference to a list or to another reference is not followed.
            if (IsList(type) || IsReference(type)) return v;
            return PlainAt(TypeId(type), offset);
        }
        v.kind = Value::Kind::Struct;
        if (offset >= m_dataSize || m_marks[offset] != 0) return v; // cut: a cycle or shown before
        m_marks[offset] = 1;
        // For an embedded struct type the type id is the struct's index in the tables.
        v.node = StructAt(TypeId(type), offset, depth + 1);
        return v;
    }

    Value ReferenceAt(uint32_t type, uint64_t at, uint32_t depth)
    {
        // A generic reference is eight bytes: the target's type word, then its offset; a string
        // target is read as a String field from the second word.
        if (IsGenericReference(type)) {
            if (!Inside(at, 8)) return Value{};
            const uint32_t target = Load32(m_data + at);
            if (target == FieldType::String) return PlainAt(FieldType::String, at + 4);
            return TargetAt(target, Load32(m_data + at + 4), depth);
        }
        const uint32_t target = type & ~kFlagReference;
        // A typed string reference has the same layout as a String field, so the word at `at` is
        // taken as the string's offset.
        if (target == FieldType::String) return PlainAt(FieldType::String, at);
        if (!Inside(at, 4)) return Value{};
        return TargetAt(target, Load32(m_data + at), depth);
    }

    Value ListAt(uint32_t type, uint64_t at, uint32_t depth)
    {
        Value v;
        v.type = type;
        if (!Inside(at, 4)) return v;
        const uint32_t list = Load32(m_data + at);
        if (list == kNone || !Inside(list, 4)) return v;
        const uint32_t count = Load32(m_data + list);
        const uint64_t first = static_cast<uint64_t>(list) + 4;
        const uint32_t element = type & ~kFlagList;
        const uint64_t stride = ListElementSize(m_tables, element);
        // A stride of 0 is a struct type the tables do not define; dividing keeps count * stride
        // from overflowing, so 40 bytes of room with stride 12 allows at most 3 elements.
        if (stride == 0 || count > (m_dataSize - first) / stride) return v;
        if (element == FieldType::UINT8) {
            v.kind = Value::Kind::Bytes;
            // A UINT8 list is copied whole at half a unit a byte: a million bytes cost 500,000.
            if (count / 2 > m_budget) { // a byte costs half a value
                m_tooLarge = true;
                return v;
            }
            m_budget -= count / 2;
            v.bytes.assign(m_data + first, m_data + first + count);
            return v;
        }
        v.kind = Value::Kind::List;
        v.items.reserve(count);
        // When the budget runs out the items so far stay, but m_tooLarge makes Read fail.
        for (uint32_t i = 0; i < count && Spend(); ++i) {
            const uint64_t e = first + stride * i;
            if (IsReference(element)) v.items.push_back(ReferenceAt(element, e, depth));
            else if (IsStruct(element)) v.items.push_back(StructValue(TypeId(element), e, depth + 1));
            else v.items.push_back(PlainAt(TypeId(element), e));
        }
        return v;
    }

    Value StructValue(uint32_t index, uint64_t at, uint32_t depth)
    {
        Value v;
        v.kind = Value::Kind::Struct;
        v.type = StructType(index);
        v.node = StructAt(index, at, depth);
        return v;
    }

    bool Spend()
    {
        // Once the budget reaches zero the flag stays set, so every later Spend fails and the walk
        // unwinds.
        if (m_budget == 0) m_tooLarge = true;
        else --m_budget;
        return !m_tooLarge;
    }

    Value ValueAt(uint32_t type, uint64_t at, uint32_t depth)
    {
        if (!Spend()) return Value{};
        // Lists are checked first because the element type left in a list's word can itself carry
        // the reference or struct bits.
        if (IsList(type)) return ListAt(type, at, depth);
        if (IsReference(type)) return ReferenceAt(type, at, depth);
        if (IsStruct(type)) return StructValue(TypeId(type), at, depth + 1);
        return PlainAt(TypeId(type), at);
    }

    const Tables& m_tables;
    uint32_t m_structCount = 0;
    const uint8_t* m_data = nullptr;
    uint32_t m_dataSize = 0;
    std::vector<uint8_t> m_marks;
    uint64_t m_budget = 0;
    bool m_tooLarge = false;
};

// The words of a failure, for gffdump's one line.
std::string Describe(const Failure& failure, const uint8_t* bytes)
{
    switch (failure.reason) {
    case Fault::kShorterThanHeader:
    // A short file and one with the wrong signature are given the same words.
    case Fault::kNotGff: return "not a GFF V4.0 file";
    case Fault::kUnknownPlatform:
        // The platform code is shown through CodeText, so unprintable bytes appear as '?'.
        return "unknown platform code [" + CodeText(Load32(bytes + kHeaderPlatform)) +
               "] (not \"PC  \", \"PS3 \" or \"X360\"): its byte order is not known";
    default: return std::string("damaged GFF file: ") + failure.Message() + " (" + std::to_string(failure.offset) + ")";
    }
}

} // namespace

const Value* Node::Find(uint32_t label) const
{
    // The first field with the label wins; a later duplicate is never returned.
    for (const Field& f : fields)
        if (f.label == label) return &f.value;
    return nullptr;
}

int64_t Node::Integer(uint32_t label, int64_t fallback) const
{
    const Value* v = Find(label);
    return v && v->kind == Value::Kind::Integer ? v->integer : fallback;
}

double Node::Number(uint32_t label, double fallback) const
{
    const Value* v = Find(label);
    // An Integer field is not converted: the fallback is returned.
    return v && v->kind == Value::Kind::Float ? v->number : fallback;
}

std::vector<float> Node::Floats(uint32_t label) const
{
    const Value* v = Find(label);
    return v && v->kind == Value::Kind::Floats ? v->floats : std::vector<float>{};
}

std::string Node::Text(uint32_t label) const
{
    const Value* v = Find(label);
    return v && v->kind == Value::Kind::String ? v->text : std::string{};
}

const std::vector<uint8_t>* Node::Bytes(uint32_t label) const
{
    const Value* v = Find(label);
    return v && v->kind == Value::Kind::Bytes ? &v->bytes : nullptr;
}

std::vector<std::shared_ptr<Node>> Node::Structs(uint32_t label) const
{
    std::vector<std::shared_ptr<Node>> out;
    const Value* v = Find(label);
    if (!v || v->kind != Value::Kind::List) return out;
    // Null nodes (cuts and null references) are skipped, so positions in the result need not match
    // positions in the list.
    for (const Value& item : v->items)
        if (item.kind == Value::Kind::Struct && item.node) out.push_back(item.node);
    return out;
}

std::shared_ptr<Node> Node::Struct(uint32_t label) const
{
    const Value* v = Find(label);
    return v && v->kind == Value::Kind::Struct ? v->node : nullptr;
}

uint64_t ListElementSize(const GFF::Tables& tables, uint32_t element)
{
    // Eight bytes for the type word and offset; a typed reference is only an offset.
    if (IsGenericReference(element)) return 8;
    if (IsReference(element)) return 4;
    if (IsStruct(element)) return TypeId(element) < tables.structCount ? tables.structs[TypeId(element)].size : 0;
    return GetFieldTypeInfo(TypeId(element)).size;
}

uint32_t CodePointAt(const uint8_t* units, uint32_t count, uint32_t& i)
{
    uint16_t u;
    std::memcpy(&u, units + 2 * i, 2);
    // A high surrogate as the last unit, or any other unit outside D800 to DBFF, is returned
    // alone.
    if (u < 0xD800 || u > 0xDBFF || i + 1 >= count) return u;
    uint16_t low;
    std::memcpy(&low, units + 2 * (i + 1), 2);
    if (low < 0xDC00 || low > 0xDFFF) return u;
    ++i;
    // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((u - 0xD800u) << 10) + (low - 0xDC00u);
}

std::string CodeText(uint32_t code)
{
    std::string s;
    for (int i = 0; i < 4; ++i) {
        // Low byte first; bytes outside printable ASCII become '?'.
        const char c = static_cast<char>(code >> (8 * i));
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

bool ReadNative(const uint8_t* bytes, uint32_t size, std::vector<uint8_t>& native, Tables& outTables, std::string& outError)
{
    Tables tables;
    Failure failure = ReadTables(bytes, size, ByteOrder::kFromPlatform, tables);
    // A big-endian file is copied and converted in place; the tables are then moved onto the copy,
    // so `native` must outlive outTables.
    if (!failure && tables.bigEndian) {
        native.assign(bytes, bytes + size);
        failure = ConvertByteOrder(tables, native.data(), false);
        tables.bytes = native.data();
        tables.bigEndian = false;
    } else if (!failure) {
        // A little-endian file is still given the conversion's walk, so damage is refused the same
        // way in either byte order.
        failure = CheckByteOrderWalk(tables);
    }
    if (failure) {
        outError = Describe(failure, bytes);
        return false;
    }
    outTables = std::move(tables);
    return true;
}

bool Read(const uint8_t* bytes, uint32_t size, File& outFile, std::string& outError)
{
    std::vector<uint8_t> native;
    Tables tables;
    if (!ReadNative(bytes, size, native, tables, outError)) return false;
    outFile.platform = tables.platform;
    // Derived from the platform code, since ReadNative has already cleared tables.bigEndian.
    outFile.bigEndian = tables.platform != kPlatformPC;
    outFile.fileType = tables.fileType;
    outFile.fileVersion = tables.fileVersion;
    Builder builder(tables);
    outFile.top = builder.Top();
    // Checked before the null top, so a partly built tree is dropped rather than returned.
    if (builder.TooLarge()) {
        outError = "too large to read (data shared many times over)";
        outFile.top.reset();
        return false;
    }
    if (!outFile.top) {
        outError = "no top-level struct";
        return false;
    }
    return true;
}

} // namespace GffTree
