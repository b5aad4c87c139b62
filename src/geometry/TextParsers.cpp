#include "geometry/TextParsers.h"

#include "base/VxLog.h"

#include "base/NumberText.h"
#include "platform/Platform.h"

#include <charconv>
#include <cstring>
#include <locale>
#include <sstream>
#include <type_traits>

namespace {

// The lines the log names for this file's reports: fixed numbers, so that an edit elsewhere in the
// file never changes what the log says.
constexpr int kLineInputEnded = 29;
constexpr int kLineStopsAtToken = 79;
constexpr int kLineListStop = 341;

// The character of a unit of either width (an 8-bit unit is one character, U+0000..U+00FF).
template <typename Char>
char16_t Unit(Char c)
{
    return static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(c));
}

// The text as the wide streams read it.
std::wstring WideText(std::u16string_view text) { return Platform::Utf16ToWide(text); }
std::wstring WideText(std::string_view text)
{
    std::wstring wide(text.size(), L'\0');
    for (size_t i = 0; i < text.size(); ++i) wide[i] = static_cast<wchar_t>(Unit(text[i]));
    return wide;
}

// A stream over the text, reading in the classic locale.
class TextStream {
public:
    explicit TextStream(std::u16string_view text) : m_stream(WideText(text), std::ios::in)
    {
        m_stream.imbue(std::locale::classic());
    }
    explicit TextStream(std::string_view text) : m_stream(WideText(text), std::ios::in)
    {
        m_stream.imbue(std::locale::classic());
    }
    std::wistream& Get() { return m_stream; }

private:
    std::wistringstream m_stream;
};

void WarnInputEnded(const char* parserName)
{
    Warn(u"ProcessorCommon", kLineInputEnded, "Input ended before finishing %hs()", parserName);
}

