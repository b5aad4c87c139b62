/*
 * Implements the UTF-16 string class, whose text is held in the single `m_text` member.
 * Constructors decode narrow text through Platform or format integers through VxFormatAppend, and
 * FormatList formats into a local buffer that it grows until the result fits. Searches map
 * `std::u16string::npos` to the class's 32-bit `npos`. Substring and Right clamp to the string,
 * Append checks the new length against `kMaxLength` before growing, and the numeric conversions
 * pass the whole code-unit range to parse helpers.
 */
#include "base/VxString.h"

#include "base/NumberText.h"
#include "platform/Platform.h"
#include "base/VxLog.h"

#include <array>

// The lines the log names for this file's reports: fixed numbers, so that an edit elsewhere in the
// file never changes what the log says.
constexpr int kLineSwprintfFailed = 29;
constexpr int kLineSnwprintfFailed = 35;
constexpr int kLineVxStringFormatFormatString = 53;
constexpr int kLineStringTooLongSome = 66;

// A null pointer leaves `m_text` empty.
VxString::VxString(const char16_t* text)
{
    if (text) m_text = text;
}

// Copies exactly `length` code units, so `text` must hold at least that many; a null pointer gives
// the empty string whatever `length` is.
VxString::VxString(const char16_t* text, uint32_t length)
{
    if (text) m_text.assign(text, length);
}

VxString::VxString(const char* text)
{
    if (text) m_text = Platform::Utf8ToUtf16(text);
}

VxString::VxString(std::string_view text) : m_text(Platform::Utf8ToUtf16(text)) {}

VxString::VxString(int32_t value)
{
    // Formats with a one-element argument array. A failure is reported through Assert, and
    // construction still completes.
    if (!VxFormatAppend(m_text, "%ld", std::array<FmtArg, 1>{FmtArg(value)}.data(), 1))
        Assert(u"VxString", kLineSwprintfFailed, "swprintf failed");
}

VxString::VxString(uint32_t value)
{
    if (!VxFormatAppend(m_text, "%lu", std::array<FmtArg, 1>{FmtArg(value)}.data(), 1))
        Assert(u"VxString", kLineSnwprintfFailed, "_snwprintf failed");
}

std::string VxString::ToUtf8() const
{
    return Platform::Utf16ToUtf8(m_text);
}

void VxString::FormatList(std::string_view format, const FmtArg* args, size_t count)
{
    // Format into a buffer of 1024 characters; when the result does not fit, double the
    // buffer and format again.
    size_t capacity = 1024;
    std::u16string buffer;
    for (;;) {
        buffer.clear();
        size_t needed = 0;
        // The limit passed is `capacity - 1`, and `needed` receives the full length of the result.
        // Example: a 1500-unit result with capacity 1024 gives needed = 1500, the loop below
        // doubles capacity to 2048, and the second pass fits.
        if (!VxFormatAppend(buffer, format, args, count, capacity - 1, &needed)) {
            Warn(u"VxString", kLineVxStringFormatFormatString,
                 "VxString::Format - Format of string failed.  This is very bad and needs to be fixed right away.");
            // The buffer is local, so on failure `m_text` keeps its previous contents.
            return;
        }
        if (needed < capacity) break;
        while (capacity <= needed) capacity *= 2;
    }
    // CheckLength only reports an over-long result; the assignment still happens.
    CheckLength(buffer.size());
    m_text = std::move(buffer);
}

void VxString::CheckLength(uint64_t newLength) const
{
    if (newLength > kMaxLength) Assert(u"VxString", kLineStringTooLongSome, "String is too long, some behaviour is undefined");
}

