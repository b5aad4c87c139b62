// Number text, read the way the C library's wide conversions read it, in the "C" locale.
//
// Integers: wcstol/wcstoul with base 0 and a 32-bit long: leading white space, an optional
// sign, "0x"/"0X" for hexadecimal, a leading 0 for octal; reading stops at the first
// character that does not fit; nothing readable gives 0 with the end at the start.
// Overflow clamps like the C library does (INT32_MAX/INT32_MIN, UINT32_MAX).
//
// Floats: wcstod. The common forms go through std::from_chars; the forms it does not read
// (leading white space, a leading '+', hexadecimal floats) and out-of-range values fall
// back to strtod on a narrowed copy, so the result always equals strtod's.
#pragma once

#include <cstdint>

int32_t ParseInt32Base0(const char16_t* begin, const char16_t* end, const char16_t** outEnd = nullptr);
int32_t ParseInt32Base0(const char* begin, const char* end, const char** outEnd = nullptr);
uint32_t ParseUInt32Base0(const char16_t* begin, const char16_t* end, const char16_t** outEnd = nullptr);
uint32_t ParseUInt32Base0(const char* begin, const char* end, const char** outEnd = nullptr);

double ParseDouble(const char16_t* begin, const char16_t* end, const char16_t** outEnd = nullptr);
double ParseDouble(const char* begin, const char* end, const char** outEnd = nullptr);

// White space as iswspace sees it in the "C" locale.
inline bool IsNumberSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}
