#include "processors/animation/ProcessorEvt.h"

#include "base/FileAccess.h"
#include "gff/GFFSchema.h"
#include "gff/GFFWriter.h"
#include "base/NumberText.h"
#include "processors/animation/ProcessorAniText.h"
#include "base/VxLog.h"

#include <expat.h>

#include <cstring>
#include <new>
#include <string>
#include <string_view>

// The lines the log names for these reports: fixed numbers users have always seen.
constexpr int kLineNotBuilt = 100;
constexpr int kLineWriteOutAnimationGFF = 416;
constexpr int kLineOutputNotOpened = 423;

// The lines the log names for this file's reports: fixed numbers, so that an edit elsewhere in the
// file never changes what the log says.
constexpr int kLineInputNotOpened = 64;
constexpr int kLineInputNotRead = 73;
constexpr int kLineTextNotAllocated = 163;
constexpr int kLineCountDoesNotFit = 202;
constexpr int kLineDataStopsTokenNumbers = 249;

namespace {

constexpr const char16_t* kSource = u"ProcessorEvt";

// The "EVT " file: a top-level "evtl" with a list of "evt ". "evt " has a layout of its own: 20
// bytes with a FLOAT64 at 0, so every other element of the list starts at an offset that is not
// a multiple of 8 (readers do not rely on it).
enum Label : uint32_t {
    kLabelTime = 4016,   // "evt ": FLOAT64
    kLabelId = 4017,     // "evt ": UINT32
    kLabelTarget = 4018, // "evt ": UINT32
    kLabelString = 4019, // "evt ": String
    kLabelEvents = 4020, // "evtl": list of "evt "
};
constexpr uint32_t kStructEvent = GFF::FourCC("evt ");
constexpr GFF::FieldSpec kEventFields[] = {
    GFF::Field(kLabelTime, GFF::FieldType::FLOAT64, 0),
    GFF::Field(kLabelId, GFF::FieldType::UINT32, 8),
    GFF::Field(kLabelTarget, GFF::FieldType::UINT32, 12),
    GFF::Field(kLabelString, GFF::FieldType::String, 16),
};
constexpr GFF::FieldSpec kEventListFields[] = {GFF::StructListField(kLabelEvents, kStructEvent)};
static_assert(GFF::HasUniqueLabels(kEventFields));
constexpr GFF::TypeSpec kSchema[] = {{kStructEvent, kEventFields, 20}, {GFF::FourCC("evtl"), kEventListFields}};

// Decimal integer text: optional white space and sign, then digits; reading stops at the
// first other character. `outOverflow` tells whether the digits passed 2^32 - 1.
const char16_t* ReadDecimal(const char16_t* p, const char16_t* end, bool* outNegative, uint64_t* outValue,
                            bool* outOverflow)
{
    const char16_t* start = p;
    *outNegative = false;
    *outValue = 0;
    *outOverflow = false;
    while (p < end && IsNumberSpace(*p)) ++p;
    if (p < end && (*p == u'+' || *p == u'-')) *outNegative = *p++ == u'-';
    const char16_t* digits = p;
    uint64_t v = 0;
    while (p < end && *p >= u'0' && *p <= u'9') {
        if (v <= 0xFFFFFFFFull) v = v * 10 + static_cast<unsigned>(*p - u'0');
        ++p;
    }
    if (p == digits) return start;
    *outOverflow = v > 0xFFFFFFFFull;
    *outValue = v;
    return p;
}

// As _wtoi reads a decimal integer (clamped to the 32-bit range).
int32_t DecimalInt(std::u16string_view text)
{
    bool negative, overflow;
    uint64_t v;
    ReadDecimal(text.data(), text.data() + text.size(), &negative, &v, &overflow);
    if (negative) return (overflow || v > 0x80000000ull) ? INT32_MIN : static_cast<int32_t>(-static_cast<int64_t>(v));
    return (overflow || v > 0x7FFFFFFFull) ? INT32_MAX : static_cast<int32_t>(v);
}

// As "%u" reads an unsigned decimal integer (a sign negates modulo 2^32; overflow gives the
// largest value). *outEnd == p when nothing was readable.
uint32_t DecimalUInt(const char16_t* p, const char16_t* end, const char16_t** outEnd)
{
    bool negative, overflow;
    uint64_t v;
    *outEnd = ReadDecimal(p, end, &negative, &v, &overflow);
    if (overflow) return UINT32_MAX;
    return negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

const char16_t* SkipSpace(const char16_t* p, const char16_t* end)
{
    while (p < end && IsNumberSpace(*p)) ++p;
    return p;
}

bool StartsNumber(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
}

// Line of the document being parsed, for messages.
uint32_t CurrentLine(XML_Parser handle)
{
    return handle ? static_cast<uint32_t>(XML_GetCurrentLineNumber(handle)) : 0u;
}

} // namespace

// ---- AnimEventBuilder ----

ProcessorEvt::AnimEventBuilder::AnimEventBuilder(XMLParser2::IXMLParser* parser) : XMLBuilderBase(parser) {}

ProcessorEvt::AnimEventBuilder::~AnimEventBuilder() = default;

void ProcessorEvt::AnimEventBuilder::Reject(int line, const char* message, const char16_t* name)
{
    // The first structure error decides; what follows it is not looked at.
    if (!m_valid) return;
    m_valid = false;
    Log(kSource, line, LOG_ERROR, "%hs [%ls] at line %u", message, name, CurrentLine(m_handle));
}

void ProcessorEvt::AnimEventBuilder::StartElement(const char16_t* name, const char16_t** attributes)
{
    if (!m_valid) return;
    const std::u16string_view n(name);
    if (n == u"Events") {
        if (m_state != 0) return Reject(147, "Element out of place", name);
        m_state = 1;
        for (const char16_t** a = attributes; a && a[0] && a[1]; a += 2)
            if (std::u16string_view(a[0]) == u"Count") m_count = DecimalInt(a[1]);
    } else if (n == u"Event") {
        if (m_state != 1) return Reject(152, "Element out of place", name);
        m_state = 2;
        EventRecord& e = m_events.Add(EventRecord());
        for (const char16_t** a = attributes; a && a[0] && a[1]; a += 2) {
            const std::u16string_view key(a[0]);
            const std::u16string_view value(a[1]);
            if (key == u"Time") e.Time = ParseDouble(value.data(), value.data() + value.size());
            else if (key == u"ID") e.ID = static_cast<uint32_t>(DecimalInt(value));
            else if (key == u"Target") e.Target = static_cast<uint32_t>(DecimalInt(value));
            else if (key == u"String") e.String.Append(value);
        }
        if (e.ID == 13) m_events.RemoveLast();
    } else if (n == u"Data") {
        if (m_state != 1) return Reject(157, "Element out of place", name);
        m_state = 3;
        m_dataText.Clear();
    } else {
        Reject(162, "Unrecognized tag", name);
    }
}

void ProcessorEvt::AnimEventBuilder::EndElement(const char16_t* name)
{
    if (!m_valid) return;
    const std::u16string_view n(name);
    if (n == u"Events") {
        if (m_state != 1) return Reject(239, "Element out of place", name);
        m_state = 0;
    } else if (n == u"Event") {
        if (m_state != 2) return Reject(244, "Element out of place", name);
        m_state = 1;
    } else if (n == u"Data") {
        if (m_state != 3) return Reject(249, "Element out of place", name);
        ReadDataText();
        m_dataText.Release();
        m_state = 1;
    } else {
        Reject(259, "Unrecognized tag", name);
    }
}

void ProcessorEvt::AnimEventBuilder::CharacterData(const char16_t* text, int length)
{
    if (!m_valid || m_state != 3 || length <= 0) return;
    // Room for the text, its terminator and one more character; never fewer than 4096.
    constexpr GrowableText::Growth kGrowth{2, 4096};
    if (m_dataText.Append(text, static_cast<uint32_t>(length), kGrowth) != GrowableText::AppendResult::Appended) {
        m_valid = false;
        Log(kSource, kLineTextNotAllocated, LOG_ERROR, "Couldn't allocate the text of [Data] (%u characters)",
            static_cast<uint32_t>(uint64_t{m_dataText.Length()} + static_cast<uint32_t>(length)));
    }
}

// The text holds groups of three numbers (Time, ID, Target) for records 0 .. Count-1; a
// further run of groups fills the records from record 0 again.
void ProcessorEvt::AnimEventBuilder::ReadDataText()
{
    const char16_t* p = m_dataText.Data();
    const char16_t* const end = p + m_dataText.Length();
    bool first = true;
    bool warned = false;
    while (p < end) {
        while (p < end && !StartsNumber(*p)) ++p;
        if (p == end) return;
        if (first) {
            first = false;
            // The records are made before they are read: never more than the text can fill,
            // so that a small file cannot ask for billions of them (and a Count of 0 would
            // never get past the first number).
            uint64_t tokens = 0; // white-space separated words that start like a number
            for (const char16_t* q = p; q < end;) {
                while (q < end && IsNumberSpace(*q)) ++q;
                if (q == end) break;
                if (StartsNumber(*q) || *q == u'+') ++tokens;
                while (q < end && !IsNumberSpace(*q)) ++q;
            }
            if (m_count <= 0 || static_cast<uint64_t>(m_count) > tokens / 3) {
                m_valid = false;
                Log(kSource, kLineCountDoesNotFit, LOG_ERROR, "Count %d of [Events] does not fit the %llu numbers of [Data] at line %u",
                    m_count, static_cast<unsigned long long>(tokens), CurrentLine(m_handle));
                return;
            }
            while (m_events.Size() > static_cast<uint32_t>(m_count)) m_events.RemoveLast();
            if (m_events.Size() < static_cast<uint32_t>(m_count)) m_events.AddDefault(static_cast<uint32_t>(m_count) - m_events.Size());
        }
        const char16_t* passStart = p;
        bool stopped = false;
        for (int32_t i = 0; i < m_count && p < end; ++i) {
            EventRecord& e = m_events[static_cast<uint32_t>(i)];
            const char16_t* at = SkipSpace(p, end);
            const char16_t* next = at;
            const double time = AnimationText::ReadNumber(at, end, &next);
            if ((stopped = next == at)) break;
            e.Time = time;
            p = next;
            const uint32_t id = DecimalUInt(p, end, &next);
            if ((stopped = next == p)) break;
            e.ID = id;
            p = next;
            const uint32_t target = DecimalUInt(p, end, &next);
            if ((stopped = next == p)) break;
            e.Target = target;
            p = next;
        }
        if (stopped && !warned) warned = WarnStoppedAt(p, end); // the first such word only
        // A pass that read nothing (a lone "-" or ".") must still move on.
        if (p == passStart) ++p;
    }
}

// A pass over the numbers of [Data] that met something other than a number before its records
// were full: the numbers after it fill the records from the first again, as the design reads
// them; the warning names the word (white space around it, at most 32 characters shown).
bool ProcessorEvt::AnimEventBuilder::WarnStoppedAt(const char16_t* p, const char16_t* end)
{
    // Back to the start of the word the last number ended inside ("1.5" read as 1 then ".5").
    const char16_t* begin = p;
    if (p < end && !IsNumberSpace(*p))
        while (begin > m_dataText.Data() && !IsNumberSpace(begin[-1]) && p - begin < 32) --begin;
    begin = SkipSpace(begin, end);
    if (begin == end) return false; // only white space was left: nothing stopped the reading
    const char16_t* wordEnd = begin;
    while (wordEnd < end && !IsNumberSpace(*wordEnd) && wordEnd - begin < 32) ++wordEnd;
    std::u16string word(begin, wordEnd);
    if (wordEnd < end && !IsNumberSpace(*wordEnd)) word += u"...";
    Warn(kSource, kLineDataStopsTokenNumbers, "[Data] stops at the token \"%ls\": the numbers after it fill the events from the first again",
         word);
    return true;
}

// ---- Output ----

bool ProcessorEvt::BuildOutput(const VxDynArray<EventRecord>& events, uint32_t platform, VxDynArray<uint8_t>& outBytes)
{
    GFFWriter writer(GFF::FourCC("EVT "), GFF::FourCC("V1.0"));

    GFF::DefinedTypes types;
    GFF::DefineSchema(writer, kSchema, types);
    const GFFWriter::StructListHandle list =
        writer.CreateTopLevelStructList(kLabelEvents, types.TypeIndex(kStructEvent), events.Size());
    for (uint32_t i = 0; i < events.Size(); ++i) {
        const EventRecord& e = events[i];
        GFFWriter::StructHandle s = list[i];
        s.Set(s.FindField(kLabelTime), e.Time);
        s.Set(s.FindField(kLabelId), e.ID);
        s.Set(s.FindField(kLabelTarget), e.Target);
        s.SetReference(s.FindField(kLabelString), writer.CreateString(e.String));
    }
    return writer.GenerateOutput(platform, outBytes);
}

// ---- Process ----

VxDynArray<VxString> ProcessorEvt::OutputPaths(const VxString& inputPath, const VxString& outputFolder) const
{
    return {outputFolder + FileNameOf(inputPath)}; // the input's own name
}

bool ProcessorEvt::Process(const VxString& inputPath, const VxString& outputFolder)
{
    const VxString outputPath = OutputPaths(inputPath, outputFolder)[0];

    VxDynArray<EventRecord> events;
    {
        std::unique_ptr<uint8_t[]> buffer;
        uint32_t size = 0;
        if (!FileAccess::ReadWholeFile(inputPath, kSource, kLineInputNotOpened, kLineInputNotRead, buffer, size)) return false;
        XMLParser2::IXMLParser* parser = XMLParser2::CreateXMLParser(buffer.get(), size);
        bool parsed = false;
        if (parser) {
            AnimEventBuilder builder(parser);
            parsed = parser->Parse() && builder.IsValid();
            if (parsed) events = builder.GetEvents();
        }
        delete parser;
        if (!parsed) {
            Log(kSource, kLineNotBuilt, LOG_ERROR, "Failed to parse and build events %s", inputPath);
            return false;
        }
    }

    VxDynArray<uint8_t> bytes;
    if (!BuildOutput(events, m_platform, bytes)) {
        Log(kSource, kLineWriteOutAnimationGFF, LOG_WARNING, "Failed to write out animation GFF file [%ls]", outputPath);
        return false;
    }
    FileAccess output(outputPath, FileAccess::kGenericWrite, FileAccess::kCreateAlways);
    if (!output.IsValid()) {
        Log(kSource, kLineOutputNotOpened, LOG_WARNING, "Failed to open file [%ls]", outputPath);
        return false;
    }
    if (output.Write(bytes.Data(), 1, bytes.Size()) != bytes.Size()) {
        output.Close();
        Log(kSource, kLineWriteOutAnimationGFF, LOG_WARNING, "Failed to write out animation GFF file [%ls]", outputPath);
        return false;
    }
    output.Close();
    return true;
}
