#include "processors/animation/ProcessorAni.h"

#include "base/Console.h"
#include "base/FileAccess.h"
#include "gff/GFFSchema.h"
#include "gff/GFFWriter.h"
#include "base/NumberText.h"
#include "processors/animation/ProcessorAniText.h"
#include "base/VxLog.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace Kordane {

namespace {

// The source of this conversion's warnings in the log.
const char16_t* const kAniSource = u"ProcessorAni";


const VxString* Find(const AttributeMap& attributes, const char16_t* name)
{
    return attributes.Find(VxString(name));
}

float ReadFloat(const VxString& text)
{
    return static_cast<float>(ParseDouble(text.Data(), text.Data() + text.Length()));
}

bool IsNumberChar(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.' || c == u'e' || c == u'E';
}

// As _wtof reads from `from`: white space, then the longest number (reading may go up to
// `end`, past the characters that the key scan counted as the number).
float ReadFrom(const char16_t* from, const char16_t* end)
{
    return static_cast<float>(AnimationText::ReadNumber(from, end));
}

// Exporters write plain decimals ("-12.345678"): a mantissa below 2^53 and a power of ten
// up to 22 are both exact doubles, so one multiplication or division rounds once, correctly,
// to the value strtod gives (Clinger's fast path). Reads the longest run of that form from
// p on and returns where it ends; *outPlain false when the run does not allow the fast path
// (the caller then finds the token's end and lets the general reading decide). Positions go
// in and out by value, so that the callers' loops keep theirs in a register.
[[gnu::always_inline]] inline const char16_t* ScanPlainDecimal(const char16_t* p, const char16_t* end, double* outValue,
                                                           bool* outPlain)
{
    *outPlain = false;
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = p < end && *p == u'-';
    if (negative) ++p;
    uint64_t mantissa = 0;
    int digits = 0;
    int scale = 0; // digits after the point
    for (; p < end && *p >= u'0' && *p <= u'9'; ++p, ++digits) mantissa = mantissa * 10 + static_cast<unsigned>(*p - u'0');
    if (p < end && *p == u'.') {
        ++p;
        for (; p < end && *p >= u'0' && *p <= u'9'; ++p, ++digits, ++scale)
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - u'0');
    }
    int exponent = 0;
    if (p < end && (*p == u'e' || *p == u'E')) {
        ++p;
        const bool negativeExponent = p < end && *p == u'-';
        if (p < end && (*p == u'-' || *p == u'+')) ++p;
        int expDigits = 0;
        for (; p < end && *p >= u'0' && *p <= u'9'; ++p, ++expDigits)
            if (expDigits < 4) exponent = exponent * 10 + (*p - u'0');
        if (expDigits == 0 || expDigits > 4) return p;
        if (negativeExponent) exponent = -exponent;
    }
    // No digit, or digits that may not fit exactly: the general reading decides.
    if (digits == 0 || digits > 19 || mantissa > (1ull << 53)) return p;
    const int power = exponent - scale;
    if (power < -22 || power > 22) return p;
    double v = static_cast<double>(mantissa);
    v = power < 0 ? v / kPowers[-power] : v * kPowers[power];
    *outValue = negative ? -v : v;
    *outPlain = true;
    return p;
}

// The common case of ReadFrom: only white space before the number, the number is made of
// number characters and a white space or the end of the text follows it, so the reading is
// exactly that of the token alone. False when the general reading must decide.
bool ReadToken(const char16_t* token, const char16_t* tokenEnd, float* outValue)
{
    double v = 0.0;
    const size_t length = static_cast<size_t>(tokenEnd - token);
    char narrow[64];
    if (length == 0 || length > sizeof narrow || *token == u'+') return false;
    for (size_t i = 0; i < length; ++i) narrow[i] = static_cast<char>(token[i]);
    const std::from_chars_result r = std::from_chars(narrow, narrow + length, v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) v = 0.0; // "-", ".": nothing readable
    else if (r.ec != std::errc()) return false;       // out of range: the C library's result
    *outValue = static_cast<float>(v);
    return true;
}

uint32_t TargetCode(const VxString& target)
{
    if (target == u"Quaternion") return 1;
    if (target == u"Vector") return 2;
    if (target == u"Float32") return 4;
    if (target == u"Float64") return 8;
    if (target == u"INT32") return 22;
    return 0;
}

} // namespace

