/*
 * Formats printf-style text into UTF-16 by walking the format string, parsing each directive into
 * a Directive and taking FmtArg entries strictly in order. Strings and characters are padded
 * straight into UTF-16 by EmitPadded. Numeric conversions are rebuilt as a narrow C format and
 * printed with snprintf by EmitNumber. All output passes through a Writer that stops storing at
 * the limit but keeps counting, so the caller learns the full length. A malformed directive or a
 * mismatched argument cuts out back to its starting size and returns false.
 */
#include "base/VxFormat.h"

#include "base/VxString.h"

#include "platform/Platform.h"

#include <cstdio>
#include <cstring>

// Treated as a wide string argument, printed through the pointer that c_str returns.
FmtArg::FmtArg(const VxString& v) : kind(Kind::Wide), ws(v.c_str()) {}

namespace {

// Everything parsed from one directive between '%' and its conversion character. In width or
// precision, -1 means the value was not given.
struct Directive {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = -1;
    int precision = -1;
    // h sets 16, hh sets 8, and ll, I64, j, z or t set 64. A single l leaves the default of 32.
    int bits = 32; // 8, 16, 32 or 64 for integer conversions
    bool narrowString = false;
    bool wideString = false;
    bool longDouble = false;
    char conv = 0;
};

// Appends code units to the caller's string until m_limit of them have come through this Writer,
// then only counts. Example: limit 3 and "hello" store "hel", and Count returns 5.
class Writer {
public:
    Writer(std::u16string& out, size_t limit) : m_out(out), m_limit(limit) {}
    void Put(char16_t c)
    {
        if (m_count < m_limit) m_out.push_back(c);
        ++m_count;
    }
    void PutAscii(std::string_view s)
    {
        // Each byte is widened through unsigned char, so byte 0xE9 becomes U+00E9 rather than a
        // sign-extended unit.
        for (char c : s) Put(static_cast<unsigned char>(c));
    }
    // Writes nothing when n is zero or negative.
    void Pad(int n, char16_t c)
    {
        for (int k = 0; k < n; ++k) Put(c);
    }
    size_t Count() const { return m_count; }

private:
    std::u16string& m_out;
    size_t m_limit;
    size_t m_count = 0;
};

// Counts units up to the terminator, stopping at precision when it is non-negative: "%.3s" of
// u"hello" measures 3 and reads no further.
size_t WideLength(const char16_t* s, int precision)
{
    size_t n = 0;
    while ((precision < 0 || n < static_cast<size_t>(precision)) && s[n]) ++n;
    return n;
}

// Pads text with spaces to directive.width, on the right when '-' was given and on the left
// otherwise; the '0' flag is not used here. Width 6 with "abc" gives "   abc" or "abc   ", and a
// width no larger than the text adds nothing.
void EmitPadded(Writer& w, const Directive& directive, std::u16string_view text)
{
    const int pad = directive.width > static_cast<int>(text.size()) ? directive.width - static_cast<int>(text.size()) : 0;
    if (!directive.left) w.Pad(pad, u' ');
    for (char16_t c : text) w.Put(c);
    if (directive.left) w.Pad(pad, u' ');
}

// Builds a C format for one numeric conversion and prints it with snprintf.
bool EmitNumber(Writer& w, const Directive& directive, const FmtArg& arg)
{
    // Holds at most '%', five flags, "*.*", "ll", the conversion and a terminator: 13 characters.
    char fmt[32];
    size_t k = 0;
    fmt[k++] = '%';
    if (directive.left) fmt[k++] = '-';
    if (directive.plus) fmt[k++] = '+';
    if (directive.space) fmt[k++] = ' ';
    if (directive.alt) fmt[k++] = '#';
    if (directive.zero) fmt[k++] = '0';
    // Width and precision always travel as '*' arguments. A precision of -1 reaches snprintf as a
    // negative '*' value, which C treats as omitted, and width 0 means no padding.
    fmt[k++] = '*';
    fmt[k++] = '.';
    fmt[k++] = '*';
    const char c = directive.conv;
    char buffer[512];
    int n = 0;
    const int width = directive.width;
    const int precision = directive.precision;
    // Floating conversions accept Double, Signed and Unsigned arguments, turning integers into
    // double. The L modifier changes nothing, since the value is always passed as a double.
    if (c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G' || c == 'a' || c == 'A') {
        double v = 0;
        if (arg.kind == FmtArg::Kind::Double) v = arg.d;
        else if (arg.kind == FmtArg::Kind::Signed) v = static_cast<double>(arg.i);
        else if (arg.kind == FmtArg::Kind::Unsigned) v = static_cast<double>(arg.u);
        else return false;
        fmt[k++] = c;
        fmt[k] = 0;
        n = std::snprintf(buffer, sizeof buffer, fmt, width, precision, v);
        if (n < 0) return false;
        // snprintf reported the full length, which does not fit the 512-byte buffer, for instance
        // with a width of 1000. The value is printed again into a string of exactly that size plus
        // the terminator.
        if (static_cast<size_t>(n) >= sizeof buffer) {
            // Huge values with %f: print into a buffer that fits.
            std::string big(static_cast<size_t>(n) + 1, '\0');
            std::snprintf(big.data(), big.size(), fmt, width, precision, v);
            // Drops the terminator that snprintf wrote into the extra byte.
            big.resize(static_cast<size_t>(n));
            w.PutAscii(big);
            return true;
        }
        w.PutAscii(std::string_view(buffer, static_cast<size_t>(n)));
        return true;
    }
    // Integers start as a 64-bit pattern: a signed value keeps its two's-complement bits and a
    // pointer its address. The switches below then narrow it to bits.
    uint64_t raw = 0;
    if (arg.kind == FmtArg::Kind::Signed) raw = static_cast<uint64_t>(arg.i);
    else if (arg.kind == FmtArg::Kind::Unsigned) raw = arg.u;
    else if (arg.kind == FmtArg::Kind::Pointer) raw = reinterpret_cast<uintptr_t>(arg.p);
    else return false;
    // "ll" is always used, so the long long or unsigned long long passed below matches the C
    // format whatever modifier the directive had.
    fmt[k++] = 'l';
    fmt[k++] = 'l';
    fmt[k++] = c;
    fmt[k] = 0;
    if (c == 'd' || c == 'i') {
        long long v = 0;
        switch (directive.bits) {
        // Keeps the low bits and reads them as signed. With the default 32 bits, 0xFFFFFFFF prints
        // as -1; with %hhd, 300 prints as 44.
        case 8: v = static_cast<signed char>(raw); break;
        case 16: v = static_cast<short>(raw); break;
        case 32: v = static_cast<int32_t>(raw); break;
        default: v = static_cast<long long>(raw); break;
        }
        n = std::snprintf(buffer, sizeof buffer, fmt, width, precision, v);
    } else {
        // For u, o, x and X the low bits are kept unsigned: -1 under %x prints ffffffff, and under
        // %llx prints ffffffffffffffff.
        unsigned long long v = 0;
        switch (directive.bits) {
        case 8: v = static_cast<unsigned char>(raw); break;
        case 16: v = static_cast<unsigned short>(raw); break;
        case 32: v = static_cast<uint32_t>(raw); break;
        default: v = raw; break;
        }
        n = std::snprintf(buffer, sizeof buffer, fmt, width, precision, v);
    }
    // Unlike floats, there is no second pass here: integer output of 512 bytes or more fails the
    // whole call.
    if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) return false;
    w.PutAscii(std::string_view(buffer, static_cast<size_t>(n)));
    return true;
}

} // namespace

