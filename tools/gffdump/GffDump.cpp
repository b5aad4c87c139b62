/*
 * Prints a GFF file as JSON. GffDumpBytes first has GffTree::ReadNative validate the bytes and
 * fill the tables, then writes the file name and header. It then hands the same output string to a
 * Dumper, which prints the struct definitions and, unless data is off, the data tree from struct 0
 * at offset 0. The data walk recurses from Value into List, Reference, Struct and Plain, checking
 * every offset against the data block's size. It cuts cycles and repeated targets, deep nesting,
 * and output past a limit scaled from the file size. GffDumpMain parses the options, reads each
 * file and streams its JSON to stdout, sending errors to stderr.
 */
#include "GffDump.h"
#include "GffTree.h"
#include "GffNames.h"

#include "base/FileAccess.h"
#include "geometry/MeshFormat.h"
#include "gff/GFFFormat.h"
#include "gff/GFFTables.h"
#include "base/VxString.h"
#include "platform/Platform.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

using namespace GFF;

namespace {

// Depth is 1 for the top-level struct and rises by one for each embedded or referenced struct. A
// struct past this depth is replaced by an error object, so cyclic or hostile nesting cannot
// exhaust the stack.
constexpr uint32_t kMaxNesting = 256; // structs printed inside one another; deeper ones are cut

void AppendCode(std::string& out, uint32_t code)
{
    out += '"';
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = static_cast<uint8_t>(code >> (8 * i));
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// UTF-16 units as a JSON string in UTF-8; lone surrogates and control characters escaped.
void AppendUtf16(std::string& out, const uint8_t* units, uint32_t count)
{
    out += '"';
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t cp = GffTree::CodePointAt(units, count, i);
        char buf[8];
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp < 0x20 || (cp >= 0xD800 && cp <= 0xDFFF)) {
            std::snprintf(buf, sizeof buf, "\\u%04x", cp);
            out += buf;
        } else {
            Platform::AppendUtf8(out, cp);
        }
    }
    out += '"';
}

void AppendUInt(std::string& out, uint64_t v) { out += std::to_string(v); }
void AppendInt(std::string& out, int64_t v) { out += std::to_string(v); }

// The shortest text that reads back to the same value of the value's own type (0.0436 for the
// float nearest 0.0436, not 0.0436000004); NaN and infinities as strings.
template <typename F>
void AppendFloat(std::string& out, F v)
{
    // JSON has no literal for NaN or infinity, so these values are written as strings.
    if (std::isnan(v)) {
        out += "\"nan\"";
    } else if (std::isinf(v)) {
        out += v > 0 ? "\"inf\"" : "\"-inf\"";
    } else {
        char buf[64];
        // std::to_chars with no format or precision yields the shortest text that reads back to
        // the same F. A 64-byte buffer is ample for any double.
        const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
    }
}

// Always eight upper-case hex digits, in quotes: 0x1A becomes "0x0000001A".
void AppendHexWord(std::string& out, uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "\"0x%08X\"", v);
    out += buf;
}

// Keeps references to the tables, the options and the output string, so it must not outlive any of
// them. Tables() must run before Data(), because Data() begins with the comma that follows the
// structs array.
class Dumper {
public:
    Dumper(const GFF::Tables& tables, const GffDumpOptions& options, std::string& out)
        : m_options(options), m_out(out), m_tables(tables), m_structCount(tables.structCount), m_data(tables.Data()),
          m_dataSize(tables.dataSize)
    {
        // Uses one byte per data-block offset, so this vector is as large as the data block
        // itself.
        m_marks.assign(m_dataSize, 0);
        // The cap grows with the file. A 1000-byte file may produce up to 64000 + 1048576 =
        // 1112576 bytes before printing stops. This bounds the output when the same structs are
        // reached many times over.
        m_outputLimit = static_cast<uint64_t>(tables.size) * 64 + (1u << 20);
    }