void ProcessorAni::Parser::OnStartElement(const VxString& element, const AttributeMap& attributes)
{
    if (element == u"Animation") {
        if (const VxString* v = Find(attributes, u"Name")) name = *v;
        else Warn(kAniSource, 1, "Attribute [Name] missing from tag [Animation]");
        if (const VxString* v = Find(attributes, u"Length")) animationLength = ReadFloat(*v);
        else Warn(kAniSource, 2, "Attribute [Length] missing from tag [Animation]");
        const VxString* over = Find(attributes, u"Override");
        if (over && *over == u"True") {
            isOverride = true;
            if (const VxString* v = Find(attributes, u"Priority")) priority = v->ToUInt();
        }
        const VxString* add = Find(attributes, u"Additive");
        if (add && *add == u"True") isAdditive = true;
    } else if (element == u"AnimationNode") {
        const int32_t index = static_cast<int32_t>(nodes.Size());
        AnimationNode& node = nodes.Add(AnimationNode());
        if (const VxString* v = Find(attributes, u"ExportName")) {
            node.exportName = *v;
            if (*v == u"GOB_GobTranslation") translationNode = index;
            else if (*v == u"GOB_GobRotation") rotationNode = index;
        } else {
            Warn(kAniSource, 3, "Attribute [ExportName] missing from tag [AnimationNode]");
        }
        if (const VxString* v = Find(attributes, u"SourceType")) {
            node.sourceTypeSet = true;
            if (*v == u"KeyFrame") {
                node.sourceType = 1;
            } else {
                Warn(kAniSource, 4, "Animations do not support sources other than [KeyFrame] found [%ls]", *v);
                node.sourceType = 0xFF;
            }
        } else {
            Warn(kAniSource, 5, "Attribute [SourceType] missing from tag [AnimationNode]");
        }
        if (const VxString* v = Find(attributes, u"Target")) node.target = TargetCode(*v);
        else Warn(kAniSource, 6, "Attribute [Target] missing from tag [AnimationNode]");
        if (const VxString* v = Find(attributes, u"Elements")) node.elements = v->ToInt();
        else Warn(kAniSource, 7, "Attribute [Elements] missing from tag [AnimationNode]");
    } else if (element == u"CombatRange") {
        if (const VxString* v = Find(attributes, u"Value")) combatRange = ReadFloat(*v);
        else Warn(kAniSource, 8, "Attribute [Value] missing in tag [CombatRange]");
    } else if (element == u"KeyFrame" || element == u"Meta") {
    } else {
        Warn(kAniSource, 9, "Unexpected tag in animation file: [%ls]", element);
    }
}

void ProcessorAni::Parser::StartElement(const char16_t* element, const char16_t** attributes)
{
    if (m_inKeyFrame) EndKeyText();
    SimpleXMLBuilder::StartElement(element, attributes);
    m_inKeyFrame = IsCurrentElement(u"KeyFrame");
}

void ProcessorAni::Parser::EndElement(const char16_t* element)
{
    if (m_inKeyFrame) EndKeyText();
    SimpleXMLBuilder::EndElement(element);
    m_inKeyFrame = IsCurrentElement(u"KeyFrame");
}

// The text of a "KeyFrame" element is read as one text, whatever pieces the tokenizer cuts it
// into (at line ends, at character references, every 1024 characters of a UTF-8 document but
// not of a UTF-16 one): a number is never cut in two. A piece is read where it lies; only
// what is not decided at its end (the end of the previous number and a number that may go
// on) is kept and read with the next piece. White space alone is not kept, only counted.
void ProcessorAni::Parser::CharacterData(const char16_t* text, int count)
{
    if (count <= 0 || !m_inKeyFrame) return;
    if (!m_hasKeyText) {
        m_hasKeyText = true;
        if (nodes.IsEmpty()) Warn(kAniSource, 10, "Found [KeyFrame] tag outside of [AnimationNode] tag");
    }
    if (nodes.IsEmpty()) return;
    if (m_keyInToken && m_keyPendingPlain && m_keyCleanGap && IsNumberSpace(text[0])) {
        // The usual case of a number at the end of a piece: the next piece starts with the
        // line end. Its reading is known already; go on with the piece where it lies.
        nodes[nodes.Size() - 1].values.Add(static_cast<float>(m_keyPendingValue));
        m_keyText.clear();
        m_keyInToken = false;
        m_keyScan = m_keyToken = 0;
        m_keyBack = 0;
    }
    if (m_keyText.empty()) {
        const char16_t* end = text + count;
        const char16_t* rest = ScanKeyText(text, end, false);
        KeepKeyText(rest, end);
    } else {
        m_keyText.append(text, static_cast<size_t>(count));
        const char16_t* begin = m_keyText.data();
        const char16_t* end = begin + m_keyText.size();
        // m_keyScan and m_keyToken now count from the rest; keep only the rest.
        const char16_t* rest = ScanKeyText(begin, end, false);
        m_keyText.erase(0, static_cast<size_t>(rest - begin));
        if (IsOnlySpace(m_keyText)) DropKeyText();
    }
}

