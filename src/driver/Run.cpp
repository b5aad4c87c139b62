#include "Run.h"

#include "CreateProcessor.h"
#include "Diagnostics.h"
#include "IProcessor.h"
#include "Platform.h"
#include "Report.h"
#include "Utilities.h"
#include "VxLog.h"

#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace {

std::string Utf8(const VxString& s)
{
    return Platform::Utf16ToUtf8(s.View());
}

// "INPUT:LINE:COLUMN: error: message", the form compilers print.
std::string FormatDiagnostic(const VxString& input, const Diagnostic& d)
{
    std::string text = Utf8(input);
    if (d.line) {
        text += ":" + std::to_string(d.line);
        if (d.column) text += ":" + std::to_string(d.column);
    }
    text += d.severity == Diagnostic::Severity::Error ? ": error: " : ": warning: ";
    text += Platform::Utf16ToUtf8(d.message);
    text += "\n";
    return text;
}

// What an input will become, known before anything is converted.
struct Plan {
    NoProcessor why = NoProcessor::None;
    std::string processor;
    VxDynArray<VxString> outputs;
};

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
    std::map<Platform::FileId, uint32_t> inputs;
    for (uint32_t i = 0; i < settings.inputs.Size(); ++i) {
        Platform::FileId id;
        if (Platform::GetFileId(settings.inputs[i].View(), &id)) inputs.emplace(id, i);
    }
    Platform::FileId reportId;
    if (!settings.reportPath.IsEmpty() && Platform::GetFileId(settings.reportPath.View(), &reportId)) {
        const auto found = inputs.find(reportId);
        if (found != inputs.end()) {
            Platform::PrintErr8("assetproc: error: the report [" + Utf8(settings.reportPath) + "] would replace the input [" +
                                Utf8(settings.inputs[found->second]) + "]. Nothing was converted.\n");
            return true;
        }
    }
    for (uint32_t i = 0; i < plans.size(); ++i)
        for (const VxString& output : plans[i].outputs) {
            Platform::FileId id;
            if (!Platform::GetFileId(output.View(), &id)) continue;
            const auto found = inputs.find(id);
            if (found == inputs.end()) continue;
            Platform::PrintErr8("assetproc: error: the output [" + Utf8(output) + "] of [" + Utf8(settings.inputs[i]) +
                                "] would replace the input [" + Utf8(settings.inputs[found->second]) +
                                "]; choose another -outdir. Nothing was converted.\n");
            return true;
        }
    return false;
}

// Converts one input, printing as it goes; what it printed is also kept when `keepConsole`.
InputResult ConvertOne(const VxString& input, const Plan& plan, const RunSettings& settings)
{
    InputResult result;
    result.processor = plan.processor;
    Platform::PrintOut8("Processing [" + Utf8(input) + "]\n");
    if (plan.processor.empty()) {
        result.status = InputResult::Status::Skipped;
        if (plan.why == NoProcessor::MeshWithoutOption)
            Platform::PrintErr8("Skipped [" + Utf8(input) +
                                "]: mesh exports are converted only with the option word mmdtogff "
                                "(assetproc mmdtogff ... " + Utf8(input) + ")\n");
        else if (plan.why == NoProcessor::UnknownKind)
            Platform::PrintErr8("No processor found for file [" + Utf8(input) + "]\n");
        else result.status = InputResult::Status::Failed; // no memory for the processor
        if (result.status != InputResult::Status::Failed) return result;
    }

    SetDiagnosticHook([&](const Diagnostic& d) {
        if (result.diagnostics.size() >= kDiagnosticsKept) {
            ++(d.severity == Diagnostic::Severity::Error ? result.omittedErrors : result.omittedWarnings);
            return;
        }
        result.diagnostics.push_back(d);
        if (d.severity == Diagnostic::Severity::Error || !settings.quiet) Platform::PrintErr8(FormatDiagnostic(input, d));
    });
    const double start = Platform::MonotonicSeconds();
    bool converted = false;
    try {
        NoProcessor why = NoProcessor::None;
        std::unique_ptr<IProcessor> processor(CreateProcessor(input, settings.options, settings.platform, &why));
        if (processor) converted = processor->Process(input, settings.outputFolder);
        else Log(u"Run", 1, LOG_ERROR, "Out of memory: could not allocate the processor for [%ls]", input);
    } catch (const std::bad_alloc&) {
        Log(u"Run", 2, LOG_ERROR, "Out of memory: could not allocate the memory to convert [%ls]", input);
    } catch (const std::length_error&) {
        Log(u"Run", 3, LOG_ERROR, "Out of memory: a buffer to convert [%ls] would exceed its largest size", input);
    }
    result.seconds = Platform::MonotonicSeconds() - start;
    SetDiagnosticHook(nullptr);
    if (result.omittedWarnings || result.omittedErrors) {
        Diagnostic d;
        d.severity = result.omittedErrors ? Diagnostic::Severity::Error : Diagnostic::Severity::Warning;
        d.message = Platform::Utf8ToUtf16(std::to_string(result.omittedErrors) + " more errors and " +
                                          std::to_string(result.omittedWarnings) + " more warnings not shown (the first " +
                                          std::to_string(kDiagnosticsKept) + " are)");
        result.diagnostics.push_back(d);
        if (result.omittedErrors || !settings.quiet) Platform::PrintErr8(FormatDiagnostic(input, d));
    }

    const size_t warnings = result.CountWarnings();
    if (converted && settings.warningsFail && warnings > 0) {
        converted = false;
        for (const VxString& output : plan.outputs) Platform::FileRemove(output.View());
        Diagnostic d;
        d.message = Platform::Utf8ToUtf16(std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") +
                                          " treated as errors (-werror); the outputs were removed");
        result.diagnostics.push_back(d);
        Platform::PrintErr8(FormatDiagnostic(input, d));
    }
    if (converted) {
        result.status = InputResult::Status::Converted;
        for (const VxString& output : plan.outputs) {
            InputResult::Output o;
            o.path = Utf8(output);
            std::string ignored;
            int error = 0;
            const Platform::FileHandle f = Platform::FileOpen(output.View(), Platform::OpenMode::ReadExisting, &error);
            if (f == Platform::kInvalidFile) continue;
            o.bytes = Platform::FileSize(f);
            Platform::FileClose(f);
            result.outputs.push_back(std::move(o));
        }
    } else {
        result.status = InputResult::Status::Failed;
        Platform::PrintErr8("Failed to process file [" + Utf8(input) + "]\n");
    }
    return result;
}