    void Tables()
    {
        m_out += "  \"structs\": [";
        for (uint32_t s = 0; s < m_structCount; ++s) {
            const Def d = DefOf(s);
            // The first struct starts on a new line; each later one is preceded by a comma.
            m_out += s ? ",\n    " : "\n    ";
            m_out += "{\"index\": ";
            AppendUInt(m_out, s);
            m_out += ", \"code\": ";
            AppendCode(m_out, d.code);
            m_out += ", \"size\": ";
            AppendUInt(m_out, d.size);
            m_out += ", \"fields\": [";
            for (size_t i = 0; i < d.fields.size(); ++i) {
                const FieldDefinition& f = d.fields[i];
                m_out += i ? ",\n      " : "\n      ";
                m_out += "{\"label\": ";
                AppendUInt(m_out, f.label);
                if (m_options.names && GffLabelName(f.label)) {
                    m_out += ", \"name\": \"";
                    m_out += GffLabelName(f.label);
                    m_out += '"';
                }
                m_out += ", \"type\": \"" + TypeName(f.type) + "\", \"typeWord\": ";
                AppendHexWord(m_out, f.type);
                m_out += ", \"offset\": ";
                AppendUInt(m_out, f.offset);
                m_out += '}';
            }
            m_out += "]}";
        }
        m_out += "\n  ]";
    }

    // The data tree from the top-level struct; false when the output grew past its limit.
    bool Data()
    {
        m_out += ",\n  \"data\": ";
        Struct(0, 0, 1, 1);
        return !m_tooLarge;
    }

private:
    struct Def {
        uint32_t code;
        uint32_t size;
        std::span<const FieldDefinition> fields;
    };
    // Does not check s; every caller has already confirmed s < m_structCount.
    Def DefOf(uint32_t s) const { return Def{m_tables.structs[s].code, m_tables.structs[s].size, m_tables.FieldsOf(s)}; }

    // Names a type by stripping flags in a fixed order: list, then generic reference, then
    // reference, then struct, then plain id. For example, a list of references to struct 3 is
    // named "list of reference to struct 3 (…)", with that struct's code in the brackets.
    std::string TypeName(uint32_t type) const
    {
        if (IsList(type)) return "list of " + TypeName(type & ~kFlagList);
        if (IsGenericReference(type)) return "generic reference";
        if (IsReference(type)) return "reference to " + TypeName(type & ~kFlagReference);
        if (IsStruct(type)) {
            std::string name = "struct " + std::to_string(TypeId(type));
            if (TypeId(type) < m_structCount) {
                std::string code;
                AppendCode(code, m_tables.structs[TypeId(type)].code);
                // Strips the surrounding quotes that AppendCode added, keeping any escapes inside.
                name += " (" + code.substr(1, code.size() - 2) + ")";
            }
            return name;
        }
        const FieldTypeInfo& info = GetFieldTypeInfo(TypeId(type));
        // A type id without a name in the type table is shown as "unsupported N".
        return info.name ? info.name : "unsupported " + std::to_string(TypeId(type));
    }

    // Tests at before subtracting, so m_dataSize − at never wraps. With a size of 100, Inside(98,
    // 4) asks whether 4 ≤ 2 and returns false.
    bool Inside(uint64_t at, uint64_t n) const { return at <= m_dataSize && n <= m_dataSize - at; }
    void Indent(uint32_t level)
    {
        m_out += '\n';
        m_out.append(2 * level, ' ');
    }
    // When streaming, hands out any pending output once it reaches 1 MiB and counts those bytes in
    // m_written, so the limit covers everything produced. Once m_tooLarge is set it stays set, and
    // every later Budget call fails.
    bool Budget()
    {
        if (m_options.stream && m_out.size() >= kStreamChunk) {
            std::fwrite(m_out.data(), 1, m_out.size(), m_options.stream);
            m_written += m_out.size();
            m_out.clear();
        }
        if (m_written + m_out.size() > m_outputLimit) m_tooLarge = true;
        return !m_tooLarge;
    }
    void Error(const char* what, uint64_t at)
    {
        m_out += "{\"error\": \"";
        m_out += what;
        m_out += "\", \"offset\": ";
        AppendUInt(m_out, at);
        m_out += '}';
    }

