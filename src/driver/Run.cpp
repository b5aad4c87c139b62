/*
 * Runs the conversion. RunInputs plans each input first (its processor and output paths) and
 * refuses the run if an output or the report is an input. It then converts through ConvertOne,
 * serially or in worker processes, and sums the results into a summary line, an exit code and an
 * optional report. ConvertOne keeps all that an input prints, and each diagnostic, in an
 * InputResult, so a worker can send it back whole. With a cache location, RunCache replays stored
 * outputs on a key hit and stores them after a success, turning the input path and output folder
 * into marks in the stored texts.
 */
#include "driver/Run.h"

#include "cache/Cache.h"
#include "driver/CommandLine.h"
#include "driver/CreateProcessor.h"
#include "base/Diagnostics.h"
#include "base/FileAccess.h"
#include "processors/IProcessor.h"
#include "platform/Platform.h"
#include "driver/Report.h"
#include "base/Utilities.h"
#include "base/VxLog.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

// The lines the log names for these reports: fixed numbers users have always seen.
constexpr int kLineNoMemoryForProcessor = 1;
constexpr int kLineNoMemoryToConvert = 2;
constexpr int kLineBufferTooLarge = 3;

namespace {

// The file name of a path, as the processors name their outputs after it.
std::string FileNameOf(const VxString& path)
{
    // Only the file name part, as UTF-8. RunCache compares and stores outputs by this name, so a
    // replay works whatever folder the outputs go to.
    return IProcessor::FileNameOf(path).ToUtf8();
}

// "INPUT:LINE:COLUMN: error: message", the form compilers print.
std::string FormatDiagnostic(const VxString& input, const Diagnostic& d)
{
    std::string text = input.ToUtf8();
    if (d.line) {
        text += ":" + std::to_string(d.line);
        if (d.column) text += ":" + std::to_string(d.column);
    }
    text += d.severity == Diagnostic::Severity::Error ? ": error: " : ": warning: ";
    text += Platform::Utf16ToUtf8(d.message);
    text += "\n";
    return text;
}

// Errors are always printed; warnings only when the run is not -quiet.
bool Shown(const Diagnostic& d, const RunSettings& settings)
{
    return d.severity == Diagnostic::Severity::Error || !settings.quiet;
}

// Prints what a conversion printed (a worker's, or a cached one's), diagnostics as the settings say.
void PrintRecorded(const VxString& input, const InputResult& r, const RunSettings& settings, size_t from = 0)
{
    // Starting at `from` lets ConvertOne skip the Processing line it already showed. A Diag entry
    // holds no text but an index into r.diagnostics, checked against its size before formatting.
    // Each Out or Err text goes to its own stream unchanged.
    for (size_t i = from; i < r.printed.size(); ++i) {
        const InputResult::Printed& p = r.printed[i];
        if (p.kind == InputResult::Printed::Diag) {
            if (p.diag < r.diagnostics.size() && Shown(r.diagnostics[p.diag], settings))
                Platform::WriteStandard8(true, FormatDiagnostic(input, r.diagnostics[p.diag]));
        } else {
            Platform::WriteStandard8(p.kind == InputResult::Printed::Err, p.text);
        }
    }
}

// What an input will become, known before anything is converted.
struct Plan {
    // Set only when planning found no processor; processor is then empty and outputs holds
    // nothing.
    NoProcessor why = NoProcessor::None;
    std::string processor;
    VxDynArray<VxString> outputs;
};

// The processor is created only to ask its name and output paths, and is destroyed on return;
// ConvertOne creates a new one to convert.
Plan PlanInput(const VxString& input, const RunSettings& settings)
{
    Plan plan;
    std::unique_ptr<IProcessor> processor(CreateProcessor(input, settings.options, settings.platform, &plan.why));
    if (!processor) return plan;
    plan.processor = processor->Name();
    plan.outputs = processor->OutputPaths(input, settings.outputFolder);
    return plan;
}

// An output that is one of the run's inputs (the same file, however it is named) would destroy
// that input: the run refuses before converting anything.
bool RefuseOutputsOverInputs(const RunSettings& settings, const std::vector<Plan>& plans)
{
    // Maps each input's file identity to its index, so two spellings of one file match. An input
    // whose identity cannot be read is left out, and emplace keeps the first index when an input
    // repeats.
    std::map<Platform::FileId, uint32_t> inputs;
    for (uint32_t i = 0; i < settings.inputs.Size(); ++i) {
        Platform::FileId id;
        if (Platform::GetFileId(settings.inputs[i].View(), &id)) inputs.emplace(id, i);
    }
    // The report is checked before any output, and it too is compared by identity.
    Platform::FileId reportId;
    if (!settings.reportPath.IsEmpty() && Platform::GetFileId(settings.reportPath.View(), &reportId)) {
        const auto found = inputs.find(reportId);
        if (found != inputs.end()) {
            Platform::PrintErr8("assetproc: error: the report [" + settings.reportPath.ToUtf8() + "] would replace the input [" +
                                settings.inputs[found->second].ToUtf8() + "]. Nothing was converted.\n");
            return true;
        }
    }
    // plans has one entry per input in the same order, so i names the input an output belongs to.
    // An output that does not exist yet has no identity and is skipped.
    for (uint32_t i = 0; i < plans.size(); ++i)
        for (const VxString& output : plans[i].outputs) {
            Platform::FileId id;
            if (!Platform::GetFileId(output.View(), &id)) continue;
            const auto found = inputs.find(id);
            if (found == inputs.end()) continue;
            Platform::PrintErr8("assetproc: error: the output [" + output.ToUtf8() + "] of [" + settings.inputs[i].ToUtf8() +
                                "] would replace the input [" + settings.inputs[found->second].ToUtf8() +
                                "]; choose another -outdir. Nothing was converted.\n");
            return true;
        }
    return false;
}

// ---- The cache ----------------------------------------------------------------------------

// A cached record names neither the input's folder nor the output folder: texts that hold them
// store a placeholder, filled in for the run that replays it.
const std::string kInputMark = "\x01" "INPUT" "\x01";
const std::string kOutdirMark = "\x01" "OUTDIR" "\x01";

// Each search resumes after the text just put in, so a `to` that contains `from` is not replaced
// again. An empty `from` returns the text unchanged, since find would match at every position.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty()) return text;
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

std::string Abstract(std::string text, const RunSettings& settings, const VxString& input)
{
    // The input is replaced first, and only whole within brackets, so "[in/a.mmd]" takes the input
    // mark even when in/ lies inside the output folder. The output folder is then replaced as a
    // prefix after "[": with folder "out/", the text "[out/a.gff]" keeps "a.gff" after the mark.
    text = ReplaceAll(std::move(text), "[" + input.ToUtf8() + "]", "[" + kInputMark + "]");
    return ReplaceAll(std::move(text), "[" + settings.outputFolder.ToUtf8(), "[" + kOutdirMark);
}

std::string Concrete(std::string text, const RunSettings& settings, const VxString& input)
{
    // The marks are swapped back without brackets, since Abstract kept the brackets around them.
    text = ReplaceAll(std::move(text), kInputMark, input.ToUtf8());
    return ReplaceAll(std::move(text), kOutdirMark, settings.outputFolder.ToUtf8());
}

class RunCache {
public:
    // The store is opened once for the run and used by every member below.
    explicit RunCache(const std::string& location) : m_store(Cache::OpenStore(location)) {}