std::string BaseName(const VxString& path)
{
    const uint32_t separator = path.FindLastSeparator();
    return Utf8(separator == VxString::npos ? path : path.Substring(separator + 1));
}

} // namespace

int RunInputs(const RunSettings& settings)
{
    const size_t count = settings.inputs.Size();
    std::vector<Plan> plans;
    plans.reserve(count);
    for (const VxString& input : settings.inputs) plans.push_back(PlanInput(input, settings));
    if (RefuseOutputsOverInputs(settings, plans)) return 1;

    std::vector<InputResult> results(count);
    auto stopAfter = [&](const InputResult& r) { return r.status == InputResult::Status::Failed && !settings.keepGoing; };
    size_t done = 0;
    auto progress = [&](size_t index) {
        Platform::SetStatusLine("[" + std::to_string(done + 1) + "/" + std::to_string(count) + "] " +
                                BaseName(settings.inputs[index]));
    };

    if (settings.jobs <= 1 || count <= 1) {
        for (size_t i = 0; i < count; ++i) {
            progress(i);
            results[i] = ConvertOne(settings.inputs[i], plans[i], settings);
            ++done;
            if (stopAfter(results[i])) break;
        }
    } else {
        // Each worker process converts one input at a time and sends back what it printed; this
        // process prints each input's lines together, as they arrive.
        Platform::RunInWorkers(
            settings.jobs, count,
            [&](size_t index) {
                InputResult r;
                Platform::SetConsoleCapture([&r](bool toError, std::string_view bytes) {
                    if (!r.console.empty() && r.console.back().first == toError) r.console.back().second.append(bytes);
                    else r.console.emplace_back(toError, std::string(bytes));
                });
                InputResult converted = ConvertOne(settings.inputs[index], plans[index], settings);
                Platform::SetConsoleCapture(nullptr);
                converted.console = std::move(r.console);
                return SerializeResult(converted);
            },
            [&](size_t index, bool finished, const std::string& bytes) {
                InputResult& r = results[index];
                if (!finished || !DeserializeResult(bytes, r)) {
                    r = InputResult();
                    r.processor = plans[index].processor;
                    r.status = InputResult::Status::Failed;
                    Platform::PrintOut8("Processing [" + Utf8(settings.inputs[index]) + "]\n");
                    Diagnostic d;
                    d.message = u"the worker process converting this input ended without an answer";
                    r.diagnostics.push_back(d);
                    Platform::PrintErr8(FormatDiagnostic(settings.inputs[index], d));
                    Platform::PrintErr8("Failed to process file [" + Utf8(settings.inputs[index]) + "]\n");
                } else {
                    for (const auto& [toError, text] : r.console) {
                        if (toError) Platform::PrintErr8(text);
                        else Platform::PrintOut8(text);
                    }
                }
                ++done;
                if (done < count) progress(index);
                return !stopAfter(r);
            });
    }
    Platform::SetStatusLine("");

    size_t converted = 0;
    std::vector<size_t> failed;
    for (size_t i = 0; i < count; ++i) {
        if (results[i].status == InputResult::Status::Converted) ++converted;
        if (results[i].status == InputResult::Status::Failed) failed.push_back(i);
    }
    int exitCode = 0;
    if (failed.empty()) {
        Platform::PrintOut8("Successfully processed " + std::to_string(converted) + " files\n");
    } else {
        exitCode = 1;
        if (settings.keepGoing || failed.size() > 1) {
            std::string names;
            for (size_t i : failed) names += (names.empty() ? "[" : ", [") + Utf8(settings.inputs[i]) + "]";
            Platform::PrintErr8("Failed to process " + std::to_string(failed.size()) + " of " + std::to_string(count) +
                                " files: " + names + "\n");
        }
    }
    if (!settings.reportPath.IsEmpty() && !WriteReport(settings.reportPath, settings, results, exitCode)) {
        Platform::PrintErr8("assetproc: error: cannot write the report [" + Utf8(settings.reportPath) + "]\n");
        exitCode = 1;
    }
    return exitCode;
}

int AssetProcessorMain(int argc, const char* const* argv)
{
    Utilities::Create().SetNoDialogs(true);
    Platform::IgnoreFileSizeSignal();
    Platform::InstallTerminationCleanup();
    RunSettings settings;
    const int early = ParseCommandLine(argc, argv, settings);
    if (early >= 0) {
        Platform::FlushConsole();
        return early;
    }
    const int code = RunInputs(settings);
    Platform::FlushConsole();
    return code;
}