    // Depth counts nesting, for the cut at kMaxNesting; level only sets indentation. Each field's
    // value is read at the struct's own offset plus the field's offset.
    void Struct(uint32_t index, uint64_t at, uint32_t depth, uint32_t level)
    {
        if (index >= m_structCount) return Error("undefined struct type", at);
        if (depth > kMaxNesting) return Error("nested too deeply, cut", at);
        if (!Budget()) return;
        const Def d = DefOf(index);
        m_out += "{\"struct\": ";
        AppendCode(m_out, d.code);
        // Only "decl" and "vtdl" structs get the worded element, and only with --names.
        if (m_options.names && (d.code == FourCC("decl") || d.code == FourCC("vtdl"))) Element(d, at);
        if (m_options.offsets) {
            m_out += ", \"offset\": ";
            AppendUInt(m_out, at);
        }
        m_out += ", \"fields\": {";
        for (size_t i = 0; i < d.fields.size(); ++i) {
            const FieldDefinition& f = d.fields[i];
            if (i) m_out += ',';
            Indent(level + 1);
            m_out += '"';
            AppendUInt(m_out, f.label);
            if (m_options.names && GffLabelName(f.label)) {
                m_out += ' ';
                m_out += GffLabelName(f.label);
            }
            m_out += "\": {\"type\": \"" + TypeName(f.type) + '"';
            if (m_options.offsets) {
                m_out += ", \"offset\": ";
                AppendUInt(m_out, at + f.offset);
            }
            m_out += ", \"value\": ";
            Value(f.type, at + f.offset, depth, level + 1);
            m_out += '}';
        }
        // The closing brace goes on its own line only when at least one field was printed, so an
        // empty struct prints as {}.
        if (!d.fields.empty()) Indent(level);
        m_out += "}}";
    }

    // A vertex declaration element in words (--names): "POSITION FLOAT4", "TEXCOORD1 FLOAT16_2
    // (stream 1)", "end" for the element of stream -1.
    void Element(const Def& d, uint64_t at)
    {
        auto word = [&](uint32_t label, uint32_t& out) {
            for (const FieldDefinition& f : d.fields)
                if (f.label == label && TypeId(f.type) == f.type && GetFieldTypeInfo(f.type).size == 4 &&
                    Inside(at + f.offset, 4)) {
                    out = Load32(m_data + at + f.offset);
                    return true;
                }
            return false;
        };
        uint32_t stream = 0, type = 0, semantic = 0, index = 0;
        if (!word(MeshFormat::kLabelDeclStream, stream) || !word(MeshFormat::kLabelDeclType, type) ||
            !word(MeshFormat::kLabelDeclSemantic, semantic) || !word(MeshFormat::kLabelDeclSemanticIndex, index))
            return;
        std::string text;
        // A stream word of 0xFFFFFFFF is −1 as a signed value, which marks the end element. A
        // semantic index of 0 and stream 0 are left out of the text.
        if (static_cast<int32_t>(stream) < 0) {
            text = "end";
        } else {
            const char* semanticName = GffSemanticName(semantic);
            const char* typeName = GffElementTypeName(type);
            text = semanticName ? semanticName : "semantic " + std::to_string(semantic);
            if (index) text += std::to_string(index);
            text += ' ';
            text += typeName ? typeName : "type " + std::to_string(type);
            if (stream) text += " (stream " + std::to_string(stream) + ")";
        }
        m_out += ", \"element\": \"" + text + '"';
    }

    // The field holds the offset of a 4-byte unit count followed by that many UTF-16 units. kNone
    // prints null. One trailing zero unit, if present, is not printed.
    void String(uint64_t at)
    {
        if (!Inside(at, 4)) return Error("outside the data", at);
        const uint32_t s = Load32(m_data + at);
        if (s == kNone) {
            m_out += "null";
            return;
        }
        if (!Inside(s, 4)) return Error("string outside the data", s);
        const uint32_t count = Load32(m_data + s);
        // Compared as a division so that 2 × count cannot overflow. For example, at s = 10 with a
        // 30-byte data block, 16 bytes remain, so at most 8 units fit.
        if (count > (m_dataSize - (static_cast<uint64_t>(s) + 4)) / 2) return Error("string longer than the data", s);
        uint32_t length = count;
        if (length > 0) {
            uint16_t last;
            // Copied through memcpy because s + 4 + 2 × (length − 1) need not be aligned for a
            // uint16_t.
            std::memcpy(&last, m_data + s + 4 + 2 * (length - 1), 2);
            if (last == 0) --length;
        }
        AppendUtf16(m_out, m_data + s + 4, length);
    }

