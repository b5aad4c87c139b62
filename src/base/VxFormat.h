// printf-style formatting into UTF-16 text, type-safe: every argument is captured as a
// FmtArg, so a wrong argument kind is a reported failure rather than undefined behaviour.
//
// Conversions: d i u o x X c s S p f F e E g G a A %, with flags "-+ #0", width, precision
// ('*' too) and the length modifiers h hh l ll I64 j z t L. Integers without a 64-bit
// modifier are 32 bits wide, as on the platform these formats were written for. "%s" and
// "%ls" print a wide string (a narrow argument is read as UTF-8); "%hs" a narrow one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class VxString;

struct FmtArg {
    enum class Kind { Signed, Unsigned, Double, Wide, Narrow, Pointer };
    Kind kind;
    union {
        int64_t i;
        uint64_t u;
        double d;
        const char16_t* ws;
        const char* ns;
        const void* p;
    };

    FmtArg(bool v) : kind(Kind::Signed), i(v ? 1 : 0) {}
    FmtArg(char v) : kind(Kind::Signed), i(v) {}
    FmtArg(char16_t v) : kind(Kind::Unsigned), u(v) {}
    FmtArg(signed char v) : kind(Kind::Signed), i(v) {}
    FmtArg(unsigned char v) : kind(Kind::Unsigned), u(v) {}
    FmtArg(short v) : kind(Kind::Signed), i(v) {}
    FmtArg(unsigned short v) : kind(Kind::Unsigned), u(v) {}
    FmtArg(int v) : kind(Kind::Signed), i(v) {}
    FmtArg(unsigned v) : kind(Kind::Unsigned), u(v) {}
    FmtArg(long v) : kind(Kind::Signed), i(v) {}
    FmtArg(unsigned long v) : kind(Kind::Unsigned), u(v) {}
    FmtArg(long long v) : kind(Kind::Signed), i(v) {}
    FmtArg(unsigned long long v) : kind(Kind::Unsigned), u(v) {}
    FmtArg(float v) : kind(Kind::Double), d(v) {}
    FmtArg(double v) : kind(Kind::Double), d(v) {}
    FmtArg(const char16_t* v) : kind(Kind::Wide), ws(v) {}
    FmtArg(char16_t* v) : kind(Kind::Wide), ws(v) {}
    FmtArg(const char* v) : kind(Kind::Narrow), ns(v) {}
    FmtArg(char* v) : kind(Kind::Narrow), ns(v) {}
    FmtArg(const std::u16string& v) : kind(Kind::Wide), ws(v.c_str()) {}
    FmtArg(const VxString& v);
    template <typename T, typename = std::enable_if_t<std::is_enum_v<T>>>
    FmtArg(T v) : FmtArg(static_cast<std::underlying_type_t<T>>(v)) {}
    FmtArg(const void* v) : kind(Kind::Pointer), p(v) {}
};

// Appends the formatted text to `out`. Returns false, leaving `out` unchanged, when the
// format is malformed or an argument is missing or of a kind the conversion cannot print.
// Output past `limit` code units is not produced; *outNeeded (when given) receives the
// length the whole result would have.
bool VxFormatAppend(std::u16string& out, std::string_view format, const FmtArg* args, size_t argCount,
                    size_t limit = SIZE_MAX, size_t* outNeeded = nullptr);

template <typename... A>
std::u16string VxFormatText(std::string_view format, const A&... args)
{
    const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
    std::u16string out;
    VxFormatAppend(out, format, list, sizeof...(A));
    return out;
}
