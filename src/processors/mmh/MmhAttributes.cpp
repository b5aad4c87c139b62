/*
 * Model-hierarchy handlers read element attributes through these functions, each of which looks up
 * the named attribute's text and converts it once. Physics values get an extra finiteness check
 * with a warning.
 */
#include "processors/mmh/MmhInternal.h"

#include "base/NumberText.h"
#include "geometry/TextParsers.h"
#include "xml/XMLDocument.h"

#include "base/VxLog.h"

#include <cmath>
#include <string>

namespace Kordane::Mmh {

namespace {

// The lines of this file's reports (part of the log text users see, so fixed numbers).
constexpr int kLineNotFinite = 41;

} // namespace

std::u16string_view ReadString(const XML_Document_Node& e, std::u16string_view name)
{
    return e.GetAttribute(name);
}

int32_t ReadInt(const XML_Document_Node& e, std::u16string_view name)
{
    const std::u16string_view v = e.GetAttribute(name);
    // Base 0 lets the prefix choose the base: "0x10" reads 16 and "010" reads 8.
    return ParseInt32Base0(v.data(), v.data() + v.size());
}

uint32_t ReadUInt(const XML_Document_Node& e, std::u16string_view name)
{
    const std::u16string_view v = e.GetAttribute(name);
    return ParseUInt32Base0(v.data(), v.data() + v.size());
}

float ReadFloat(const XML_Document_Node& e, std::u16string_view name)
{
    const std::u16string_view v = e.GetAttribute(name);
    // The narrowing turns a double beyond the float range, such as 1e39, into an infinity, which
    // ReadPhysicsFloat then reports.
    return static_cast<float>(ParseDouble(v.data(), v.data() + v.size()));
}

float ReadPhysicsFloat(const XML_Document_Node& e, std::u16string_view name, bool infinityMeansNone)
{
    const float value = ReadFloat(e, name);
    // NaN fails both tests because NaN > 0 is false, and -infinity fails the sign test, so only
    // +infinity is let through by infinityMeansNone.
    if (std::isfinite(value) || (infinityMeansNone && value > 0.0f)) return value;
    Warn(kSource, kLineNotFinite, "[%ls] \"%ls\" of [%ls] is not a finite number", std::u16string(name),
         std::u16string(e.GetAttribute(name)), e.Name());
    // After the warning the value is still returned as read, not replaced.
    return value;
}

uint8_t ReadFlag(const XML_Document_Node& e, std::u16string_view name)
{
    // "0x2" reads 2 and gives 1; an absent attribute reads 0 and gives 0.
    return ReadInt(e, name) != 0 ? 1 : 0;
}

void ReadVector(const XML_Document_Node& e, std::u16string_view name, Vector3f& ioValue)
{
    Parse<Vector3f>(e.GetAttribute(name), ioValue);
}

void ReadVector(const XML_Document_Node& e, std::u16string_view name, Vector4f& ioValue)
{
    Parse<Vector4f>(e.GetAttribute(name), ioValue);
}

void ReadVector(const XML_Document_Node& e, std::u16string_view name, Quaternionf& ioValue)
{
    Parse<Quaternionf>(e.GetAttribute(name), ioValue);
}

} // namespace Kordane::Mmh