    // A plain value of a type id at a data-block offset.
    void Plain(uint32_t id, uint64_t at)
    {
        const FieldTypeInfo& info = GetFieldTypeInfo(id);
        // The whole value, info.size bytes, is checked before anything is loaded from it.
        if (!Inside(at, info.size)) return Error("outside the data", at);
        const uint8_t* p = m_data + at;
        auto f32 = [&](uint32_t i) {
            float v;
            std::memcpy(&v, p + 4 * i, 4);
            return v;
        };
        auto floats = [&](uint32_t n) {
            m_out += '[';
            for (uint32_t i = 0; i < n; ++i) {
                if (i) m_out += ", ";
                AppendFloat(m_out, f32(i));
            }
            m_out += ']';
        };
        switch (id) {
        case FieldType::UINT8: AppendUInt(m_out, p[0]); break;
        case FieldType::INT8: AppendInt(m_out, static_cast<int8_t>(p[0])); break;
        case FieldType::UINT16: { uint16_t v; std::memcpy(&v, p, 2); AppendUInt(m_out, v); break; }
        case FieldType::INT16: { int16_t v; std::memcpy(&v, p, 2); AppendInt(m_out, v); break; }
        case FieldType::UINT32: AppendUInt(m_out, Load32(p)); break;
        case FieldType::INT32: AppendInt(m_out, static_cast<int32_t>(Load32(p))); break;
        case FieldType::UINT64: { uint64_t v; std::memcpy(&v, p, 8); AppendUInt(m_out, v); break; }
        case FieldType::INT64: { int64_t v; std::memcpy(&v, p, 8); AppendInt(m_out, v); break; }
        case FieldType::FLOAT32: AppendFloat(m_out, f32(0)); break;
        case FieldType::FLOAT64: { double v; std::memcpy(&v, p, 8); AppendFloat(m_out, v); break; }
        case FieldType::Vector3f: floats(3); break;
        case FieldType::Vector4f:
        case FieldType::Quaternionf:
        case FieldType::Color4f: floats(4); break;
        case FieldType::Matrix4x4f: floats(16); break;
        case FieldType::String: String(at); break;
        // An id word followed, at +4, by a string offset in the same form that String reads.
        case FieldType::IdString:
            m_out += "{\"id\": ";
            AppendUInt(m_out, Load32(p));
            m_out += ", \"string\": ";
            String(at + 4);
            m_out += '}';
            break;
        default: // not supported: shown as its 4 bytes
            AppendHexWord(m_out, Load32(p));
            break;
        }
    }

    // A struct reached through a reference: printed in full unless it is being printed
    // already (a cycle) or was printed through an earlier reference.
    void Target(uint32_t type, uint32_t offset, uint32_t depth, uint32_t level)
    {
        if (offset == kNone) {
            m_out += "null";
            return;
        }
        if (!IsEmbeddedStruct(type)) {
            m_out += "{\"offset\": ";
            AppendUInt(m_out, offset);
            m_out += ", \"value\": ";
            if (IsList(type) || IsReference(type)) Error("reference to a reference or list, not followed", offset);
            else Plain(TypeId(type), offset);
            m_out += '}';
            return;
        }
        // Only the start offset is checked here; Struct checks each field's own reads.
        if (offset >= m_dataSize) return Error("outside the data", offset);
        if (m_marks[offset] != 0) {
            m_out += "{\"offset\": ";
            AppendUInt(m_out, offset);
            m_out += m_marks[offset] == 1 ? ", \"cut\": \"cycle\"}" : ", \"cut\": \"shown above\"}";
            return;
        }
        m_marks[offset] = 1;
        m_out += "{\"offset\": ";
        AppendUInt(m_out, offset);
        m_out += ", \"value\": ";
        Struct(TypeId(type), offset, depth + 1, level);
        m_out += '}';
        // Marked only after the struct is finished, so "cycle" is reported just for an ancestor
        // still on the current path.
        m_marks[offset] = 2;
    }

    // A generic reference is 8 bytes: a type word, then an offset. For a string target, String
    // re-reads that offset word at +4 itself. A typed reference to a string stores the string
    // offset directly in the field.
    void Reference(uint32_t type, uint64_t at, uint32_t depth, uint32_t level)
    {
        if (IsGenericReference(type)) {
            if (!Inside(at, 8)) return Error("outside the data", at);
            const uint32_t target = Load32(m_data + at);
            const uint32_t offset = Load32(m_data + at + 4);
            if (offset == kNone) {
                m_out += "null";
                return;
            }
            m_out += "{\"type\": \"" + TypeName(target) + "\", \"target\": ";
            if (target == FieldType::String) {
                String(at + 4);
            } else {
                Target(target, offset, depth, level);
            }
            m_out += '}';
            return;
        }
        const uint32_t target = type & ~kFlagReference;
        if (target == FieldType::String) return String(at);
        if (!Inside(at, 4)) return Error("outside the data", at);
        Target(target, Load32(m_data + at), depth, level);
    }

