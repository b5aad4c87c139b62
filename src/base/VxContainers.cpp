#include "base/VxContainers.h"

#include "base/VxLog.h"

// The lines the log names for this file's reports: fixed numbers, so that an edit elsewhere in the
// file never changes what the log says.
constexpr int kLineInvalidIndexPassedVxDynArray = 7;
constexpr int kLineArrayTooLongSome = 13;
constexpr int kLineInvalidIndexPassedVxArray = 18;
constexpr int kLineMapFull = 23;
constexpr int kLineAlignedArrayMisuse = 28;

void VxDynArrayBadIndex(const void* array, size_t size, size_t index)
{
    Assert(u"VxDynArray", kLineInvalidIndexPassedVxDynArray, "Invalid index passed to VxDynArray[0x%8X] Size: %d Index: %d", array,
           static_cast<int64_t>(size), static_cast<int64_t>(index));
}

void VxDynArrayTooLong()
{
    Assert(u"VxDynArray", kLineArrayTooLongSome, "Array is too long, some behaviour is undefined");
}

void VxArrayBadIndex()
{
    Assert(u"VxArray", kLineInvalidIndexPassedVxArray, "Invalid index passed to VxArray[]");
}

void VxHashMapFull()
{
    Assert(u"VxHashMap", kLineMapFull, "Map is full");
}

void VxAlignedReport(const char* message)
{
    Assert(u"VxAlignedDynArray", kLineAlignedArrayMisuse, "%hs", message);
}
