/*
 * Converts between UTF-8 bytes and UTF-16 text so that any byte string survives the round trip.
 * Each byte that does not start a valid UTF-8 sequence becomes the single unit 0xDC00 plus that
 * byte, and Utf16ToUtf8 turns units in 0xDC80–0xDCFF back into the byte. PairAt combines surrogate
 * pairs for both Utf16ToUtf8 and Utf16ToWide.
 */
#include "platform/Platform.h"

namespace Platform {

namespace {

void PushBadByte(std::u16string& out, unsigned char b)
{
    // b is always 0x80–0xFF here because ASCII bytes are handled earlier, so the unit lands in
    // 0xDC80–0xDCFF; for example, 0xFF gives 0xDCFF.
    out.push_back(static_cast<char16_t>(0xDC00u + b));
}

void PushCodePoint(std::u16string& out, uint32_t cp)
{
    if (cp < 0x10000u) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // Example: U+1F600 less 0x10000 is 0xF600, giving high 0xD800 + 0x3D = 0xD83D and low
        // 0xDC00 + 0x200 = 0xDE00.
        cp -= 0x10000u;
        out.push_back(static_cast<char16_t>(0xD800u + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00u + (cp & 0x3FFu)));
    }
}

// The code point of the pair text[i], text[i + 1]; 0 when no pair starts at i.
uint32_t PairAt(std::u16string_view text, size_t i)
{
    const uint32_t high = text[i];
    // A high surrogate in the last position is not a pair, so the caller treats it as a lone unit.
    if (high < 0xD800u || high > 0xDBFFu || i + 1 >= text.size()) return 0;
    const uint32_t low = text[i + 1];
    if (low < 0xDC00u || low > 0xDFFFu) return 0;
    // Example: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A real result is at
    // least 0x10000, which is why 0 can mean no pair.
    return 0x10000u + ((high - 0xD800u) << 10) + (low - 0xDC00u);
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view bytes)
{
    std::u16string out;
    AppendUtf8AsUtf16(out, bytes);
    return out;
}

void AppendUtf8AsUtf16(std::u16string& out, std::string_view bytes)
{
    // Each input byte yields at most one unit (a four-byte sequence yields two), so this
    // reservation is enough.
    out.reserve(out.size() + bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b0 = p[i];
        if (b0 < 0x80) { // a run of ASCII at once, one 16-bit character a byte
            size_t end = i + 1;
            while (end < n && p[end] < 0x80) ++end;
            const size_t at = out.size();
            out.resize(at + (end - i));
            for (char16_t* to = out.data() + at; i < end; ++i) *to++ = p[i];
            continue;
        }
        size_t len = 0;
        uint32_t cp = 0;
        uint32_t minimum = 0;
        // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 and above exceed
        // U+10FFFF. Those leads and stray continuation bytes leave len at 0.
        if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1Fu; minimum = 0x80; }
        else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0Fu; minimum = 0x800; }
        else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07u; minimum = 0x10000; }
        // n - i >= len rejects a sequence cut off by the end of the input.
        bool ok = len != 0 && n - i >= len;
        for (size_t k = 1; ok && k < len; ++k) {
            const unsigned char b = p[i + k];
            if ((b & 0xC0u) != 0x80u) ok = false;
            else cp = (cp << 6) | (b & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
        if (ok && (cp < minimum || cp > 0x10FFFFu || (cp >= 0xD800u && cp <= 0xDFFFu))) ok = false;
        // Only the lead byte is consumed, and later bytes are decoded again on their own. For
        // example, a trailing E2 82 gives 0xDCE2 and then 0xDC82.
        if (!ok) {
            PushBadByte(out, b0);
            ++i;
            continue;
        }
        PushCodePoint(out, cp);
        i += len;
    }
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        uint32_t cp = text[i];
        if (cp < 0x80u) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        // Lone surrogates outside 0xDC80–0xDCFF, such as an unpaired high one, reach AppendUtf8
        // and are written as three-byte forms (0xD800 becomes ED A0 80).
        if (const uint32_t pair = PairAt(text, i)) {
            cp = pair;
            ++i;
        } else if (cp >= 0xDC80u && cp <= 0xDCFFu) {
            out.push_back(static_cast<char>(cp - 0xDC00u)); // a byte that was not valid UTF-8
            continue;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80u) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800u) {
        out.push_back(static_cast<char>(0xC0u | (cp >> 6)));
        out.push_back(static_cast<char>(0x80u | (cp & 0x3Fu)));
    } else if (cp < 0x10000u) {
        // Example: U+20AC gives 0xE0|2 = E2, 0x80|0x02 = 82 and 0x80|0x2C = AC.
        out.push_back(static_cast<char>(0xE0u | (cp >> 12)));
        out.push_back(static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu)));
        out.push_back(static_cast<char>(0x80u | (cp & 0x3Fu)));
    } else {
        out.push_back(static_cast<char>(0xF0u | (cp >> 18)));
        out.push_back(static_cast<char>(0x80u | ((cp >> 12) & 0x3Fu)));
        out.push_back(static_cast<char>(0x80u | ((cp >> 6) & 0x3Fu)));
        out.push_back(static_cast<char>(0x80u | (cp & 0x3Fu)));
    }
}

std::wstring Utf16ToWide(std::u16string_view text)
{
    std::wstring wide;
    // With a 16-bit wchar_t, units are copied unchanged, lone surrogates included. Otherwise each
    // pair becomes one code point and every other unit is widened as it is.
    if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
        wide.assign(text.begin(), text.end());
    } else {
        wide.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            if (const uint32_t pair = PairAt(text, i)) {
                wide.push_back(static_cast<wchar_t>(pair));
                ++i;
            } else {
                wide.push_back(static_cast<wchar_t>(text[i]));
            }
        }
    }
    return wide;
}

} // namespace Platform