    // The field holds the offset of a 4-byte count, followed by count elements of stride bytes
    // each. A stride of 0 means the element names an undefined struct type.
    void List(uint32_t type, uint64_t at, uint32_t depth, uint32_t level)
    {
        if (!Inside(at, 4)) return Error("outside the data", at);
        const uint32_t list = Load32(m_data + at);
        if (list == kNone) {
            m_out += "null";
            return;
        }
        if (!Inside(list, 4)) return Error("list outside the data", list);
        const uint32_t count = Load32(m_data + list);
        const uint64_t first = static_cast<uint64_t>(list) + 4;
        const uint32_t element = type & ~kFlagList;
        const uint64_t stride = GffTree::ListElementSize(m_tables, element);
        if (stride == 0) return Error("list of an undefined struct type", list);
        // Divided rather than multiplied so that count × stride cannot overflow.
        if (count > (m_dataSize - first) / stride) return Error("list longer than the data", list);
        // Byte lists are printed as one hex string, so bytes 0x0A, 0xFF become "0aff".
        if (element == FieldType::UINT8) {
            static const char kHex[] = "0123456789abcdef";
            m_out += '"';
            for (uint32_t i = 0; i < count; ++i) {
                m_out += kHex[m_data[first + i] >> 4];
                m_out += kHex[m_data[first + i] & 15];
            }
            m_out += '"';
            return;
        }
        const bool nested = IsStruct(element) || IsReference(element);
        m_out += '[';
        // Checking Budget on every element lets a very long list stop as soon as the output limit
        // is hit.
        for (uint32_t i = 0; i < count && Budget(); ++i) {
            if (i) m_out += nested ? "," : ", ";
            if (nested) Indent(level + 1);
            const uint64_t e = first + stride * i;
            if (IsReference(element)) Reference(element, e, depth, level + 1);
            else if (IsStruct(element)) Struct(TypeId(element), e, depth + 1, level + 1);
            else Plain(TypeId(element), e);
        }
        if (nested && count) Indent(level);
        m_out += ']';
    }

    // Flags are tested in the same order as in TypeName, so a list of structs is treated as a list
    // rather than as a struct.
    void Value(uint32_t type, uint64_t at, uint32_t depth, uint32_t level)
    {
        if (!Budget()) return;
        if (IsList(type)) return List(type, at, depth, level);
        if (IsReference(type)) return Reference(type, at, depth, level);
        if (IsStruct(type)) return Struct(TypeId(type), at, depth + 1, level);
        Plain(TypeId(type), at);
    }

    const GffDumpOptions& m_options;
    std::string& m_out;
    const GFF::Tables& m_tables;
    uint32_t m_structCount = 0;
    const uint8_t* m_data = nullptr;
    uint32_t m_dataSize = 0;
    std::vector<uint8_t> m_marks; // per data offset: 1 being printed, 2 printed (references)
    uint64_t m_outputLimit = 0;
    bool m_tooLarge = false;
    static constexpr size_t kStreamChunk = 1u << 20;
    uint64_t m_written = 0; // bytes already written to the stream
};

} // namespace

// Appends to outJson without clearing it. When it returns false, outError holds the reason. Any
// chunks already streamed to options.stream stay written.
bool GffDumpBytes(const std::string& name, const uint8_t* bytes, uint32_t size, const GffDumpOptions& options,
                  std::string& outJson, std::string& outError)
{
    // The whole file is checked first, so a damaged file is refused here with the reason the
    // check gives; a console file is read from a little-endian copy.
    std::vector<uint8_t> native;
    Tables tables;
    if (!GffTree::ReadNative(bytes, size, native, tables, outError)) return false;
    const uint32_t platform = tables.platform;
    const bool big = platform != kPlatformPC;

    std::string& out = outJson;
    out += "{\n  \"file\": ";
    {
        // The name is converted to UTF-16 so that it is escaped by the same routine used for
        // strings read from the file.
        const std::u16string wide = VxString(std::string_view(name)).Str();
        AppendUtf16(out, reinterpret_cast<const uint8_t*>(wide.data()), static_cast<uint32_t>(wide.size()));
    }
    out += ",\n  \"size\": ";
    AppendUInt(out, size);
    out += ",\n  \"byteOrder\": ";
    out += big ? "\"big-endian\"" : "\"little-endian\"";
    out += ",\n  \"header\": {\"magic\": ";
    AppendCode(out, kMagic);
    out += ", \"version\": ";
    AppendCode(out, kVersion);
    out += ", \"platform\": ";
    AppendCode(out, platform);
    out += ", \"fileType\": ";
    AppendCode(out, tables.fileType);
    out += ", \"fileVersion\": ";
    AppendCode(out, tables.fileVersion);
    out += ", \"structCount\": ";
    AppendUInt(out, tables.structCount);
    out += ", \"dataOffset\": ";
    AppendUInt(out, tables.dataOffset);
    out += "},\n";
    // The dumper writes into the same string, after the header; when streaming, it may hand
    // finished chunks to the stream.
    Dumper dumper(tables, options, out);
    dumper.Tables();
    // When options.data is off, Data() is never called and the size limit cannot fail.
    if (options.data && !dumper.Data()) {
        outError = "output too large (data shared many times over)";
        return false;
    }
    out += "\n}\n";
    return true;
}

