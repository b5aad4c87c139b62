#include "ProcessorAnb.h"

#include "VxLog.h"



// Not converted yet: the conversion arrives with its own change.
bool ProcessorAnb::Process(const VxString& inputPath, const VxString&)
{
    Log(u"ProcessorAnb", __LINE__, LOG_ERROR, "This conversion is not available yet [%ls]", inputPath);
    return false;
}