// Arguments are consumed left to right, including those taken by '*', and argCount bounds what may
// be read. Extra arguments are ignored, and the first problem restores out and returns false.
bool VxFormatAppend(std::u16string& out, std::string_view format, const FmtArg* args, size_t argCount, size_t limit,
                    size_t* outNeeded)
{
    // start lets fail() cut back exactly what this call appended, leaving the earlier contents of
    // out alone.
    const size_t start = out.size();
    Writer w(out, limit);
    size_t next = 0;
    auto fail = [&]() {
        out.resize(start);
        return false;
    };
    const size_t n = format.size();
    for (size_t i = 0; i < n;) {
        const char ch = format[i];
        if (ch != '%') {
            // Format strings are ASCII in practice; other bytes are read as UTF-8.
            size_t j = i;
            while (j < n && format[j] != '%') ++j;
            // A run with no byte of 0x80 or above is widened byte by byte; otherwise the whole run
            // is converted as UTF-8.
            bool ascii = true;
            for (size_t k = i; k < j; ++k) ascii = ascii && static_cast<unsigned char>(format[k]) < 0x80;
            if (ascii) {
                w.PutAscii(format.substr(i, j - i));
            } else {
                for (char16_t c : Platform::Utf8ToUtf16(format.substr(i, j - i))) w.Put(c);
            }
            i = j;
            continue;
        }
        ++i;
        // A lone '%' at the end of the format is malformed.
        if (i >= n) return fail();
        if (format[i] == '%') {
            w.Put(u'%');
            ++i;
            continue;
        }
        Directive directive;
        // Flags may repeat and come in any order; the loop stops at the first character that is
        // not a flag.
        for (; i < n; ++i) {
            const char f = format[i];
            if (f == '-') directive.left = true;
            else if (f == '+') directive.plus = true;
            else if (f == ' ') directive.space = true;
            else if (f == '#') directive.alt = true;
            else if (f == '0') directive.zero = true;
            else break;
        }
        // Reads a '*' argument or a run of digits. With neither, outValue is left untouched, so
        // width stays -1 and a bare '.' keeps precision 0. Digit runs above 100000 fail, and a '*'
        // argument must be Signed or Unsigned and is cut to int.
        auto readNumber = [&](int& outValue) -> bool {
            if (i < n && format[i] == '*') {
                ++i;
                if (next >= argCount) return false;
                const FmtArg& a = args[next++];
                if (a.kind == FmtArg::Kind::Signed) outValue = static_cast<int>(a.i);
                else if (a.kind == FmtArg::Kind::Unsigned) outValue = static_cast<int>(a.u);
                else return false;
                return true;
            }
            if (i < n && format[i] >= '0' && format[i] <= '9') {
                long v = 0;
                while (i < n && format[i] >= '0' && format[i] <= '9') {
                    v = v * 10 + (format[i] - '0');
                    if (v > 100000) return false;
                    ++i;
                }
                outValue = static_cast<int>(v);
            }
            return true;
        };
        if (!readNumber(directive.width)) return fail();
        // A negative '*' width means left-justify by its magnitude: -5 becomes '-' with width 5. A
        // '*' of -1 matches the not-given marker and ends up as width 0.
        if (directive.width < -1) {
            directive.left = true;
            directive.width = -directive.width;
        }
        if (i < n && format[i] == '.') {
            ++i;
            directive.precision = 0;
            if (!readNumber(directive.precision)) return fail();
            // A negative '*' precision counts as omitted.
            if (directive.precision < 0) directive.precision = -1;
        }
        // Length modifiers.
        if (format.substr(i, 3) == "I64") {
            // The three- and two-character modifiers are tested before single 'h' and 'l', so "hh"
            // and "ll" are not taken as one letter followed by a conversion.
            directive.bits = 64;
            i += 3;
        } else if (format.substr(i, 2) == "ll") {
            directive.bits = 64;
            i += 2;
        } else if (format.substr(i, 2) == "hh") {
            directive.bits = 8;
            i += 2;
        } else if (i < n && format[i] == 'h') {
            directive.bits = 16;
            directive.narrowString = true;
            ++i;
        } else if (i < n && format[i] == 'l') {
            // %ld therefore prints a 32-bit value. For strings, the argument's own kind decides
            // how it is printed.
            directive.wideString = true;
            ++i;
        } else if (i < n && (format[i] == 'j' || format[i] == 'z' || format[i] == 't')) {
            directive.bits = 64;
            ++i;
        } else if (i < n && format[i] == 'L') {
            directive.longDouble = true;
            ++i;
        }
        // A format that ends after flags, width, precision or a modifier has no conversion and
        // fails.
        if (i >= n) return fail();
        directive.conv = format[i++];
        // An unset width becomes 0, which means no padding both in EmitPadded and as the '*' width
        // passed to snprintf.
        if (directive.width < 0) directive.width = 0;
        const char c = directive.conv;
        // The argument's kind decides how it is printed: a Wide string directly, a Narrow one
        // converted from UTF-8 after precision has cut it in bytes. A null pointer prints as
        // (null).
        if (c == 's' || c == 'S') {
            if (next >= argCount) return fail();
            const FmtArg& a = args[next++];
            if (a.kind == FmtArg::Kind::Wide) {
                const char16_t* s = a.ws ? a.ws : u"(null)";
                EmitPadded(w, directive, std::u16string_view(s, WideLength(s, directive.precision)));
            } else if (a.kind == FmtArg::Kind::Narrow) {
                const char* s = a.ns ? a.ns : "(null)";
                size_t len = 0;
                while ((directive.precision < 0 || len < static_cast<size_t>(directive.precision)) && s[len]) ++len;
                EmitPadded(w, directive, Platform::Utf8ToUtf16(std::string_view(s, len)));
            } else {
                return fail();
            }
        } else if (c == 'c' || c == 'C') {
            if (next >= argCount) return fail();
            const FmtArg& a = args[next++];
            if (a.kind != FmtArg::Kind::Signed && a.kind != FmtArg::Kind::Unsigned) return fail();
            // Only the low 16 bits are kept, so 0x1F600 prints as U+F600; no surrogate pair is
            // made.
            const char16_t ch16 = static_cast<char16_t>(a.kind == FmtArg::Kind::Signed ? a.i : static_cast<int64_t>(a.u));
            EmitPadded(w, directive, std::u16string_view(&ch16, 1));
        } else if (c == 'p') {
            if (next >= argCount) return fail();
            const FmtArg& a = args[next++];
            if (a.kind != FmtArg::Kind::Pointer) return fail();
            // Printed as %X of the 64-bit address with the '0' flag and, when no width was given,
            // width 16: address 0x1234 prints as 0000000000001234.
            Directive hex = directive;
            hex.conv = 'X';
            hex.bits = 64;
            hex.zero = true;
            if (hex.width == 0) hex.width = 16;
            if (!EmitNumber(w, hex, a)) return fail();
        } else if (c == 'd' || c == 'i' || c == 'u' || c == 'o' || c == 'x' || c == 'X' || c == 'f' || c == 'F' ||
                   c == 'e' || c == 'E' || c == 'g' || c == 'G' || c == 'a' || c == 'A') {
            // The remaining integer and floating conversions share EmitNumber, which checks the
            // argument's kind.
            if (next >= argCount) return fail();
            if (!EmitNumber(w, directive, args[next++])) return fail();
        } else {
            // An unknown conversion character fails the whole call.
            return fail();
        }
    }
    // The count includes units past the limit, so a caller can size a buffer and format again.
    if (outNeeded) *outNeeded = w.Count();
    return true;
}