void ProcessorAni::Parser::KeepKeyText(const char16_t* rest, const char16_t* end)
{
    // Called after reading a piece in place: m_keyScan and m_keyToken count from `rest`.
    if (!m_keyInToken && m_keyCleanGap) {
        const char16_t* q = rest;
        while (q < end && IsNumberSpace(*q)) ++q;
        if (q == end) {
            // White space alone: counted, not kept.
            m_keyBack += static_cast<uint32_t>(end - rest);
            m_keyScan = 0;
            return;
        }
    }
    m_keyText.assign(rest, static_cast<size_t>(end - rest));
}

bool ProcessorAni::Parser::IsOnlySpace(const std::u16string& text) const
{
    if (m_keyInToken || !m_keyCleanGap) return false;
    for (char16_t c : text)
        if (!IsNumberSpace(c)) return false;
    return true;
}

void ProcessorAni::Parser::DropKeyText()
{
    m_keyBack += static_cast<uint32_t>(m_keyText.size());
    m_keyText.clear();
    m_keyScan = 0;
}

void ProcessorAni::Parser::EndKeyText()
{
    if (m_hasKeyText && !nodes.IsEmpty() && !m_keyText.empty()) {
        const char16_t* begin = m_keyText.data();
        ScanKeyText(begin, begin + m_keyText.size(), true);
    }
    m_keyText.clear();
    m_hasKeyText = false;
    m_keyScan = m_keyToken = 0;
    m_keyBack = 0;
    m_keyInToken = false;
    m_keyCleanGap = true;
    m_keyPendingPlain = false;
}

// Key values: characters '0'-'9', '-', '+', '.', 'e', 'E' make up a number and anything else
// ends it; each number is read from the character that ended the previous one (so a
// separator other than white space makes the next value read as 0). When the text ends
// inside a number, at most 127 characters from there are read.
//
// [text, end) starts at the character that ended the previous number (m_keyBack characters
// of white space before it were dropped), or at the start of the element's text. Reads every
// number whose end is known (all of them at the end of the text) and returns where the
// undecided rest starts; m_keyScan and m_keyToken are then offsets from there.
const char16_t* ProcessorAni::Parser::ScanKeyText(const char16_t* text, const char16_t* end, bool atEnd)
{
    VxDynArray<float>& values = nodes[nodes.Size() - 1].values;
    const char16_t* from = text;
    const char16_t* p = text + m_keyScan;
    const char16_t* token = text + m_keyToken;
    bool inToken = m_keyInToken;
    bool cleanGap = m_keyCleanGap;
    uint32_t back = m_keyBack;
    while (p < end || (atEnd && inToken)) {
        double plainValue = 0.0;
        bool plain = false; // the whole token was read as a plain decimal
        if (!inToken) {
            // Up to the next number; anything but white space on the way spoils the fast reading.
            while (p < end && !IsNumberChar(*p)) {
                cleanGap = cleanGap && IsNumberSpace(*p);
                ++p;
            }
            if (p == end) break;
            token = p;
            inToken = true;
            if (cleanGap) p = ScanPlainDecimal(p, end, &plainValue, &plain);
        }
        if (p < end && IsNumberChar(*p)) {
            plain = false; // more number characters: "1-2", "1.2.3", or a number read on
            while (p < end && IsNumberChar(*p)) ++p;
        }
        if (p == end && !atEnd) {
            // The number may go on in the next piece; what it reads as if it does not.
            m_keyPendingPlain = plain;
            m_keyPendingValue = plainValue;
            break;
        }

        const bool last = p == end;
        const ptrdiff_t window = back >= 127 ? 0 : 127 - static_cast<ptrdiff_t>(back);
        const char16_t* stop = !last ? end : (end - from > window ? from + window : end);
        // The token alone decides when white space (or the end of the text, within the 127
        // characters of a last number) follows it.
        const bool tokenDecides = cleanGap && (last ? p <= stop : IsNumberSpace(*p));
        float value = 0.0f;
        bool read = false;
        if (tokenDecides) {
            if (!plain && token < p) {
                // A number that went on across pieces: look at it whole.
                plain = ScanPlainDecimal(token, p, &plainValue, &plain) == p && plain;
            }
            if (plain) {
                value = static_cast<float>(plainValue);
                read = true;
            } else {
                read = ReadToken(token, p, &value);
            }
        }
        if (!read) value = ReadFrom(from, stop);
        values.Add(value);
        inToken = false;
        cleanGap = true;
        if (!last) {
            from = p;
            back = 0;
        }
    }
    m_keyScan = static_cast<size_t>(p - from);
    m_keyToken = inToken ? static_cast<size_t>(token - from) : 0;
    m_keyInToken = inToken;
    m_keyCleanGap = cleanGap;
    m_keyBack = back;
    return from;
}

