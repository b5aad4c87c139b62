#include "base/Utilities.h"

namespace {

Utilities* g_utilities = nullptr;

} // namespace

Utilities::Utilities()
{
    m_log.Configure(u"./VxLog.ini");
}

Utilities& Utilities::Create()
{
    if (!g_utilities) g_utilities = new Utilities(); // lives until the process ends
    return *g_utilities;
}

Utilities* Utilities::Instance()
{
    return g_utilities;
}

Utilities& Utilities::Get()
{
    if (!g_utilities) {
        Assert(u"Utilities", 748,
               "Attempting to access Utilities system before it's created!\n\rMove this call to after the system is up.");
        // Only reached when a debugger resumes the process.
        return Create();
    }
    return *g_utilities;
}