    // The key of a planned input, or empty when the input cannot be read.
    std::string Key(const VxString& input, const Plan& plan, const RunSettings& settings)
    {
        // An empty key makes Replay, Store and Current all return false, so an unreadable input is
        // converted without the cache.
        std::string bytes;
        if (!Platform::ReadWholeFile(input.View(), bytes)) return {};
        Cache::KeyInputs k;
        k.processor = plan.processor;
        k.platform = settings.platform;
        // The option words the conversion reads: the one that chose it (the others change nothing).
        if (plan.processor == "mesh") k.options.push_back("mmdtogff");
        if (plan.processor == "byteswap") k.options.push_back("byteswapgff");
        // The file name is part of the key because the outputs are named after it; the folder is
        // not among the key's inputs.
        k.fileName = FileNameOf(input);
        k.inputBytes = bytes;
        return Cache::ComputeKey(k);
    }

    // Puts a stored conversion's outputs in place (all or none) and restores what it printed.
    bool Replay(const std::string& key, const VxString& input, const Plan& plan, const RunSettings& settings,
                InputResult& result)
    {
        Cache::Entry entry;
        std::vector<std::string> blobs;
        if (key.empty() || !Cache::Fetch(*m_store, key, entry, blobs)) return false;
        InputResult recorded;
        // Every check runs before a file is written. The record must parse, and the stored outputs
        // must match the plan in count and, position by position, in file name.
        if (!ParseRecord(entry.record, recorded) || entry.outputs.size() != plan.outputs.Size()) return false;
        for (uint32_t i = 0; i < plan.outputs.Size(); ++i)
            if (entry.outputs[i].name != FileNameOf(plan.outputs[i])) return false;
        // Each output is created inside the group. Any failure returns false before Commit, and
        // ConvertOne then converts the input instead.
        OutputGroup group;
        for (uint32_t i = 0; i < plan.outputs.Size(); ++i) {
            FileAccess file(plan.outputs[i], FileAccess::kGenericWrite, FileAccess::kCreateAlways, &group);
            if (!file.IsValid()) return false;
            const std::string& bytes = blobs[i];
            // An empty blob writes nothing but still leaves its output created, empty.
            if (!bytes.empty() && file.Write(bytes.data(), 1, static_cast<uint32_t>(bytes.size())) != bytes.size()) return false;
        }
        if (!group.Commit()) return false;
        // result changes only after Commit, so a refused replay leaves it as ConvertOne had it.
        result.diagnostics = std::move(recorded.diagnostics);
        for (Diagnostic& d : result.diagnostics)
            d.message = Platform::Utf8ToUtf16(Concrete(Platform::Utf16ToUtf8(d.message), settings, input));
        // Recorded entries are appended after the Processing line the result already holds. Their
        // Diag indexes stay valid because result.diagnostics was replaced by the recorded list.
        for (InputResult::Printed& p : recorded.printed) {
            p.text = Concrete(std::move(p.text), settings, input);
            result.printed.push_back(std::move(p));
        }
        return true;
    }

