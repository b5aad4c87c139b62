#include "Run.h"

#include "Console.h"
#include "CreateProcessor.h"
#include "IProcessor.h"
#include "Platform.h"
#include "Utilities.h"
#include "VxLog.h"

#include <memory>
#include <new>
#include <stdexcept>

namespace {

bool IsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// Every regular file directly in the folder, as folder + separator + name.
void AddFolderFiles(const VxString& folder, VxDynArray<VxString>& ioInputs)
{
    // An absent or empty folder value names no folder.
    if (folder.IsEmpty()) return;
    VxString prefix = folder;
    if (!IsSeparator(prefix[prefix.Length() - 1])) prefix.Append(u'/');
    Platform::EnumerateFiles(folder.View(), [&](std::u16string_view name) {
        VxString path = prefix;
        path.Append(name);
        ioInputs.Add(std::move(path));
    });
}

// One input through its processor. Running out of memory (or a size the containers refuse)
// ends this conversion only: the processor's outputs that were not complete are not put in
// place, and the run reports the input as failed.
enum class Outcome { Skipped, Converted, Failed };
Outcome ProcessOne(const VxString& input, const RunSettings& settings)
{
    try {
        std::unique_ptr<IProcessor> processor(CreateProcessor(input, settings.options, settings.platform));
        if (!processor) return Outcome::Skipped;
        return processor->Process(input, settings.outputFolder) ? Outcome::Converted : Outcome::Failed;
    } catch (const std::bad_alloc&) {
        Log(u"Run", __LINE__, LOG_ERROR, "Out of memory: could not allocate the memory to convert [%ls]", input);
    } catch (const std::length_error&) {
        Log(u"Run", __LINE__, LOG_ERROR, "Out of memory: a buffer to convert [%ls] would exceed its largest size", input);
    }
    return Outcome::Failed;
}

} // namespace

int ParseCommandLine(int argc, const char* const* argv, RunSettings& outSettings)
{
    if (argc < 2) {
        const char* program = (argc > 0 && argv[0]) ? argv[0] : "assetproc";
        Platform::PrintOut8("Incorrect arguments. Usage: ");
        Platform::PrintOut8(program);
        Platform::PrintOut8(" [-outdir <out-dir>] [-platform <x360,pc,ps3>] [options] "
                            "[-indir<input-directory> / <input-file>]\n");
        return 1;
    }
    auto arg = [&](int index) { return (index < argc && argv[index]) ? VxString(argv[index]) : VxString(); };

    outSettings.inputs.Clear();
    outSettings.inputs.Add(arg(argc - 1));
    outSettings.outputFolder = VxString(u"./");
    outSettings.options.Clear();
    outSettings.platform = kPlatformPC;

    // The final argument is the input unless "-indir" takes over; then the walk reaches it
    // like any other argument. A keyword's value past the end of the list reads as empty.
    int end = argc - 1;
    for (int i = 1; i < end && i < argc; ++i) {
        const VxString current = arg(i);
        if (current.EqualsNoCaseAscii(u"-outdir")) {
            VxString folder = arg(++i);
            if (folder.IsEmpty() || !IsSeparator(folder[folder.Length() - 1])) folder.Append(u'/');
            outSettings.outputFolder = std::move(folder);
        } else if (current.EqualsNoCaseAscii(u"-platform")) {
            const VxString value = arg(++i);
            if (value.EqualsNoCaseAscii(u"x360")) outSettings.platform = kPlatformX360;
            else if (value.EqualsNoCaseAscii(u"PC")) outSettings.platform = kPlatformPC;
            else if (value.EqualsNoCaseAscii(u"PS3")) outSettings.platform = kPlatformPS3;
            else {
                ConsoleOut("Unknown platform [%ls]\n", value);
                return 2;
            }
        } else if (current.EqualsNoCaseAscii(u"-indir")) {
            if (end < argc) ++end;
            outSettings.inputs.Clear();
            AddFolderFiles(arg(++i), outSettings.inputs);
        } else {
            outSettings.options.Add(current);
        }
    }
    return -1;
}

int RunInputs(const RunSettings& settings)
{
    int succeeded = 0;
    for (const VxString& input : settings.inputs) {
        ConsoleOut("Processing [%ls]\n", input);
        const Outcome outcome = ProcessOne(input, settings);
        if (outcome == Outcome::Skipped) continue;
        if (outcome == Outcome::Failed) {
            ConsoleErr("Failed to process file [%ls]\n", input);
            return 1;
        }
        ++succeeded;
    }
    ConsoleOut("Successfully processed %d files", succeeded);
    return 0;
}

int AssetProcessorMain(int argc, const char* const* argv)
{
    Utilities::Create().SetNoDialogs(true);
    Platform::IgnoreFileSizeSignal();
    RunSettings settings;
    const int early = ParseCommandLine(argc, argv, settings);
    if (early >= 0) return early;
    return RunInputs(settings);
}
