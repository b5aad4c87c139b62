// The process-wide engine services: the log and the no-dialog switch. Created once at the
// start of the run by whoever owns the process (the program's main, the tests' main, a tool) and
// never destroyed.
#pragma once

#include "base/VxLog.h"

class Utilities {
public:
    // Creates the singleton when it does not exist yet (reads VxLog.ini from the working
    // folder once), makes its log the one the reports write to (SetLogOutput) and returns it.
    static Utilities& Create();
    // The singleton, or null before Create.
    static Utilities* Instance();

    VxLog& GetLog() { return m_log; }
    void SetNoDialogs(bool on) { m_noDialogs = on; }
    bool GetNoDialogs() const { return m_noDialogs; }

private:
    Utilities();
    VxLog m_log;
    bool m_noDialogs = false;
};
