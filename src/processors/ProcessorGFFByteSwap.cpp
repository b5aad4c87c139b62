#include "ProcessorGFFByteSwap.h"

#include "VxLog.h"



// Not converted yet: the conversion arrives with its own change.
bool ProcessorGFFByteSwap::Process(const VxString& inputPath, const VxString&)
{
    Log(u"ProcessorGFFByteSwap", __LINE__, LOG_ERROR, "This conversion is not available yet [%ls]", inputPath);
    return false;
}


