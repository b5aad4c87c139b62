// The attribute readers every model-hierarchy handler uses: one reading per conversion.
// An absent attribute reads as the empty string (and so as 0, 0.0 or the preset vector).
#pragma once

#include "geometry/GeometryTypes.h"
#include "base/VxString.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

class XML_Document_Node;

namespace Kordane::Mmh {

// The value unchanged (empty when absent), stored with the document.
std::u16string_view ReadString(const XML_Document_Node& e, std::u16string_view name);
// wcstol with base 0, with the program's 32-bit long (clamped).
int32_t ReadInt(const XML_Document_Node& e, std::u16string_view name);
// wcstoul with base 0, 32 bits ("-1" reads 0xFFFFFFFF).
uint32_t ReadUInt(const XML_Document_Node& e, std::u16string_view name);
// wcstod narrowed to 32 bits; empty or non-numeric gives 0.0.
float ReadFloat(const XML_Document_Node& e, std::u16string_view name);
// ReadFloat for the values that become physics settings: a value that is not a finite 32-bit
// number (NaN, an infinity, or beyond the 32-bit range, as "1e39") is written as read, after
// the warning "[NAME] "TEXT" of [ELEMENT] is not a finite number". `infinityMeansNone` accepts
// +infinity (a breaking force or torque: the joint never breaks).
float ReadPhysicsFloat(const XML_Document_Node& e, std::u16string_view name, bool infinityMeansNone = false);
// 1 when the signed integer read is not 0, else 0.
uint8_t ReadFlag(const XML_Document_Node& e, std::u16string_view name);
// Vectors and colours through the stream parsers (Parse<Vector3f> and its relatives): the
// components the text does not give keep the values of ioValue.
void ReadVector(const XML_Document_Node& e, std::u16string_view name, Vector3f& ioValue);
void ReadVector(const XML_Document_Node& e, std::u16string_view name, Vector4f& ioValue);
void ReadVector(const XML_Document_Node& e, std::u16string_view name, Quaternionf& ioValue);
// The index of the first keyword equal to value under ASCII case folding, in table order;
// -1 when none is.
int32_t FindKeyword(std::u16string_view value, std::initializer_list<std::u16string_view> keywords);

} // namespace Kordane::Mmh