// Reads `count` floats into consecutive components; false (after the warning) when the input
// ended first.
bool IsWideSpace(std::wistream::int_type c)
{
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

// After an extraction that failed, the word it failed on: from where the extraction stopped, back
// to the white space before that word (so that "1e39", read whole before it failed, and the
// "x10" left of "0x10" show whole), then up to the next white space; the stream is failed again
// as it was. False when only white space was left (the input ended, no token stopped it) or when
// the stream cannot tell its place.
bool FailedToken(std::wistream& in, std::u16string& outToken)
{
    const std::ios::iostate failed = in.rdstate();
    outToken.clear();
    bool found = false;
    in.clear();
    std::wistream::off_type start = in.tellg();
    if (start >= 0) {
        for (size_t back = 0; start > 0 && back < kListTokenShown; ++back) {
            in.seekg(start - 1);
            if (!in || IsWideSpace(in.peek())) break;
            --start;
        }
        in.clear();
        in.seekg(start);
        while (in && IsWideSpace(in.peek())) in.get();
        size_t shown = 0;
        for (std::wistream::int_type c = in.peek(); in && c != std::char_traits<wchar_t>::eof() && !IsWideSpace(c);
             c = in.peek()) {
            in.get();
            found = true;
            if (shown == kListTokenShown) {
                outToken += u"...";
                break;
            }
            outToken.push_back(c > 0xFFFF ? u'?' : static_cast<char16_t>(c));
            ++shown;
        }
    }
    in.clear(failed);
    return found;
}

void WarnComponentToken(const char* parserName, const std::u16string& token)
{
    Warn(u"ProcessorCommon", kLineStopsAtToken, "%hs() stops at the token \"%ls\"", parserName, token);
}

bool ReadComponents(std::wistream& in, float* components, int count, const char* parserName)
{
    for (int i = 0; i < count; ++i) {
        if (IsEndOfInput(in)) {
            WarnInputEnded(parserName);
            return false;
        }
        in >> components[i];
        std::u16string token;
        if (in.fail() && FailedToken(in, token)) WarnComponentToken(parserName, token);
    }
    return true;
}

template <typename T>
ListStop ReadList(std::wistream& in, VxDynArray<T>& ioList)
{
    ListStop stop;
    while (!IsEndOfInput(in)) {
        T value{};
        in >> value;
        if (in.fail()) { // a token that is not a value ends the list
            stop.stopped = FailedToken(in, stop.token);
            break;
        }
        ioList.Add(value);
    }
    return stop;
}

// [-]digits[.digits] of at most 24 characters: a token whose value the stream's extraction and
// from_chars give alike (no exponent, no overflow, no underflow).
bool IsPlainFloat(const char* begin, const char* end)
{
    const size_t length = static_cast<size_t>(end - begin);
    if (length == 0 || length > 24) return false;
    const char* p = begin;
    if (*p == '-') ++p;
    const char* digits = p;
    while (p < end && *p >= '0' && *p <= '9') ++p;
    if (p == digits) return false;
    if (p < end && *p == '.') {
        const char* fraction = ++p;
        while (p < end && *p >= '0' && *p <= '9') ++p;
        if (p == fraction) return false;
    }
    return p == end;
}

// The token at `p` (up to ASCII white space or the end) as ASCII; false when it holds anything
// else or is longer than `room`.
template <typename Char>
bool AsciiToken(const Char*& p, const Char* end, char* token, size_t room, size_t& outLength)
{
    outLength = 0;
    while (p < end && !IsNumberSpace(Unit(*p))) {
        if (Unit(*p) > 0x7F || outLength == room) return false;
        token[outLength++] = static_cast<char>(*p++);
    }
    return true;
}

// A plain float token ([-]digits[.digits]) whose digits make an integer m <= 2^24 with at most
// 10 of them after the point: m and 10^k are then exact floats, and one IEEE division (round to
// nearest) gives the correctly rounded m / 10^k, which is what from_chars gives (the fast path
// of Clinger's exact reading). Up to m <= 2^53 and 22 decimals the division is made in double
// and rounded to float, unless the double falls exactly halfway between two floats (see below).
// The sign is applied afterwards (rounding to nearest is symmetric; "-0" gives -0). False for
// any other token: from_chars reads those.
bool ReadShortFloat(const char* begin, const char* end, float& out)
{
    static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    const char* p = begin;
    const bool negative = *p == '-';
    if (negative) ++p;
    uint64_t m = 0;
    int digits = 0;
    int fraction = -1; // digits after the point, once the point is met
    for (; p < end; ++p) {
        if (*p == '.') {
            fraction = 0;
            continue;
        }
        if (++digits > 19) return false; // m must not overflow
        m = m * 10u + static_cast<uint64_t>(*p - '0');
        if (fraction >= 0) ++fraction;
    }
    const int k = fraction < 0 ? 0 : fraction;
    float value;
    if (m <= (uint64_t{1} << 24) && k <= 10) {
        value = static_cast<float>(m) / kPowers[k];
    } else {
        // m <= 2^53 and 10^k (k <= 22) are exact doubles: d = m / 10^k is the correctly rounded
        // double of the exact value x. Every point halfway between two adjacent floats is a
        // double, so none lies strictly between x and d (it would be a double nearer to x);
        // unless d is such a point itself, rounding d to a float rounds x to the same float.
        // x lies between 1e-22 and 2^53, far inside the normal float range.
        static constexpr double kDoublePowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        if (m > (uint64_t{1} << 53) || k > 22) return false;
        const double d = static_cast<double>(m) / kDoublePowers[k];
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        // The 29 bits a float does not keep, exactly one half: a halfway point.
        if ((bits & ((uint64_t{1} << 29) - 1)) == (uint64_t{1} << 28)) return false;
        value = static_cast<float>(d);
    }
    out = negative ? -value : value;
    return true;
}

// A plain token (short runs of decimal digits, with a sign and a fraction for floats) converted
// to the value the stream's extraction gives it; false for a token of any other form.
template <typename T>
bool ReadPlainToken(const char* begin, const char* end, T& out)
{
    const size_t length = static_cast<size_t>(end - begin);
    if constexpr (std::is_same_v<T, float>) {
        if (!IsPlainFloat(begin, end)) return false;
        if (ReadShortFloat(begin, end, out)) return true;
        const std::from_chars_result r = std::from_chars(begin, end, out);
        return r.ec == std::errc() && r.ptr == end;
    } else {
        // Decimal digits only, few enough for the type (at most 9999 or 999999999, so the
        // value always fits): accumulated here, exactly what from_chars gives for them.
        if (length == 0 || length > (sizeof(T) == 2 ? 4u : 9u)) return false;
        static_assert(std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t>);
        uint32_t value = 0;
        for (const char* p = begin; p < end; ++p) {
            if (*p < '0' || *p > '9') return false;
            value = value * 10u + static_cast<uint32_t>(*p - '0');
        }
        out = static_cast<T>(value);
        return true;
    }
}

// The components read from a text as the stream reads them (the end tested before each value,
// a value at the very end of the text setting the end), when every token met is a plain
// number. False, with the components untouched, when a token of another form is met: the
// caller reads the text with the stream then. outEnded: the input ended before all were read;
// outRead: the components read or tried before that (count when it did not end).
template <typename Char>
bool ReadComponentsFromText(std::basic_string_view<Char> text, float* components, int count, bool& outEnded,
                            int& outRead)
{
    float values[8];
    if (count > 8) return false;
    const Char* p = text.data();
    const Char* const end = p + text.size();
    bool atEnd = false; // the stream's end-of-file state
    outEnded = false;
    int i = 0;
    for (; i < count; ++i) {
        values[i] = components[i];
        if (atEnd || p == end) {
            outEnded = true;
            break;
        }
        while (p < end && IsNumberSpace(Unit(*p))) ++p;
        if (p == end) {
            atEnd = true; // the extraction fails at the end: the value stays
            continue;
        }
        char token[32];
        size_t length = 0;
        if (!AsciiToken(p, end, token, sizeof(token), length) || !ReadPlainToken(token, token + length, values[i]))
            return false;
        if (p == end) atEnd = true;
    }
    for (int k = 0; k < i; ++k) components[k] = values[k];
    outRead = i;
    return true;
}

// Parse<T> of a text: the plain form read here, any other through the stream.
template <typename Char, int N>
void ParseComponents(std::basic_string_view<Char> text, float (&components)[N], const char* parserName)
{
    bool ended = false;
    int read = 0;
    if (ReadComponentsFromText(text, components, N, ended, read)) {
        if (ended) WarnInputEnded(parserName);
        return;
    }
    TextStream s(text);
    ReadComponents(s.Get(), components, N, parserName);
}

} // namespace