    // Stores a successful conversion; false when the store refused it.
    bool Store(const std::string& key, const VxString& input, const Plan& plan, const RunSettings& settings,
               const InputResult& result)
    {
        // Outputs are read back from disk after the conversion wrote them, so the entry holds the
        // very files a replay reproduces. One unreadable output refuses the whole entry.
        if (key.empty()) return false;
        Cache::Entry entry;
        std::vector<std::string> blobs;
        for (const VxString& output : plan.outputs) {
            std::string bytes;
            if (!Platform::ReadWholeFile(output.View(), bytes)) return false;
            Cache::StoredOutput o;
            o.name = FileNameOf(output);
            // Name, size and SHA-256 go into the manifest, which Current reads without fetching
            // the blobs.
            o.sha256 = Cache::Sha256Hex(bytes);
            o.bytes = static_cast<int64_t>(bytes.size());
            entry.outputs.push_back(std::move(o));
            blobs.push_back(std::move(bytes));
        }
        // A copy in mark form, so the record can be replayed for an input in another folder and
        // into another output folder.
        InputResult abstract;
        abstract.diagnostics = result.diagnostics;
        for (Diagnostic& d : abstract.diagnostics)
            d.message = Platform::Utf8ToUtf16(Abstract(Platform::Utf16ToUtf8(d.message), settings, input));
        abstract.printed = result.printed;
        for (InputResult::Printed& p : abstract.printed) p.text = Abstract(std::move(p.text), settings, input);
        entry.record = RecordText(abstract);
        return Cache::Save(*m_store, key, entry, blobs);
    }