// ---- Output ----

namespace {

// The ".ani" file ("ANI ", top-level "anim") and the ".gad" file ("GAD ", top-level "gad "), both
// with a list of "node": labels, then one row per field in the order the files declare them.
enum Label : uint32_t {
    kLabelExportName = 4000,  // "node": String
    kLabelTarget = 4001,      // "node": UINT32 target code
    kLabelSourceType = 4002,  // "node": UINT8
    kLabelElements = 4003,    // "node": UINT32 element count
    kLabelValues = 4004,      // "node": list of FLOAT32, the key values
    kLabelNodes = 4005,       // "anim", "gad ": list of "node"
    kLabelName = 4006,        // "anim": String
    kLabelShortName = 4007,   // "gad ": String
    kLabelWholeObject = 4008, // "gad ": UINT8, 1 with a whole-object rotation or translation node
    kLabelLength = 4009,      // "anim", "gad ": FLOAT32
    kLabelCombatRange = 4010, // "gad ": FLOAT32
    kLabelAdditive = 4011,    // "anim": UINT8
    kLabelOverride = 4012,    // "anim": UINT8
    kLabelPriority = 4013,    // "anim": UINT32
};

constexpr uint32_t kStructNode = GFF::FourCC("node");
constexpr GFF::FieldSpec kNodeFields[] = {
    GFF::Field(kLabelExportName, GFF::FieldType::String),
    GFF::Field(kLabelTarget, GFF::FieldType::UINT32),
    GFF::Field(kLabelSourceType, GFF::FieldType::UINT8),
    GFF::Field(kLabelElements, GFF::FieldType::UINT32),
    GFF::ListField(kLabelValues, GFF::FieldType::FLOAT32),
};
constexpr GFF::FieldSpec kAnimFields[] = {
    GFF::Field(kLabelName, GFF::FieldType::String),
    GFF::Field(kLabelAdditive, GFF::FieldType::UINT8),
    GFF::Field(kLabelOverride, GFF::FieldType::UINT8),
    GFF::Field(kLabelPriority, GFF::FieldType::UINT32),
    GFF::Field(kLabelLength, GFF::FieldType::FLOAT32),
    GFF::StructListField(kLabelNodes, kStructNode),
};
constexpr GFF::FieldSpec kGadFields[] = {
    GFF::Field(kLabelShortName, GFF::FieldType::String),
    GFF::Field(kLabelWholeObject, GFF::FieldType::UINT8),
    GFF::Field(kLabelLength, GFF::FieldType::FLOAT32),
    GFF::Field(kLabelCombatRange, GFF::FieldType::FLOAT32),
    GFF::StructListField(kLabelNodes, kStructNode),
};
static_assert(GFF::HasUniqueLabels(kNodeFields) && GFF::HasUniqueLabels(kAnimFields) && GFF::HasUniqueLabels(kGadFields));
constexpr GFF::TypeSpec kAniSchema[] = {{kStructNode, kNodeFields}, {GFF::FourCC("anim"), kAnimFields}};
constexpr GFF::TypeSpec kGadSchema[] = {{kStructNode, kNodeFields}, {GFF::FourCC("gad "), kGadFields}};

// Puts a schema on the writer; the index of its "node" (1).
uint32_t DefineTypes(GFFWriter& writer, std::span<const GFF::TypeSpec> schema)
{
    GFF::DefinedTypes types;
    GFF::DefineSchema(writer, schema, types);
    return types.TypeIndex(kStructNode);
}

void FillNode(GFFWriter& writer, GFFWriter::StructHandle s, const ProcessorAni::AnimationNode& node)
{
    s.SetReference(s.FindField(kLabelExportName), writer.CreateString(node.exportName));
    s.Set(s.FindField(kLabelTarget), node.target);
    if (node.sourceTypeSet) s.Set(s.FindField(kLabelSourceType), node.sourceType);
    s.Set(s.FindField(kLabelElements), static_cast<uint32_t>(node.elements));
    s.SetReference(s.FindField(kLabelValues), writer.CreateList<float>(node.values.Size(), node.values.Data()));
}

// The result of writing one file.
enum class WriteResult { Written, CannotOpen, Short };

WriteResult WriteBytes(const VxString& path, const GFFWriter::Output& out, OutputGroup& group)
{
    FileAccess file(path, FileAccess::kGenericWrite, FileAccess::kCreateAlways, &group);
    if (!file.IsValid()) return WriteResult::CannotOpen;
    const uint32_t written = out.size ? file.Write(out.data, 1, out.size) : 0;
    file.Close();
    return written == out.size && out.data ? WriteResult::Written : WriteResult::Short;
}

// Writes one file; one that cannot be opened or is written short is said on the console
// (`shortWrite` the message for the latter) and gives false.
bool WriteFile(const VxString& path, const GFFWriter::Output& out, OutputGroup& group, std::string_view shortWrite)
{
    const WriteResult result = WriteBytes(path, out, group);
    if (result == WriteResult::CannotOpen) ConsoleErr("Failed to open file [%ls]", path);
    if (result == WriteResult::Short) ConsoleErr(shortWrite, path);
    return result == WriteResult::Written;
}

bool WriteAni(const ProcessorAni::Parser& p, uint32_t platform, const VxString& path, OutputGroup& group)
{
    GFFWriter writer(GFF::FourCC("ANI "), GFF::FourCC("V0.1"));
    const uint32_t nodeIndex = DefineTypes(writer, kAniSchema);

    uint32_t count = p.nodes.Size();
    if (p.rotationNode >= 0) --count;
    if (p.translationNode >= 0) --count;
    if (count > 1000000u)
        Warn(kAniSource, 20, "Animation [%ls] has insane number of nodes (%d)", p.name, static_cast<int32_t>(count));
    GFFWriter::StructHandle top = writer.GetTopLevelStruct();
    const uint32_t listOffset = writer.CreateStructList(nodeIndex, count);
    top.SetReference(top.FindField(kLabelNodes), listOffset);
    if (count) {
        GFFWriter::StructListHandle list = writer.GetStructList(listOffset);
        uint32_t element = 0;
        for (uint32_t i = 0; i < p.nodes.Size(); ++i) {
            if (static_cast<int32_t>(i) == p.rotationNode || static_cast<int32_t>(i) == p.translationNode) continue;
            FillNode(writer, list[element++], p.nodes[i]);
        }
    }
    top.SetReference(top.FindField(kLabelName), writer.CreateString(p.name));
    top.Set(top.FindField(kLabelOverride), static_cast<uint8_t>(p.isOverride ? 1 : 0));
    top.Set(top.FindField(kLabelAdditive), static_cast<uint8_t>(p.isAdditive ? 1 : 0));
    top.Set(top.FindField(kLabelPriority), p.priority);
    top.Set(top.FindField(kLabelLength), p.animationLength);

    return WriteFile(path, writer.GenerateOutput(platform), group, "Failed to write out animation GFF file [%ls]");
}

// The part of the name after its first "." up to the next one.
VxString ShortName(const VxString& name)
{
    const uint32_t first = name.Find(u'.');
    if (first == VxString::npos) return name;
    const uint32_t second = name.Find(u'.', first + 1);
    if (second == VxString::npos) return name.Substring(first + 1);
    return name.Substring(first + 1, second - first - 1);
}

bool WriteGad(const ProcessorAni::Parser& p, uint32_t platform, const VxString& path, OutputGroup& group)
{
    GFFWriter writer(GFF::FourCC("GAD "), GFF::FourCC("V0.1"));
    const uint32_t nodeIndex = DefineTypes(writer, kGadSchema);

    GFFWriter::StructHandle top = writer.GetTopLevelStruct();
    top.SetReference(top.FindField(kLabelShortName), writer.CreateString(ShortName(p.name)));
    const bool hasWholeObject = p.rotationNode >= 0 || p.translationNode >= 0;
    top.Set(top.FindField(kLabelWholeObject), static_cast<uint8_t>(hasWholeObject ? 1 : 0));
    top.Set(top.FindField(kLabelLength), p.animationLength);
    top.Set(top.FindField(kLabelCombatRange), p.combatRange);
    const uint32_t count = (p.translationNode >= 0 ? 1u : 0u) + (p.rotationNode >= 0 ? 1u : 0u);
    const uint32_t listOffset = writer.CreateStructList(nodeIndex, count);
    top.SetReference(top.FindField(kLabelNodes), listOffset);
    if (count) {
        GFFWriter::StructListHandle list = writer.GetStructList(listOffset);
        uint32_t element = 0;
        if (p.translationNode >= 0) FillNode(writer, list[element++], p.nodes[static_cast<uint32_t>(p.translationNode)]);
        if (p.rotationNode >= 0) FillNode(writer, list[element++], p.nodes[static_cast<uint32_t>(p.rotationNode)]);
    }

    return WriteFile(path, writer.GenerateOutput(platform), group, "Failed to write out gad GFF file [%ls]");
}

} // namespace

