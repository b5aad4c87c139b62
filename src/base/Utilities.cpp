/*
 * Create builds the single instance on its first call and sends log output to it; Instance returns
 * it, or null before Create.
 */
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
    if (!g_utilities) {
        g_utilities = new Utilities(); // lives until the process ends
        SetLogOutput(&g_utilities->m_log);
    }
    return *g_utilities;
}

Utilities* Utilities::Instance()
{
    return g_utilities;
}
