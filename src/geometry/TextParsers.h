// Numbers written as text: the vector parsers and the list readers.
//
// Every reader works on a wide input stream and has a twin that takes a VxString and reads it
// through a wide string stream. Values are read with the standard wide stream extraction in
// the classic locale. Before each value the input is tested for its end: it has ended when
// its end-of-file state is set or when peeking gives no character (also the case after a
// failed extraction). Values the input does not reach keep what they held.
#pragma once

#include "geometry/GeometryTypes.h"

#include "base/VxContainers.h"
#include "base/VxString.h"

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

// True when no further value can be read from `in`.
bool IsEndOfInput(std::wistream& in);

// Three floats x, y, z (w is set to 0 first); four floats; four floats x, y, z, w. When the
// input ends early: the warning "Input ended before finishing Parse<...>()", the rest stays.
// A token that does not read as a number (it stops the reading: the component it was meant for
// gets what the stream's extraction gives it) is named first: "Parse<...>() stops at the token
// "TOKEN"".
template <typename T>
void Parse(std::wistream& in, T& ioValue);
template <>
void Parse<Vector3f>(std::wistream& in, Vector3f& ioValue);
template <>
void Parse<Vector4f>(std::wistream& in, Vector4f& ioValue);
template <>
void Parse<Quaternionf>(std::wistream& in, Quaternionf& ioValue);

template <typename T>
void Parse(std::u16string_view text, T& ioValue);
template <>
void Parse<Vector3f>(std::u16string_view text, Vector3f& ioValue);
template <>
void Parse<Vector4f>(std::u16string_view text, Vector4f& ioValue);
template <>
void Parse<Quaternionf>(std::u16string_view text, Quaternionf& ioValue);

// The readers of a text have the same entry points for text in 8-bit units (each unit one
// character, U+0000..U+00FF), which read, stop and warn exactly as for the same characters in
// 16-bit units.
template <typename T>
void Parse(std::string_view text, T& ioValue);
template <>
void Parse<Vector3f>(std::string_view text, Vector3f& ioValue);
template <>
void Parse<Vector4f>(std::string_view text, Vector4f& ioValue);
template <>
void Parse<Quaternionf>(std::string_view text, Quaternionf& ioValue);

// Two Vector4f read one after the other from one text (the second starts where the first
// ended), as two Parse<Vector4f> of one stream read them.
void ParseVector4fPair(std::u16string_view text, Vector4f& ioFirst, Vector4f& ioSecond);
void ParseVector4fPair(std::string_view text, Vector4f& ioFirst, Vector4f& ioSecond);

// One 32-bit unsigned integer, then three floats (no end check).
void ParseUIntAndFloats(std::wistream& in, uint32_t& ioInteger, float (&ioFloats)[3]);
void ParseUIntAndFloats(std::u16string_view text, uint32_t& ioInteger, float (&ioFloats)[3]);
void ParseUIntAndFloats(std::string_view text, uint32_t& ioInteger, float (&ioFloats)[3]);

// Exactly `count` floats into `outValues` (no end check).
void ParseFloats(std::wistream& in, float* ioValues, uint32_t count);
void ParseFloats(std::u16string_view text, float* ioValues, uint32_t count);
void ParseFloats(std::string_view text, float* ioValues, uint32_t count);

// Where a list's reading ended: `stopped` when a token that does not read as a value ended the
// list before its text did (a letter, "nan", "1e39", the "x10" of "0x10"); `token` is that token
// as far as the next white space (at most kListTokenShown characters, "..." after a longer one).
struct ListStop {
    bool stopped = false;
    std::u16string token;
};
constexpr size_t kListTokenShown = 32;

// Values appended until the input ends. A token that does not read as a value ends the list
// and appends nothing; the result tells which token that was.
ListStop ParseList(std::wistream& in, VxDynArray<uint16_t>& ioList);
ListStop ParseList(std::wistream& in, VxDynArray<uint32_t>& ioList);
ListStop ParseList(std::wistream& in, VxDynArray<float>& ioList);
ListStop ParseList(std::u16string_view text, VxDynArray<uint16_t>& ioList);
ListStop ParseList(std::u16string_view text, VxDynArray<uint32_t>& ioList);
ListStop ParseList(std::u16string_view text, VxDynArray<float>& ioList);
ListStop ParseList(std::string_view text, VxDynArray<uint16_t>& ioList);
ListStop ParseList(std::string_view text, VxDynArray<uint32_t>& ioList);
ListStop ParseList(std::string_view text, VxDynArray<float>& ioList);

// The warning for a list that stopped before its text ended: "[ELEMENT] stops at the token
// "TOKEN": the rest of its text is not read". Nothing when the list was read to its end.
void WarnListStop(const ListStop& stop, std::u16string_view element);
