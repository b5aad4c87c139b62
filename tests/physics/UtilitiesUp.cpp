// The log is up before any physics test runs, in the re-executed death-test children too.
#include "base/Utilities.h"

namespace {
struct UtilitiesUp {
    UtilitiesUp() { Utilities::Create().SetNoDialogs(true); }
} g_utilitiesUp;
} // namespace
