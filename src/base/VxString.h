// The engine's wide string: UTF-16 code units with value semantics and an explicit length.
#pragma once

#include "base/VxFormat.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class VxString {
public:
    static constexpr uint32_t kMaxLength = 0x7FFFFFFEu;
    static constexpr uint32_t npos = 0xFFFFFFFFu;

    VxString() = default;
    // A null pointer gives the empty string.
    VxString(const char16_t* text);
    VxString(const char16_t* text, uint32_t length);
    VxString(std::u16string_view text) : m_text(text) {}
    VxString(std::u16string&& text) : m_text(std::move(text)) {}
    // 8-bit text: decoded as UTF-8, a byte that is not valid UTF-8 kept as U+DC00+byte (so
    // ASCII arrives one character per byte and any byte string survives the way back).
    explicit VxString(const char* text);
    explicit VxString(std::string_view text);
    // "%ld" / "%lu" of the value.
    explicit VxString(int32_t value);
    explicit VxString(uint32_t value);

    // printf-style wide formatting (see VxFormat.h); replaces the contents. On a malformed
    // format the warning of the Format operation is raised and the string is left as it was.
    template <typename... A>
    VxString& Format(std::string_view format, const A&... args)
    {
        const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
        FormatList(format, list, sizeof...(A));
        return *this;
    }
    template <typename... A>
    static VxString Formatted(std::string_view format, const A&... args)
    {
        VxString s;
        s.Format(format, args...);
        return s;
    }

    const char16_t* c_str() const { return m_text.c_str(); }
    const char16_t* Data() const { return m_text.data(); }
    uint32_t Length() const { return static_cast<uint32_t>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    char16_t operator[](uint32_t i) const { return m_text[i]; }
    std::u16string_view View() const { return m_text; }
    const std::u16string& Str() const { return m_text; }
    operator std::u16string_view() const { return m_text; }
    // UTF-8 bytes (lone surrogates from bad bytes turned back into those bytes).
    std::string ToUtf8() const;

    bool operator==(const VxString& other) const { return m_text == other.m_text; }
    bool operator!=(const VxString& other) const { return m_text != other.m_text; }
    bool operator<(const VxString& other) const { return m_text < other.m_text; }
    bool operator==(const char16_t* other) const { return m_text == std::u16string_view(other ? other : u""); }
    bool Equals(std::u16string_view other) const { return m_text == other; }
    // Equal lengths and equal characters after folding 'A'..'Z' to 'a'..'z' only.
    bool EqualsNoCaseAscii(std::u16string_view other) const { return EqualsNoCaseAscii(m_text, other); }
    static bool EqualsNoCaseAscii(std::u16string_view a, std::u16string_view b);
    bool EndsWithNoCaseAscii(std::u16string_view ending) const;
    bool EndsWith(std::u16string_view ending) const;
    bool StartsWith(std::u16string_view start) const;
    static char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

    // Positions are code-unit indices; npos when not found.
    uint32_t Find(char16_t c, uint32_t start = 0) const;
    uint32_t Find(std::u16string_view text, uint32_t start = 0) const;
    uint32_t FindLast(char16_t c) const;
    uint32_t FindLast(std::u16string_view text) const;
    // Index of the last '\' or '/', or npos.
    uint32_t FindLastSeparator() const;
    // Characters [start, start+count), clamped to the string.
    VxString Substring(uint32_t start, uint32_t count = npos) const;
    VxString Left(uint32_t count) const { return Substring(0, count); }
    VxString Right(uint32_t count) const;

    VxString& Append(std::u16string_view text);
    VxString& Append(char16_t c);
    VxString& operator+=(const VxString& other) { return Append(other.View()); }
    VxString& operator+=(std::u16string_view other) { return Append(other); }
    VxString& operator+=(const char16_t* other) { return Append(std::u16string_view(other ? other : u"")); }
    VxString& operator+=(char16_t c) { return Append(c); }
    friend VxString operator+(const VxString& a, const VxString& b);
    friend VxString operator+(const VxString& a, const char16_t* b);
    friend VxString operator+(const char16_t* a, const VxString& b);

    // Removes every leading and trailing character that is in `set`.
    VxString& Trim(std::u16string_view set = u" \t\r\n");
    void Clear() { m_text.clear(); }
    void Resize(uint32_t length) { m_text.resize(length); }
    void Reserve(uint32_t length) { m_text.reserve(length); }

    // wcstol / wcstoul with base 0 (32-bit long), and wcstod.
    int32_t ToInt() const;
    uint32_t ToUInt() const;
    double ToDouble() const;
    float ToFloat() const { return static_cast<float>(ToDouble()); }

    size_t Hash() const { return std::hash<std::u16string>()(m_text); }

private:
    void FormatList(std::string_view format, const FmtArg* args, size_t count);
    void CheckLength(uint64_t newLength) const;

    std::u16string m_text;
};

template <>
struct std::hash<VxString> {
    size_t operator()(const VxString& s) const { return s.Hash(); }
};

// The first row of `table` whose `keyword` equals `value` under ASCII case folding, in table
// order; null when none does. Every lookup of a keyword or an element name in a table of rows is this.
template <typename Row, size_t N>
const Row* FindKeyword(const Row (&table)[N], std::u16string_view value)
{
    for (const Row& row : table)
        if (VxString::EqualsNoCaseAscii(value, row.keyword)) return &row;
    return nullptr;
}
