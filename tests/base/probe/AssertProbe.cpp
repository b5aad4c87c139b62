// Reaches the assertion paths from outside the test process.
#include "base/Console.h"
#include "base/Utilities.h"
#include "base/VxContainers.h"
#include "base/VxLog.h"
#include "base/VxString.h"

#include <cstring>

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "before-utilities") == 0) {
        Assert(u"Probe", 7, "Nothing is up yet");
        return 0;
    }
    if (std::strcmp(mode, "log-before-utilities") == 0) {
        Log(u"Probe", 8, LOG_ERROR, "too early");
        return 0;
    }
    Utilities::Create().SetNoDialogs(true);
    if (std::strcmp(mode, "dynarray") == 0) {
        VxDynArray<int> three{1, 2, 3};
        ConsoleOut("Processing [%ls]\n", u"probe");
        const int value = three[5];
        ConsoleOut("still running %d\n", value);
        return 0;
    }
    if (std::strcmp(mode, "warn") == 0) {
        Warn(u"Probe", 21, "a warning %d", 21);
        Log(u"Probe", 22, LOG_GFF, "a GFF line");
        Log(u"Probe", 23, LOG_WARNING, "a warning-type line");
        Log(u"Probe", 24, LOG_ERROR, "an error line");
        Log(u"Probe", 25, 3, "a logging line");
        ConsoleOut("done");
        return 0;
    }
    return 3;
}
