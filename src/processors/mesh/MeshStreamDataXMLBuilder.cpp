/*
 * Turns one "DATA" element into a StreamData: attributes or the setters fill its kind, type and
 * counts, the first text prepares a buffer of the declared size and picks how text becomes values,
 * and Finish checks and completes the result. With a scan thread, float and 16- or 32-bit index
 * text can be handed to it; m_handOver marks that the thread holds a scanner writing into this
 * builder's buffer, and Finish or the destructor takes it back before that buffer can go. Packed
 * types gather their text and convert it once, at Finish.
 */
#include "processors/mesh/MeshStreamDataXMLBuilder.h"

#include "geometry/StreamKeywords.h"

#include "base/Console.h"
#include "base/NumberText.h"
#include "base/VxLog.h"

#include <climits>
#include <cstring>

namespace GraphicsStructures {

using namespace Geometry;

namespace {

// The source name given in this file's log reports and to the index scanner.
const char16_t* const kSource = u"StreamDataXMLBuilder";

// The lines its reports give (part of the log text users see, so fixed numbers).
constexpr int kLineEmptyStream = 187;
constexpr int kLineNoRoomForStream = 193;
constexpr int kLineStreamTooLarge = 202;
constexpr int kLineFloatCount = 214;
constexpr int kLineUnknownType = 233;

bool NameIs(std::u16string_view name, std::u16string_view expected)
{
    return VxString::EqualsNoCaseAscii(name, expected);
}

} // namespace

// Skips leading number spaces, takes one optional sign and reads digits up to the first non-digit,
// so "12px" gives 12 and text without digits gives 0. Accumulation stops once the magnitude passes
// 0xFFFFFFFF, keeping the uint64 from overflowing, and the result is clamped: "-3000000000" gives
// INT32_MIN and "99999999999" gives INT32_MAX.
int32_t ReadDecimalAttribute(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsNumberSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    uint64_t magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        if (magnitude <= 0xFFFFFFFFull) magnitude = magnitude * 10 + (text[i] - u'0');
    if (negative) return magnitude > 0x80000000ull ? INT32_MIN : static_cast<int32_t>(-static_cast<int64_t>(magnitude));
    return magnitude > 0x7FFFFFFFull ? INT32_MAX : static_cast<int32_t>(magnitude);
}

void StreamDataXMLBuilder::SetAttribute(std::u16string_view name, std::u16string_view value)
{
    StreamData& s = *m_stream;
    // Any semantic other than "Indices" makes a vertex stream, its semantic looked up by name.
    if (NameIs(name, u"Semantic")) {
        if (NameIs(value, u"Indices")) {
            s.kind = kKindIndex;
        } else {
            s.kind = kKindVertex;
            s.semantic = FindSemantic(value);
        }
    } else if (NameIs(name, u"Type")) {
        s.type = FindElementType(value);
    } else if (NameIs(name, u"ElementCount")) {
        s.elementCount = static_cast<uint32_t>(ReadDecimalAttribute(value));
    } else if (NameIs(name, u"Looping")) {
        s.isLooping = true;
    } else if (NameIs(name, u"Instance")) {
        s.isInstanced = true;
    } else if (NameIs(name, u"Frequency")) {
        // An empty "Frequency" or "PrimitiveType" keeps the value already set.
        if (!value.empty()) s.frequency = static_cast<uint32_t>(ReadDecimalAttribute(value));
    } else if (NameIs(name, u"IndexType")) {
        s.indexType = FindIndexType(value);
    } else if (NameIs(name, u"IndexCount")) {
        s.indexCount = static_cast<uint32_t>(ReadDecimalAttribute(value));
    } else if (NameIs(name, u"PrimitiveType")) {
        if (!value.empty()) s.primitiveType = FindPrimitiveType(value);
    }
}

void StreamDataXMLBuilder::SetAttributeList(const char16_t** attributes)
{
    if (!attributes) return;
    for (const char16_t** a = attributes; a[0] && a[1]; a += 2) SetAttribute(a[0], a[1]);
}

void StreamDataXMLBuilder::SetAttributes(const AttributeMap& attributes)
{
    attributes.ForEach([this](const VxString& name, const VxString& value) { SetAttribute(name.View(), value.View()); });
}

// For building a stream from code: these overwrite what any attributes set.
void StreamDataXMLBuilder::SetIndexData(int32_t indexType, uint32_t indexCount, int32_t primitiveType)
{
    StreamData& s = *m_stream;
    s.kind = kKindIndex;
    s.indexType = indexType;
    s.indexCount = indexCount;
    s.primitiveType = primitiveType;
}

void StreamDataXMLBuilder::SetVertexData(int32_t semantic, int32_t type, uint32_t elementCount, bool isInstanced,
                                         bool isLooping, uint32_t frequency)
{
    StreamData& s = *m_stream;
    s.kind = kKindVertex;
    s.semantic = semantic;
    s.type = type;
    s.elementCount = elementCount;
    s.isInstanced = isInstanced;
    s.isLooping = isLooping;
    s.frequency = frequency;
}

StreamDataXMLBuilder::~StreamDataXMLBuilder()
{
    // A stream that ends unfinished (a document cut short, an assertion): the thread lets go
    // of its scanner before the scanner and its bytes go.
    if (m_handOver) m_scanThread->Drop(HandedOver());
}

// The address of the scanner fed to the thread serves as its key for Drop and Finish; null when
// nothing is handed over.
const void* StreamDataXMLBuilder::HandedOver() const
{
    if (!m_handOver) return nullptr;
    return m_mode == Mode::Floats ? static_cast<const void*>(&m_floats) : static_cast<const void*>(&m_indices);
}

// Runs once, at the first text or else at Finish, since m_prepared is set first. The element size
// and count come from the kind; a stream that is neither index nor vertex gets Mode::None and its
// text is ignored.
void StreamDataXMLBuilder::Prepare()
{
    m_prepared = true;
    StreamData& s = *m_stream;
    uint64_t count = 0;
    if (s.kind == kKindIndex) {
        s.elementSize = IndexSize(s.indexType);
        count = s.indexCount;
        m_mode = Mode::Indices;
    } else if (s.kind == kKindVertex) {
        s.elementSize = ElementTypeSize(s.type);
        count = s.elementCount;
        m_mode = FloatComponents(s.type) ? Mode::Floats : IsPackedType(s.type) ? Mode::Packed : Mode::Unconvertible;
    } else {
        m_mode = Mode::None;
        return;
    }
    if (s.elementCount == 0 && s.indexCount == 0) { // reported as an empty stream by Finish
        m_mode = Mode::None;
        return;
    }
    // Checked before allocating, so a declared count larger than the allowed text could describe
    // fails without reserving its bytes.
    if (count * s.elementSize > DeclarableBytes(m_textLimit)) {
        m_refused = true;
        m_mode = Mode::None;
        return;
    }
    // Finish reports this failure with the declared size.
    if (!s.bytes.Allocate(count * s.elementSize)) {
        m_allocationFailed = true;
        m_mode = Mode::None;
        return;
    }
    // The float scanner is sized in floats: 100 elements of a three-float type give 300. Packed
    // and unconvertible streams get a buffer but no scanner.
    if (m_mode == Mode::Floats)
        m_floats.Begin(reinterpret_cast<float*>(s.bytes.Data()), count * FloatComponents(s.type));
    else if (m_mode == Mode::Indices)
        m_indices.Begin(s.indexType, s.bytes.Data(), count, kSource);
    // An index scanner of another type asserts for every number, at the tokenizer's position:
    // it stays on this thread.
    m_handOver = m_scanThread &&
                 (m_mode == Mode::Floats || (m_mode == Mode::Indices && (s.indexType == kIndex16 || s.indexType == kIndex32)));
}

void StreamDataXMLBuilder::CharacterData(const char16_t* text, uint32_t length) { AppendText(text, length); }

void StreamDataXMLBuilder::AppendText(const char16_t* text, size_t length) { Append(text, length); }
void StreamDataXMLBuilder::AppendText(const char* text, size_t length) { Append(text, length); }

// Takes narrow text straight to the thread only after Prepare and a hand-over; otherwise it
// returns false and leaves the text to the caller.
bool StreamDataXMLBuilder::AppendToScanThread(const char* text, size_t length)
{
    if (!m_prepared || !m_handOver) return false;
    unsigned char high = 0;
    for (size_t i = 0; i < length; ++i) high |= static_cast<unsigned char>(text[i]);
    // All bytes are OR'd together, so one test finds any byte outside ASCII; such text is refused
    // as a whole.
    if (high & 0x80) return false;
    m_textLength += length;
    if (m_mode == Mode::Floats) m_scanThread->Feed(m_floats, text, length);
    else m_scanThread->Feed(m_indices, text, length);
    return true;
}

template <typename Char>
void StreamDataXMLBuilder::Append(const Char* text, size_t length)
{
    if (!m_prepared) Prepare();
    // Every character counts, handed over or not; Finish measures the declared size against this
    // total.
    m_textLength += length;
    if (m_handOver) {
        if constexpr (sizeof(Char) == 2) {
            if (m_mode == Mode::Floats) m_scanThread->Feed(m_floats, text, length);
            else m_scanThread->Feed(m_indices, text, length);
            return;
        } else { // narrow text goes after what the thread has
            // The thread's Finish is called for this scanner first, and the narrow text is then
            // scanned on this thread.
            m_scanThread->Finish(HandedOver());
        }
    }
    switch (m_mode) {
    case Mode::Floats:
        m_floats.Feed(text, length);
        break;
    case Mode::Indices:
        m_indices.Feed(text, length);
        break;
    case Mode::Packed:
        if constexpr (sizeof(Char) == 1) {
            m_packedText.append(text, length);
        } else { // one byte per unit: a unit outside ASCII is no part of a number
            const size_t old = m_packedText.size();
            m_packedText.resize(old + length);
            char* out = m_packedText.data() + old;
            for (size_t i = 0; i < length; ++i) out[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '\x80';
        }
        break;
    default:
        break;
    }
}

// Order matters: the scanner comes back from the thread before any check reads the buffer or the
// count. Each failure (empty, allocation, refused) logs one error and returns false.
bool StreamDataXMLBuilder::Finish()
{
    if (m_handOver) { // the scanner is this thread's again once its text is scanned
        m_scanThread->Finish(HandedOver());
        m_handOver = false;
    }
    StreamData& s = *m_stream;
    // Tested before Prepare, so an empty stream never allocates.
    if (s.elementCount == 0 && s.indexCount == 0) {
        Log(kSource, kLineEmptyStream, LOG_ERROR, "Empty Stream in MeshChunk");
        return false;
    }
    if (!m_prepared) Prepare();
    const uint64_t declared = static_cast<uint64_t>(s.kind == kKindIndex ? s.indexCount : s.elementCount) * s.elementSize;
    if (m_allocationFailed) {
        Log(kSource, kLineNoRoomForStream, LOG_ERROR, "Couldn't allocate %llu bytes for a stream in MeshChunk",
            static_cast<unsigned long long>(declared));
        return false;
    }
    // A second check against the text actually seen; a refused stream's buffer is released at
    // once.
    if (!m_refused && declared > DeclarableBytes(m_textLength)) {
        m_refused = true;
        s.bytes.Release();
    }
    if (m_refused) {
        Log(kSource, kLineStreamTooLarge, LOG_ERROR,
            "Stream declares %llu bytes, more than its text of %llu characters can describe (at most %llu): refused",
            static_cast<unsigned long long>(declared), static_cast<unsigned long long>(m_textLength),
            static_cast<unsigned long long>(DeclarableBytes(m_textLength)));
        return false;
    }
    switch (m_mode) {
    case Mode::Floats: {
        m_floats.Finish();
        const uint32_t components = FloatComponents(s.type);
        const uint64_t count = m_floats.GetCount();
        // With three components and 301 floats scanned into 101 elements, capacity is 303, first
        // is 300 and last is 301, so the one float of the incomplete element is zeroed; with only
        // 100 elements, first equals capacity and nothing is written.
        if (count % components != 0) {
            Warn(kSource, kLineFloatCount, "Incorrect num of floats in input buffer!");
            // The incomplete last element is dropped.
            const uint64_t capacity = static_cast<uint64_t>(s.elementCount) * components;
            const uint64_t first = count - count % components;
            if (first < capacity) {
                const uint64_t last = count < capacity ? count : capacity;
                std::memset(s.bytes.Data() + first * 4, 0, static_cast<size_t>((last - first) * 4));
            }
        }
        break;
    }
    case Mode::Indices:
        m_indices.Finish();
        break;
    case Mode::Packed:
        ConvertPackedText(s.type, m_packedText.data(), m_packedText.size(), s.bytes.Data(), s.elementCount);
        // Swapping with an empty string frees the gathered text's storage.
        std::string().swap(m_packedText);
        break;
    case Mode::Unconvertible:
        // Only the assertion reports this; Finish goes on to return true.
        Assert(kSource, kLineUnknownType, "Unknown type");
        break;
    case Mode::None:
        break;
    }
    return true;
}

// A new StreamData is left behind, so m_stream is never null for later setters.
std::unique_ptr<StreamData> StreamDataXMLBuilder::TakeStream()
{
    std::unique_ptr<StreamData> taken = std::move(m_stream);
    m_stream = std::make_unique<StreamData>();
    return taken;
}

} // namespace GraphicsStructures
