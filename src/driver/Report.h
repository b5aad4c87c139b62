// What happened to each input of a run: the console summary and the JSON report are made from it.
#pragma once

#include "base/Diagnostics.h"
#include "driver/RunSettings.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct InputResult {
    enum class Status : uint8_t { NotRun, Converted, Skipped, Failed };
    Status status = Status::NotRun;
    std::string processor; // empty when no processor takes the input
    struct Output {
        std::string path;
        int64_t bytes = 0;
    };
    std::vector<Output> outputs;
    std::vector<Diagnostic> diagnostics; // at most kDiagnosticsKept of the conversion's, then the note
    uint64_t omittedWarnings = 0;        // beyond kDiagnosticsKept: counted, not kept or printed
    uint64_t omittedErrors = 0;
    double seconds = 0;
    // What the conversion printed, in order: worker processes send it to the one that prints, the
    // cache stores it with the outputs.
    struct Printed {
        enum Kind : uint8_t { Out, Err, Diag };
        Kind kind = Out;
        std::string text;  // Out, Err
        uint32_t diag = 0; // Diag: the index in diagnostics
    };
    std::vector<Printed> printed;
    // "hit", "stored" (a miss converted and stored), "miss" (converted, not stored); empty
    // without a cache.
    std::string cache;

    // Every warning of the conversion, the omitted ones included.
    size_t CountWarnings() const;
};

// The diagnostics of one input that are printed and kept (for the report and -werror's count):
// an input with a warning per element could otherwise print and keep millions of lines, costing
// more memory than its own tree; a person reads the first few hundred. The rest are counted and
// summed up in one last line.
constexpr size_t kDiagnosticsKept = 1000;

const char* StatusName(InputResult::Status status);

// The bytes a worker process sends for one input, and back (false for damaged bytes; outResult
// must be fresh). The whole result, byte for byte: what was printed and the names in it need not
// be UTF-8, and JSON text (the cache's record below) cannot hold such bytes without replacing them.
std::string SerializeResult(const InputResult& result);
bool DeserializeResult(const std::string& bytes, InputResult& outResult);

// What a conversion printed and reported, as the cache stores it (JSON text, readable in the
// store), and back: only what a cache hit replays, with the input's name already taken out.
std::string RecordText(const InputResult& result);
bool ParseRecord(const std::string& text, InputResult& outResult);

// The JSON document of a run; false when the file cannot be written.
bool WriteReport(const VxString& path, const RunSettings& settings, const std::vector<InputResult>& results,
                 int exitCode);