// Returns 0 when every file printed, 1 if any file failed, and 2 for help misuse or no files.
// After "--", every argument is a file. A lone "-" is also taken as a file name, because an option
// needs more than one character.
int GffDumpMain(const std::vector<std::string>& args)
{
    GffDumpOptions options;
    std::vector<std::string> files;
    bool endOfOptions = false;
    for (const std::string& a : args) {
        if (!endOfOptions && a == "--") endOfOptions = true;
        else if (!endOfOptions && a == "--no-data") options.data = false;
        else if (!endOfOptions && a == "--offsets") options.offsets = true;
        else if (!endOfOptions && a == "--names") options.names = true;
        else if (!endOfOptions && (a == "--help" || a == "-h")) {
            std::fputs("usage: gffdump [--no-data] [--offsets] [--names] FILE...\n"
                       "       gffdump --gltf OUT.glb [--mesh-dir DIR]... [--mesh-buffers little|big] FILE...\n"
                       "Prints GFF V4.0 files (either byte order) as JSON, one document per file.\n"
                       "  --no-data  header and struct definitions only\n"
                       "  --offsets  data-block offsets of every struct and field\n"
                       "  --names    fields keyed by label and name (\"6058 ShapeType\"), vertex\n"
                       "             declaration elements in words (\"POSITION FLOAT4\")\n"
                       "  --gltf     binary glTF 2.0 of converted meshes, hierarchies and collision\n",
                       stdout);
            return 0;
        } else if (!endOfOptions && a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "gffdump: unknown option %s\nusage: gffdump [--no-data] [--offsets] FILE...\n", a.c_str());
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        std::fputs("usage: gffdump [--no-data] [--offsets] FILE...\n", stderr);
        return 2;
    }
    int result = 0;
    for (const std::string& name : files) {
        FileAccess file(VxString(std::string_view(name)), FileAccess::kGenericRead, FileAccess::kOpenExisting);
        if (!file.IsValid()) {
            std::fprintf(stderr, "gffdump: %s: cannot open\n", name.c_str());
            result = 1;
            continue;
        }
        const uint32_t size = file.GetSize();
        std::vector<uint8_t> bytes;
        // A huge reported size can make the allocation throw. That is reported for this file only,
        // and the remaining files are still processed.
        try {
            bytes.resize(size);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "gffdump: %s: out of memory (cannot hold the file)\n", name.c_str());
            result = 1;
            continue;
        }
        if (file.Read(bytes.data(), 1, size) != size) {
            std::fprintf(stderr, "gffdump: %s: cannot read\n", name.c_str());
            result = 1;
            continue;
        }
        std::string json, error;
        // With stdout as the stream, completed 1 MiB chunks reach stdout during the dump. The rest
        // of the JSON is written after the dump succeeds.
        GffDumpOptions streamed = options;
        streamed.stream = stdout;
        bool dumped = false;
        try {
            dumped = GffDumpBytes(name, bytes.data(), size, streamed, json, error);
        } catch (const std::bad_alloc&) {
            error = "out of memory (the file is too large to print in the memory this process may use)";
        }
        if (!dumped) {
            // Flushing first puts the JSON already streamed ahead of the error message when stdout
            // and stderr share one terminal.
            std::fflush(stdout);
            std::fprintf(stderr, "gffdump: %s: %s\n", name.c_str(), error.c_str());
            result = 1;
            continue;
        }
        // Writes only what was left in json after the last streamed chunk.
        std::fwrite(json.data(), 1, json.size(), stdout);
    }
    std::fflush(stdout);
    return result;
}
