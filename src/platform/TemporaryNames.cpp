// What both systems read from the converter's temporary file names.
#include "platform/PlatformInternal.h"

namespace Platform {

// ".tmp-DIGITS-DIGITS" at the end of a name: the PID, or 0 when the name is not of that form.
long TemporaryOwner(std::string_view name)
{
    size_t end = name.size();
    size_t p = end;
    while (p > 0 && name[p - 1] >= '0' && name[p - 1] <= '9') --p;
    if (p == end || p == 0 || name[p - 1] != '-') return 0;
    const size_t counterStart = p;
    end = --p; // the '-' between PID and counter
    while (p > 0 && name[p - 1] >= '0' && name[p - 1] <= '9') --p;
    if (p == end || end - p > 9 || counterStart - 1 - p == 0) return 0;
    if (p < 5 || name.substr(p - 5, 5) != ".tmp-") return 0;
    long pid = 0;
    for (size_t i = p; i < end; ++i) pid = pid * 10 + (name[i] - '0');
    return pid;
}

} // namespace Platform
