// The log is up before any physics test runs, in the re-executed death-test children too.
#include "Utilities.h"

namespace {
struct UtilitiesUp {
    UtilitiesUp() { Utilities::Create().SetNoDialogs(true); }
} g_utilitiesUp;
} // namespace
