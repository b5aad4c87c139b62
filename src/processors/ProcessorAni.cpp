#include "ProcessorAni.h"

#include "VxLog.h"

namespace Kordane {

// Not converted yet: the conversion arrives with its own change.
bool ProcessorAni::Process(const VxString& inputPath, const VxString&)
{
    Log(u"ProcessorAni", __LINE__, LOG_ERROR, "This conversion is not available yet [%ls]", inputPath);
    return false;
}

} // namespace Kordane
