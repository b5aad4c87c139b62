#include "ProcessorMesh.h"

#include "VxLog.h"

namespace Kordane {

// Not converted yet: the conversion arrives with its own change.
bool ProcessorMesh::Process(const VxString& inputPath, const VxString&)
{
    Log(u"ProcessorMesh", __LINE__, LOG_ERROR, "This conversion is not available yet [%ls]", inputPath);
    return false;
}

} // namespace Kordane
