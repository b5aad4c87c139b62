// Number text helpers shared by the animation and event conversions.
#pragma once

#include "base/NumberText.h"

namespace AnimationText {

inline bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

inline bool IsHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The end of the longest text from p on that strtod could take as a number: white space, a
// sign, then decimal or hexadecimal digits with '.', 'x', 'p' and an exponent sign, or the
// words inf, infinity, nan and nan(...). strtod never reads past it, so reading [p, result)
// gives what reading [p, end) gives; and a number reader that narrows its text first then
// looks at a few characters instead of everything up to `end` (which made "1,1,1,..." cost
// the square of its length).
inline const char16_t* NumberExtent(const char16_t* p, const char16_t* end)
{
    while (p < end && IsNumberSpace(*p)) ++p;
    if (p < end && (*p == u'+' || *p == u'-')) ++p;
    const char16_t* start = p;
    if (p < end && IsAsciiLetter(*p)) {
        while (p < end && p - start < 8 && IsAsciiLetter(*p)) ++p;
        if (p - start == 3 && p < end && *p == u'(') {
            ++p;
            while (p < end && (IsAsciiLetter(*p) || (*p >= u'0' && *p <= u'9') || *p == u'_')) ++p;
            if (p < end && *p == u')') ++p;
        }
        return p;
    }
    while (p < end) {
        const char16_t c = *p;
        const bool sign = (c == u'+' || c == u'-') && p > start &&
                          (p[-1] == u'e' || p[-1] == u'E' || p[-1] == u'p' || p[-1] == u'P');
        if (!(IsHexDigit(c) || c == u'.' || c == u'x' || c == u'X' || c == u'p' || c == u'P' || sign)) break;
        ++p;
    }
    return p;
}

// ParseDouble over the number text at p only (same result, bounded cost).
inline double ReadNumber(const char16_t* p, const char16_t* end, const char16_t** outEnd = nullptr)
{
    while (p < end && IsNumberSpace(*p)) ++p;
    return ParseDouble(p, NumberExtent(p, end), outEnd);
}

} // namespace AnimationText