    // A warning about the cache itself, once per process (never an input's diagnostic).
    void TellProblems()
    {
        // Printed as the program's own warning, apart from any input's diagnostics; an empty
        // warning prints nothing.
        const std::string warning = m_store->TakeWarning();
        if (!warning.empty()) Platform::PrintErr8("assetproc: warning: " + warning + "\n");
    }

    // An input is current when its outputs are those the cache holds for its key.
    bool Current(const std::string& key, const Plan& plan)
    {
        // Only the manifest is read, not the blobs. The outputs now on disk must match the stored
        // ones in count, and each one in size and SHA-256, position by position.
        Cache::Entry entry;
        std::string text;
        if (key.empty() || !m_store->GetManifest(key, text) || !Cache::ParseManifest(text, entry) ||
            entry.outputs.size() != plan.outputs.Size())
            return false;
        for (uint32_t i = 0; i < plan.outputs.Size(); ++i) {
            std::string bytes;
            // Size is compared first, so a file of another length fails without being hashed.
            if (!Platform::ReadWholeFile(plan.outputs[i].View(), bytes) ||
                static_cast<int64_t>(bytes.size()) != entry.outputs[i].bytes || Cache::Sha256Hex(bytes) != entry.outputs[i].sha256)
                return false;
        }
        return true;
    }

private:
    std::unique_ptr<Cache::Store> m_store;
};

// ---- One input ----------------------------------------------------------------------------

// Converts one input (or puts its cached outputs in place). What it prints is kept in the
// result, and also shown at once when `show` (a serial run).
InputResult ConvertOne(const VxString& input, const Plan& plan, const RunSettings& settings, RunCache* cache, bool show)
{
    InputResult result;
    result.processor = plan.processor;
    size_t printedBefore = 0; // what the conversion itself printed starts here
    // Every console write during the conversion lands here. A write of the same kind as the last
    // entry is appended to it, but never to an entry before printedBefore. This keeps the
    // Processing line apart from the output that Store records.
    auto print = [&](bool toError, std::string_view bytes) {
        const InputResult::Printed::Kind kind = toError ? InputResult::Printed::Err : InputResult::Printed::Out;
        if (result.printed.size() > printedBefore && result.printed.back().kind == kind) result.printed.back().text.append(bytes);
        else result.printed.push_back({kind, std::string(bytes), 0});
        if (show) Platform::WriteStandard8(toError, bytes);
    };
    // The capture is removed by endCapture's destructor on every return, including the early one
    // for a skipped input.
    Platform::SetConsoleCapture(print);
    struct EndCapture {
        ~EndCapture() { Platform::SetConsoleCapture(nullptr); }
    } endCapture;

    Platform::PrintOut8("Processing [" + input.ToUtf8() + "]\n");
    // For the two named reasons the input is Skipped and returns here. For any other reason the
    // status is Failed and the code goes on to the conversion below, which creates the processor
    // again.
    if (plan.processor.empty()) {
        result.status = InputResult::Status::Skipped;
        if (plan.why == NoProcessor::MeshWithoutOption)
            Platform::PrintErr8("Skipped [" + input.ToUtf8() +
                                "]: mesh exports are converted only with the option word mmdtogff "
                                "(assetproc mmdtogff ... " + input.ToUtf8() + ")\n");
        else if (plan.why == NoProcessor::UnknownKind)
            Platform::PrintErr8("No processor found for file [" + input.ToUtf8() + "]\n");
        else result.status = InputResult::Status::Failed; // no memory for the processor
        if (result.status != InputResult::Status::Failed) return result;
    }

    // Timing starts after the skip check, so seconds covers keying, the replay or conversion, and
    // storing.
    const double start = Platform::MonotonicSeconds();
    // From here on, entries belong to the conversion: Replay appends after this point and Store
    // takes only these.
    printedBefore = result.printed.size();
    // Without a cache the key is empty and never used.
    const std::string key = cache ? cache->Key(input, plan, settings) : std::string();
    bool converted = false;
    // A diagnostic of this input: kept, marked in what the input printed, shown as the settings say.
    auto record = [&](const Diagnostic& d) {
        result.diagnostics.push_back(d);
        // The Diag entry keeps the diagnostic's place among the printed text, so a replay, or a
        // worker's parent, prints it where it occurred.
        result.printed.push_back({InputResult::Printed::Diag, std::string(), static_cast<uint32_t>(result.diagnostics.size() - 1)});
        if (show && Shown(d, settings)) Platform::WriteStandard8(true, FormatDiagnostic(input, d));
    };
    // A hit counts as converted, so -werror below still applies to the warnings a replay restored.
    if (cache && cache->Replay(key, input, plan, settings, result)) {
        converted = true;
        result.cache = "hit";
        if (show) PrintRecorded(input, result, settings, printedBefore);
    } else {
        // The hook sees every diagnostic the conversion reports until it is cleared after the try
        // block.
        SetDiagnosticHook([&](const Diagnostic& d) {
            // Beyond the first kDiagnosticsKept only counted: nobody reads more, and they cost memory.
            if (result.diagnostics.size() >= kDiagnosticsKept) {
                // For example, with 3 errors and 5 warnings past the limit, omittedErrors ends at
                // 3 and omittedWarnings at 5.
                ++(d.severity == Diagnostic::Severity::Error ? result.omittedErrors : result.omittedWarnings);
                return;
            }
            record(d);
        });
        // Only allocation failures are caught. Each becomes a logged error, and converted stays
        // false.
        try {
            NoProcessor why = NoProcessor::None;
            std::unique_ptr<IProcessor> processor(CreateProcessor(input, settings.options, settings.platform, &why));
            // Process's result is the conversion's success; a fresh processor is made here rather
            // than reusing the plan's.
            if (processor) converted = processor->Process(input, settings.outputFolder);
            else Log(u"Run", kLineNoMemoryForProcessor, LOG_ERROR, "Out of memory: could not allocate the processor for [%ls]", input);
        } catch (const std::bad_alloc&) {
            Log(u"Run", kLineNoMemoryToConvert, LOG_ERROR, "Out of memory: could not allocate the memory to convert [%ls]", input);
        } catch (const std::length_error&) {
            Log(u"Run", kLineBufferTooLarge, LOG_ERROR, "Out of memory: a buffer to convert [%ls] would exceed its largest size", input);
        }
        // Cleared before the summary below, which goes through record directly and so is kept even
        // at the limit.
        SetDiagnosticHook(nullptr);
        if (result.omittedWarnings || result.omittedErrors) {
            Diagnostic d;
            // The summary is an error whenever any errors were dropped, so it shows even in a
            // quiet run. For example, 2 errors and 40 warnings dropped give "2 more errors and 40
            // more warnings not shown".
            d.severity = result.omittedErrors ? Diagnostic::Severity::Error : Diagnostic::Severity::Warning;
            d.message = Platform::Utf8ToUtf16(std::to_string(result.omittedErrors) + " more errors and " +
                                              std::to_string(result.omittedWarnings) + " more warnings not shown (the first " +
                                              std::to_string(kDiagnosticsKept) + " are)");
            record(d);
        }
        // Only a real conversion is stored, never a replay, and only when it succeeded. A refused
        // store marks the input "miss".
        if (cache && converted) {
            // What this conversion printed, without the line every run prints itself.
            InputResult own;
            own.diagnostics = result.diagnostics;
            own.printed.assign(result.printed.begin() + printedBefore, result.printed.end());
            result.cache = cache->Store(key, input, plan, settings, own) ? "stored" : "miss";
        }
    }
    // Called after each input, hit or miss, so a cache problem shows without waiting for the run's
    // end.
    if (cache) cache->TellProblems();
    result.seconds = Platform::MonotonicSeconds() - start;

    // Warnings are counted after the cache step, so -werror fails a replayed input with warnings
    // just as it fails a fresh one. The stored entry keeps its outputs for a later run without
    // -werror.
    const size_t warnings = result.CountWarnings();
    if (converted && settings.warningsFail && warnings > 0) {
        converted = false;
        // Removal results are not checked.
        for (const VxString& output : plan.outputs) Platform::FileRemove(output.View());
        Diagnostic d;
        d.message = Platform::Utf8ToUtf16(std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") +
                                          " treated as errors (-werror); the outputs were removed");
        record(d); // an error: shown however quiet the run
    }
    if (converted) {
        result.status = InputResult::Status::Converted;
        for (const VxString& output : plan.outputs) {
            InputResult::Output o;
            o.path = output.ToUtf8();
            int64_t size = 0;
            // An output whose size cannot be read is left out of the list rather than failing the
            // input.
            if (!Platform::GetFileSizeAndTime(output.View(), &size, nullptr)) continue;
            o.bytes = size;
            result.outputs.push_back(std::move(o));
        }
    } else {
        result.status = InputResult::Status::Failed;
        // Also reached when no processor could be made after a skip reason other than the two
        // named.
        Platform::PrintErr8("Failed to process file [" + input.ToUtf8() + "]\n");
    }
    return result;
}

} // namespace