bool VxString::EqualsNoCaseAscii(std::u16string_view a, std::u16string_view b)
{
    // Only 'A'..'Z' fold, so strings of different lengths are never equal, and non-ASCII letters
    // such as u'É' and u'é' stay different.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

bool VxString::EndsWithNoCaseAscii(std::u16string_view ending) const
{
    // This guard keeps `m_text.size() - ending.size()` from wrapping around.
    if (m_text.size() < ending.size()) return false;
    return EqualsNoCaseAscii(std::u16string_view(m_text).substr(m_text.size() - ending.size()), ending);
}

bool VxString::EndsWith(std::u16string_view ending) const
{
    return m_text.size() >= ending.size() &&
           std::u16string_view(m_text).substr(m_text.size() - ending.size()) == ending;
}

bool VxString::StartsWith(std::u16string_view start) const
{
    // `substr` clamps to the string, so a `start` longer than the text yields a shorter view that
    // cannot compare equal.
    return std::u16string_view(m_text).substr(0, start.size()) == start;
}

// A `start` past the end makes `find` return `std::u16string::npos`, which is mapped to `npos`.
uint32_t VxString::Find(char16_t c, uint32_t start) const
{
    const size_t p = m_text.find(c, start);
    return p == std::u16string::npos ? npos : static_cast<uint32_t>(p);
}

uint32_t VxString::Find(std::u16string_view text, uint32_t start) const
{
    const size_t p = m_text.find(text, start);
    return p == std::u16string::npos ? npos : static_cast<uint32_t>(p);
}

uint32_t VxString::FindLast(char16_t c) const
{
    const size_t p = m_text.rfind(c);
    return p == std::u16string::npos ? npos : static_cast<uint32_t>(p);
}

uint32_t VxString::FindLast(std::u16string_view text) const
{
    const size_t p = m_text.rfind(text);
    return p == std::u16string::npos ? npos : static_cast<uint32_t>(p);
}

uint32_t VxString::FindLastSeparator() const
{
    const size_t p = m_text.find_last_of(u"\\/");
    return p == std::u16string::npos ? npos : static_cast<uint32_t>(p);
}

VxString VxString::Substring(uint32_t start, uint32_t count) const
{
    // A `start` at or past the end gives the empty string instead of the exception `substr` would
    // throw. The count is clamped, so "abcdef".Substring(4, 10) is "ef".
    if (start >= m_text.size()) return VxString();
    return VxString(std::u16string_view(m_text).substr(start, count));
}

VxString VxString::Right(uint32_t count) const
{
    // A count of at least the length returns a copy of the whole string. Otherwise
    // "abcdef".Right(2) becomes Substring(4), which is "ef".
    if (count >= m_text.size()) return *this;
    return Substring(Length() - count);
}

VxString& VxString::Append(std::u16string_view text)
{
    // The sum is widened to 64 bits so that it cannot wrap before the check.
    CheckLength(static_cast<uint64_t>(m_text.size()) + text.size());
    m_text.append(text);
    return *this;
}

VxString& VxString::Append(char16_t c)
{
    CheckLength(static_cast<uint64_t>(m_text.size()) + 1);
    m_text.push_back(c);
    return *this;
}

VxString operator+(const VxString& a, const VxString& b)
{
    VxString r(a);
    r.Append(b.View());
    return r;
}

VxString operator+(const VxString& a, const char16_t* b)
{
    VxString r(a);
    r.Append(std::u16string_view(b ? b : u""));
    return r;
}

// A null `a` builds the empty string through the pointer constructor, so the result is just `b`.
VxString operator+(const char16_t* a, const VxString& b)
{
    VxString r(a);
    r.Append(b.View());
    return r;
}

VxString& VxString::Trim(std::u16string_view set)
{
    // If every character is in `set`, or the string is empty, this returns npos and the string is
    // cleared. Example: "  ab \n" gives first = 2 and last = 3, so substr(2, 2) keeps "ab".
    const size_t first = m_text.find_first_not_of(set);
    if (first == std::u16string::npos) {
        m_text.clear();
        return *this;
    }
    const size_t last = m_text.find_last_not_of(set);
    m_text = m_text.substr(first, last - first + 1);
    return *this;
}

int32_t VxString::ToInt() const
{
    // Passes the code-unit range [data, data + size) rather than relying on a terminator.
    return ParseInt32Base0(m_text.data(), m_text.data() + m_text.size());
}

uint32_t VxString::ToUInt() const
{
    return ParseUInt32Base0(m_text.data(), m_text.data() + m_text.size());
}

double VxString::ToDouble() const
{
    return ParseDouble(m_text.data(), m_text.data() + m_text.size());
}