bool IsEndOfInput(std::wistream& in)
{
    if (in.eof()) return true;
    return in.peek() == std::char_traits<wchar_t>::eof();
}

template <>
void Parse<Vector3f>(std::wistream& in, Vector3f& ioValue)
{
    ioValue.w = 0.0f;
    float xyz[3] = {ioValue.x, ioValue.y, ioValue.z};
    ReadComponents(in, xyz, 3, "Parse<Vector3f>");
    ioValue.x = xyz[0];
    ioValue.y = xyz[1];
    ioValue.z = xyz[2];
}

template <>
void Parse<Vector4f>(std::wistream& in, Vector4f& ioValue)
{
    float v[4] = {ioValue.x, ioValue.y, ioValue.z, ioValue.w};
    ReadComponents(in, v, 4, "Parse<Vector4f>");
    ioValue = Vector4f{v[0], v[1], v[2], v[3]};
}

template <>
void Parse<Quaternionf>(std::wistream& in, Quaternionf& ioValue)
{
    float v[4] = {ioValue.x, ioValue.y, ioValue.z, ioValue.w};
    ReadComponents(in, v, 4, "Parse<Quaternionf>");
    ioValue = Quaternionf{v[0], v[1], v[2], v[3]};
}

namespace {

// The readers of a text of either width: one body each, the public entry points below.
template <typename Char>
void ParseVector3fText(std::basic_string_view<Char> text, Vector3f& ioValue)
{
    ioValue.w = 0.0f;
    float xyz[3] = {ioValue.x, ioValue.y, ioValue.z};
    ParseComponents(text, xyz, "Parse<Vector3f>");
    ioValue.x = xyz[0];
    ioValue.y = xyz[1];
    ioValue.z = xyz[2];
}

template <typename Char>
void ParseVector4fText(std::basic_string_view<Char> text, Vector4f& ioValue)
{
    float v[4] = {ioValue.x, ioValue.y, ioValue.z, ioValue.w};
    ParseComponents(text, v, "Parse<Vector4f>");
    ioValue = Vector4f{v[0], v[1], v[2], v[3]};
}

template <typename Char>
void ParseQuaternionfText(std::basic_string_view<Char> text, Quaternionf& ioValue)
{
    float v[4] = {ioValue.x, ioValue.y, ioValue.z, ioValue.w};
    ParseComponents(text, v, "Parse<Quaternionf>");
    ioValue = Quaternionf{v[0], v[1], v[2], v[3]};
}

template <typename Char>
void ParseVector4fPairText(std::basic_string_view<Char> text, Vector4f& ioFirst, Vector4f& ioSecond)
{
    float v[8] = {ioFirst.x, ioFirst.y, ioFirst.z, ioFirst.w, ioSecond.x, ioSecond.y, ioSecond.z, ioSecond.w};
    bool ended = false;
    int read = 0;
    if (ReadComponentsFromText(text, v, 8, ended, read)) {
        // The stream's reading warns once for each vector that the end of the input cuts short
        // or leaves unread.
        if (ended) {
            WarnInputEnded("Parse<Vector4f>");
            if (read < 4) WarnInputEnded("Parse<Vector4f>");
        }
    } else {
        TextStream s(text);
        ReadComponents(s.Get(), v, 4, "Parse<Vector4f>");
        ReadComponents(s.Get(), v + 4, 4, "Parse<Vector4f>");
    }
    ioFirst = Vector4f{v[0], v[1], v[2], v[3]};
    ioSecond = Vector4f{v[4], v[5], v[6], v[7]};
}

} // namespace