int RunInputs(const RunSettings& settings)
{
    const size_t count = settings.inputs.Size();
    std::vector<Plan> plans;
    plans.reserve(count);
    // Every input is planned before any is converted, so the overwrite check sees all outputs at
    // once.
    for (const VxString& input : settings.inputs) plans.push_back(PlanInput(input, settings));
    // A refusal returns 1 with nothing converted and no report written.
    if (RefuseOutputsOverInputs(settings, plans)) return 1;
    std::unique_ptr<RunCache> cache;
    // No cache for an empty location; every use below is guarded by this pointer.
    if (!settings.cacheLocation.empty()) cache = std::make_unique<RunCache>(settings.cacheLocation);

    // -plan converts nothing. Inputs without a processor are never listed. Without a cache, each
    // input with a processor is listed, since nothing can show it current.
    if (settings.planOnly) {
        // One line per input whose outputs are missing or not those of its key now.
        for (size_t i = 0; i < count; ++i) {
            if (plans[i].processor.empty()) continue;
            const std::string key = cache ? cache->Key(settings.inputs[i], plans[i], settings) : std::string();
            if (cache && cache->Current(key, plans[i])) continue;
            // The name alone, ending in a NUL with -print0, so a name holding a line feed stays
            // one entry.
            Platform::PrintOut8(settings.inputs[i].ToUtf8() + (settings.planNul ? std::string(1, '\0') : std::string("\n")));
        }
        if (cache) cache->TellProblems();
        return 0;
    }

    std::vector<InputResult> results(count);
    // Only a Failed input stops the run, and never with -keepgoing; Skipped inputs never stop it.
    auto stopAfter = [&](const InputResult& r) { return r.status == InputResult::Status::Failed && !settings.keepGoing; };
    size_t done = 0;
    auto progress = [&](size_t index) {
        // For example, with five inputs and two done, the line reads "[3/5] name".
        Platform::SetStatusLine("[" + std::to_string(done + 1) + "/" + std::to_string(count) + "] " +
                                FileNameOf(settings.inputs[index]));
    };

    // One job, or a single input, runs in this process and prints as it goes (show is true).
    if (settings.jobs <= 1 || count <= 1) {
        for (size_t i = 0; i < count; ++i) {
            progress(i);
            results[i] = ConvertOne(settings.inputs[i], plans[i], settings, cache.get(), true);
            ++done;
            // Later inputs are not attempted and keep default-constructed results.
            if (stopAfter(results[i])) break;
        }
    } else {
        // Each worker process converts one input at a time and sends back what it printed; this
        // process prints each input's lines together, as they arrive.
        Platform::RunInWorkers(
            settings.jobs, count,
            [&](size_t index) {
                // In a worker, show is false: everything the input printed travels back inside the
                // serialized result.
                return SerializeResult(ConvertOne(settings.inputs[index], plans[index], settings, cache.get(), false));
            },
            [&](size_t index, bool finished, const std::string& bytes) {
                InputResult& r = results[index];
                // A worker that ended unfinished, or whose answer does not parse, yields a Failed
                // result printed in the shape of a normal run: the Processing line, one error
                // diagnostic and the failure line.
                if (!finished || !DeserializeResult(bytes, r)) {
                    // r is reset because a failed DeserializeResult may have filled part of it.
                    r = InputResult();
                    r.processor = plans[index].processor;
                    r.status = InputResult::Status::Failed;
                    Platform::PrintOut8("Processing [" + settings.inputs[index].ToUtf8() + "]\n");
                    Diagnostic d;
                    d.message = u"the worker process converting this input ended without an answer";
                    r.diagnostics.push_back(d);
                    Platform::PrintErr8(FormatDiagnostic(settings.inputs[index], d));
                    Platform::PrintErr8("Failed to process file [" + settings.inputs[index].ToUtf8() + "]\n");
                } else {
                    // from is 0 here because the worker printed nothing itself, so the Processing
                    // line is printed too.
                    PrintRecorded(settings.inputs[index], r, settings);
                }
                ++done;
                // Shown only while inputs remain, so the finished run never shows a count past the
                // total.
                if (done < count) progress(index);
                // False once this input should stop the run, matching the serial loop's break.
                return !stopAfter(r);
            });
    }
    // Clears the status line before the summary.
    Platform::SetStatusLine("");

    size_t converted = 0;
    std::vector<size_t> failed;
    for (size_t i = 0; i < count; ++i) {
        // Skipped inputs count as neither, so five inputs with two skipped and none failed report
        // "Successfully processed 3 files".
        if (results[i].status == InputResult::Status::Converted) ++converted;
        if (results[i].status == InputResult::Status::Failed) failed.push_back(i);
    }
    int exitCode = 0;
    if (failed.empty()) {
        Platform::PrintOut8("Successfully processed " + std::to_string(converted) + " files\n");
    } else {
        exitCode = 1;
        // A single failure without -keepgoing was already named by its "Failed to process file"
        // line, so the list is printed only for more failures or with -keepgoing.
        if (settings.keepGoing || failed.size() > 1) {
            std::string names;
            for (size_t i : failed) names += (names.empty() ? "[" : ", [") + settings.inputs[i].ToUtf8() + "]";
            Platform::PrintErr8("Failed to process " + std::to_string(failed.size()) + " of " + std::to_string(count) +
                                " files: " + names + "\n");
        }
    }
    // The report is written even after failures, with the exit code so far. Failing to write it is
    // enough on its own to make the exit code 1.
    if (!settings.reportPath.IsEmpty() && !WriteReport(settings.reportPath, settings, results, exitCode)) {
        Platform::PrintErr8("assetproc: error: cannot write the report [" + settings.reportPath.ToUtf8() + "]\n");
        exitCode = 1;
    }
    return exitCode;
}

int AssetProcessorMain(int argc, const char* const* argv)
{
    // Process-wide setup comes before parsing, so even a usage error runs with dialogs off and the
    // signal handling in place.
    Utilities::Create().SetNoDialogs(true);
    Platform::IgnoreFileSizeSignal();
    Platform::InstallTerminationCleanup();
    RunSettings settings;
    // A value of 0 or more is an exit code that ends the program without converting; a negative
    // value means go on.
    const int early = ParseCommandLine(argc, argv, settings);
    if (early >= 0) {
        // The console is flushed on both returns so buffered output is not lost.
        Platform::FlushConsole();
        return early;
    }
    const int code = RunInputs(settings);
    Platform::FlushConsole();
    return code;
}
