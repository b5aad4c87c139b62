#include "base/VxContainers.h"

#include "base/VxLog.h"

void VxDynArrayBadIndex(const void* array, size_t size, size_t index)
{
    Assert(u"VxDynArray", __LINE__, "Invalid index passed to VxDynArray[0x%8X] Size: %d Index: %d", array,
           static_cast<int64_t>(size), static_cast<int64_t>(index));
}

void VxDynArrayTooLong()
{
    Assert(u"VxDynArray", __LINE__, "Array is too long, some behaviour is undefined");
}

void VxArrayBadIndex()
{
    Assert(u"VxArray", __LINE__, "Invalid index passed to VxArray[]");
}

void VxHashMapFull()
{
    Assert(u"VxHashMap", __LINE__, "Map is full");
}

void VxAlignedReport(const char* message)
{
    Assert(u"VxAlignedDynArray", __LINE__, "%hs", message);
}