template <>
void Parse<Vector3f>(std::u16string_view text, Vector3f& ioValue) { ParseVector3fText(text, ioValue); }
template <>
void Parse<Vector3f>(std::string_view text, Vector3f& ioValue) { ParseVector3fText(text, ioValue); }
template <>
void Parse<Vector4f>(std::u16string_view text, Vector4f& ioValue) { ParseVector4fText(text, ioValue); }
template <>
void Parse<Vector4f>(std::string_view text, Vector4f& ioValue) { ParseVector4fText(text, ioValue); }
template <>
void Parse<Quaternionf>(std::u16string_view text, Quaternionf& ioValue) { ParseQuaternionfText(text, ioValue); }
template <>
void Parse<Quaternionf>(std::string_view text, Quaternionf& ioValue) { ParseQuaternionfText(text, ioValue); }

void ParseVector4fPair(std::u16string_view text, Vector4f& ioFirst, Vector4f& ioSecond)
{
    ParseVector4fPairText(text, ioFirst, ioSecond);
}

void ParseVector4fPair(std::string_view text, Vector4f& ioFirst, Vector4f& ioSecond)
{
    ParseVector4fPairText(text, ioFirst, ioSecond);
}

void ParseUIntAndFloats(std::wistream& in, uint32_t& ioInteger, float (&ioFloats)[3])
{
    unsigned int integer = ioInteger;
    in >> integer >> ioFloats[0] >> ioFloats[1] >> ioFloats[2];
    ioInteger = integer;
}

void ParseUIntAndFloats(std::u16string_view text, uint32_t& ioInteger, float (&ioFloats)[3])
{
    TextStream s(text);
    ParseUIntAndFloats(s.Get(), ioInteger, ioFloats);
}

void ParseUIntAndFloats(std::string_view text, uint32_t& ioInteger, float (&ioFloats)[3])
{
    TextStream s(text);
    ParseUIntAndFloats(s.Get(), ioInteger, ioFloats);
}

void ParseFloats(std::wistream& in, float* ioValues, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) in >> ioValues[i];
}

void ParseFloats(std::u16string_view text, float* ioValues, uint32_t count)
{
    TextStream s(text);
    ParseFloats(s.Get(), ioValues, count);
}

void ParseFloats(std::string_view text, float* ioValues, uint32_t count)
{
    TextStream s(text);
    ParseFloats(s.Get(), ioValues, count);
}

ListStop ParseList(std::wistream& in, VxDynArray<uint16_t>& ioList) { return ReadList(in, ioList); }
ListStop ParseList(std::wistream& in, VxDynArray<uint32_t>& ioList) { return ReadList(in, ioList); }
ListStop ParseList(std::wistream& in, VxDynArray<float>& ioList) { return ReadList(in, ioList); }

void WarnListStop(const ListStop& stop, std::u16string_view element)
{
    if (!stop.stopped) return;
    Warn(u"ProcessorCommon", kLineListStop, "[%ls] stops at the token \"%ls\": the rest of its text is not read",
         std::u16string(element), stop.token);
}

namespace {

// Lists read from a text: plain tokens (short runs of decimal digits, with a sign and a
// fraction for floats) are converted here, where the stream's extraction gives exactly the same
// value; from the first token of any other form on, the rest of the text goes through the
// stream. Tokens end at ASCII white space, which is what the stream skips between them.
template <typename Char, typename T>
ListStop ReadListFromText(std::basic_string_view<Char> text, VxDynArray<T>& ioList)
{
    const Char* p = text.data();
    const Char* const end = p + text.size();
    char token[32];
    while (true) {
        while (p < end && IsNumberSpace(Unit(*p))) ++p;
        if (p == end) return {}; // the stream would fail here and append nothing
        const Char* start = p;
        size_t n = 0;
        T value{};
        if (!AsciiToken(p, end, token, sizeof(token), n) || !ReadPlainToken(token, token + n, value)) {
            TextStream s(std::basic_string_view<Char>(start, static_cast<size_t>(end - start)));
            return ReadList(s.Get(), ioList);
        }
        ioList.Add(value);
    }
}

} // namespace

ListStop ParseList(std::u16string_view text, VxDynArray<uint16_t>& ioList) { return ReadListFromText(text, ioList); }
ListStop ParseList(std::u16string_view text, VxDynArray<uint32_t>& ioList) { return ReadListFromText(text, ioList); }
ListStop ParseList(std::u16string_view text, VxDynArray<float>& ioList) { return ReadListFromText(text, ioList); }
ListStop ParseList(std::string_view text, VxDynArray<uint16_t>& ioList) { return ReadListFromText(text, ioList); }
ListStop ParseList(std::string_view text, VxDynArray<uint32_t>& ioList) { return ReadListFromText(text, ioList); }
ListStop ParseList(std::string_view text, VxDynArray<float>& ioList) { return ReadListFromText(text, ioList); }