// ---- Process ----

VxDynArray<VxString> ProcessorAni::OutputPaths(const VxString& inputPath, const VxString& outputFolder) const
{
    // NAME.ani.xml gives NAME.ani and NAME.gad (the ending found in exactly this case).
    const VxString fileName = FileNameOf(inputPath);
    const uint32_t ending = fileName.Find(u".ani.xml");
    const VxString baseName = ending == VxString::npos ? fileName : fileName.Left(ending);
    return {outputFolder + baseName + u".ani", outputFolder + baseName + u".gad"};
}

bool ProcessorAni::Process(const VxString& inputPath, const VxString& outputFolder)
{
    const VxDynArray<VxString> outputs = OutputPaths(inputPath, outputFolder);
    const VxString& aniPath = outputs[0];
    const VxString& gadPath = outputs[1];

    FileAccess input(inputPath, FileAccess::kGenericRead, FileAccess::kOpenExisting);
    if (!input.IsValid()) {
        ConsoleErr("Failed to open file [%ls]", inputPath);
        return false;
    }
    const uint32_t size = input.GetSize();
    // The file is read straight into the tokenizer's buffer: no second copy of a large input.
    Parser parser(XMLParser2::SimpleXMLBuilder::InPlace{}, size == 0xFFFFFFFFu ? 0u : size);
    parser.SetFileName(inputPath);
    if (size != 0) {
        void* room = size == 0xFFFFFFFFu ? nullptr : parser.GetInputBuffer();
        if (!room || input.Read(room, 1, size) != size) {
            ConsoleErr("Failed to read file [%ls]", inputPath);
            return false;
        }
    }
    input.Close();

    ConsoleOut("Status: Processing [%ls]", inputPath);
    if (!parser.Parse()) {
        ConsoleErr("Failed to parse XML animation file [%ls]", inputPath);
        return false;
    }
    const VxString expectedName = FileNameOf(aniPath); // NAME.ani
    if (!parser.name.EqualsNoCaseAscii(expectedName)) {
        ConsoleErr("Failed: The name of the animation [%ls] is not the same as the file name [%ls]", parser.name,
                   expectedName);
        return false;
    }

    // The .ani and .gad files land together: both are put in place once both are complete,
    // and when either fails neither changes.
    OutputGroup group;
    ConsoleOut("Status: Writing [%ls]", aniPath);
    const bool aniWritten = WriteAni(parser, m_platform, aniPath, group);
    if (!aniWritten) ConsoleErr("Failed to output animation GFF [%ls]", aniPath);
    ConsoleOut("Status: Writing [%ls]", gadPath);
    const bool gadWritten = WriteGad(parser, m_platform, gadPath, group);
    if (!gadWritten) ConsoleErr("Failed to output Gad GFF [%ls]", gadPath);
    if (!aniWritten || !gadWritten) return false;
    if (!group.Commit()) {
        ConsoleErr("Failed to put [%ls] and [%ls] in place", aniPath, gadPath);
        return false;
    }
    return true;
}

} // namespace Kordane
