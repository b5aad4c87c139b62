#include "ProcessorEvt.h"

#include "VxLog.h"



// Not converted yet: the conversion arrives with its own change.
bool ProcessorEvt::Process(const VxString& inputPath, const VxString&)
{
    Log(u"ProcessorEvt", __LINE__, LOG_ERROR, "This conversion is not available yet [%ls]", inputPath);
    return false;
}


