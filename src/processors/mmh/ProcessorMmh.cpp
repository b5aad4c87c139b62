#include "ProcessorMmh.h"

#include "VxLog.h"



// Not converted yet: the conversion arrives with its own change.
bool ProcessorMmh::Process(const VxString& inputPath, const VxString&)
{
    Log(u"ProcessorMmh", __LINE__, LOG_ERROR, "This conversion is not available yet [%ls]", inputPath);
    return false;
}


