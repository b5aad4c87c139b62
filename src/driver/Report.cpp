/*
 * Turns input results into three forms. The first is an exact, length-prefixed byte stream that
 * passes one result between processes. The second is a JSON record holding only what a conversion
 * printed and diagnosed, for the cache. The third is the JSON report of the whole run. Each of the
 * first two forms has a reader that appends to a fresh InputResult and rejects bytes or text whose
 * shape or indices do not fit. The byte stream keeps names and printed text byte for byte, while
 * both JSON forms replace invalid UTF-8.
 */
#include "driver/Report.h"

#include "cache/Cache.h"
#include "base/FileAccess.h"
#include "processors/IProcessor.h"
#include "platform/Platform.h"

#include <nlohmann/json.hpp>

#include <cstring>

#ifndef KORDANE_VERSION
#define KORDANE_VERSION "unknown"
#endif

size_t InputResult::CountWarnings() const
{
    size_t n = 0;
    for (const Diagnostic& d : diagnostics) n += d.severity == Diagnostic::Severity::Warning;
    // When some were omitted, the last entry is the line that counts them, not a warning of its own.
    if ((omittedWarnings || omittedErrors) && !diagnostics.empty() &&
        diagnostics.back().severity == Diagnostic::Severity::Warning)
        --n;
    // Example: 1000 kept warnings, a note of warning severity and 5 omitted warnings give 1001 − 1
    // + 5 = 1005.
    return n + static_cast<size_t>(omittedWarnings);
}

// Any value outside the named cases, NotRun included, reads as "not run".
const char* StatusName(InputResult::Status status)
{
    switch (status) {
    case InputResult::Status::Converted: return "converted";
    case InputResult::Status::Skipped: return "skipped";
    case InputResult::Status::Failed: return "failed";
    case InputResult::Status::NotRun: break;
    }
    return "not run";
}

namespace {

// Appends numbers in the host's byte order and layout, and each string as a U64 length followed by
// its bytes; ByteReader expects exactly this layout on a machine of the same byte order.
class ByteWriter {
public:
    void U64(uint64_t v) { m_bytes.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void F64(double v) { m_bytes.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void Str(std::string_view s)
    {
        U64(s.size());
        m_bytes.append(s);
    }
    std::string Take() { return std::move(m_bytes); }

private:
    std::string m_bytes;
};

// Reads from a string it only references, so that string must outlive the reader; a read fails
// without advancing when fewer bytes remain than it asks for.
class ByteReader {
public:
    explicit ByteReader(const std::string& bytes) : m_bytes(bytes) {}
    bool U64(uint64_t& v) { return Raw(&v, sizeof v); }
    bool F64(double& v) { return Raw(&v, sizeof v); }
    bool Str(std::string& s)
    {
        uint64_t n = 0;
        // Checking the length prefix against the bytes that remain, before assign, rejects a
        // damaged length instead of reading past the end.
        if (!U64(n) || n > m_bytes.size() - m_at) return false;
        s.assign(m_bytes, m_at, static_cast<size_t>(n));
        m_at += static_cast<size_t>(n);
        return true;
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    bool Raw(void* p, size_t n)
    {
        // m_at never exceeds the size, so this subtraction cannot wrap.
        if (n > m_bytes.size() - m_at) return false;
        std::memcpy(p, m_bytes.data() + m_at, n);
        m_at += n;
        return true;
    }
    const std::string& m_bytes;
    size_t m_at = 0;
};

// Any value other than x360 or ps3 is reported as "pc".
std::string PlatformName(uint32_t platform)
{
    if (platform == kPlatformX360) return "x360";
    if (platform == kPlatformPS3) return "ps3";
    return "pc";
}

} // namespace

// The field order here must match DeserializeResult step by step; messages are converted from
// UTF-16 to UTF-8, and every other field is copied as stored.
std::string SerializeResult(const InputResult& r)
{
    ByteWriter w;
    w.U64(static_cast<uint64_t>(r.status));
    w.Str(r.processor);
    w.U64(r.outputs.size());
    for (const InputResult::Output& o : r.outputs) {
        w.Str(o.path);
        w.U64(static_cast<uint64_t>(o.bytes));
    }
    w.U64(r.diagnostics.size());
    for (const Diagnostic& d : r.diagnostics) {
        w.U64(static_cast<uint64_t>(d.severity));
        w.U64(d.line);
        w.U64(d.column);
        w.Str(Platform::Utf16ToUtf8(d.message));
    }
    w.U64(r.omittedWarnings);
    w.U64(r.omittedErrors);
    w.F64(r.seconds);
    w.U64(r.printed.size());
    for (const InputResult::Printed& p : r.printed) {
        w.U64(p.kind);
        w.Str(p.text);
        w.U64(p.diag);
    }
    w.Str(r.cache);
    return w.Take();
}

bool DeserializeResult(const std::string& bytes, InputResult& out)
{
    ByteReader r(bytes);
    uint64_t status = 0, count = 0;
    // Status values above Failed are rejected, so the cast below stays inside the enum.
    if (!r.U64(status) || status > static_cast<uint64_t>(InputResult::Status::Failed) || !r.Str(out.processor)) return false;
    out.status = static_cast<InputResult::Status>(status);
    // Counts come from the bytes, but every element must read further bytes, so a damaged, huge
    // count fails once the bytes run out.
    if (!r.U64(count)) return false;
    for (uint64_t i = 0; i < count; ++i) {
        InputResult::Output o;
        uint64_t size = 0;
        if (!r.Str(o.path) || !r.U64(size)) return false;
        o.bytes = static_cast<int64_t>(size);
        out.outputs.push_back(std::move(o));
    }
    if (!r.U64(count)) return false;
    for (uint64_t i = 0; i < count; ++i) {
        Diagnostic d;
        uint64_t severity = 0, line = 0, column = 0;
        std::string message;
        if (!r.U64(severity) || !r.U64(line) || !r.U64(column) || !r.Str(message)) return false;
        // Any nonzero severity reads as Error; line and column keep only their low 32 bits.
        d.severity = severity ? Diagnostic::Severity::Error : Diagnostic::Severity::Warning;
        d.line = static_cast<uint32_t>(line);
        d.column = static_cast<uint32_t>(column);
        d.message = Platform::Utf8ToUtf16(message);
        out.diagnostics.push_back(std::move(d));
    }
    if (!r.U64(out.omittedWarnings) || !r.U64(out.omittedErrors) || !r.F64(out.seconds) || !r.U64(count)) return false;
    for (uint64_t i = 0; i < count; ++i) {
        InputResult::Printed p;
        uint64_t kind = 0, diag = 0;
        // Diagnostics are read before the printed list, so a Diag entry's index can be checked
        // against them.
        if (!r.U64(kind) || kind > InputResult::Printed::Diag || !r.Str(p.text) || !r.U64(diag) ||
            (kind == InputResult::Printed::Diag && diag >= out.diagnostics.size()))
            return false;
        p.kind = static_cast<InputResult::Printed::Kind>(kind);
        p.diag = static_cast<uint32_t>(diag);
        out.printed.push_back(std::move(p));
    }
    if (!r.Str(out.cache)) return false;
    // Trailing bytes also count as damage.
    return r.AtEnd();
}

// Keeps only the printed lines and diagnostics, with no input name, status, outputs or timing.
// Each printed entry is a one-key object, {"diagnostic": index}, {"err": text} or {"out": text};
// the whole record is written on one line with invalid UTF-8 replaced.
std::string RecordText(const InputResult& r)
{
    nlohmann::ordered_json doc;
    nlohmann::ordered_json printed = nlohmann::ordered_json::array();
    for (const InputResult::Printed& p : r.printed) {
        if (p.kind == InputResult::Printed::Diag) printed.push_back({{"diagnostic", p.diag}});
        else printed.push_back({{p.kind == InputResult::Printed::Err ? "err" : "out", p.text}});
    }
    nlohmann::ordered_json diagnostics = nlohmann::ordered_json::array();
    for (const Diagnostic& d : r.diagnostics)
        diagnostics.push_back({{"error", d.severity == Diagnostic::Severity::Error}, {"line", d.line}, {"column", d.column},
                               {"message", Platform::Utf16ToUtf8(d.message)}});
    doc["printed"] = printed;
    doc["diagnostics"] = diagnostics;
    return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool ParseRecord(const std::string& text, InputResult& out)
{
    // Parsing without exceptions turns malformed text into a discarded value, while missing keys
    // or wrong types below throw and are caught; either way the function returns false.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return false;
    try {
        for (const nlohmann::json& d : doc.at("diagnostics")) {
            Diagnostic diag;
            diag.severity = d.at("error").get<bool>() ? Diagnostic::Severity::Error : Diagnostic::Severity::Warning;
            diag.line = d.at("line").get<uint32_t>();
            diag.column = d.at("column").get<uint32_t>();
            diag.message = Platform::Utf8ToUtf16(d.at("message").get<std::string>());
            out.diagnostics.push_back(std::move(diag));
        }
        for (const nlohmann::json& p : doc.at("printed")) {
            InputResult::Printed item;
            if (p.contains("diagnostic")) {
                item.kind = InputResult::Printed::Diag;
                item.diag = p.at("diagnostic").get<uint32_t>();
                // An index beyond the diagnostics already read rejects the record.
                if (item.diag >= out.diagnostics.size()) return false;
            } else if (p.contains("err")) {
                item.kind = InputResult::Printed::Err;
                item.text = p.at("err").get<std::string>();
            } else {
                item.kind = InputResult::Printed::Out;
                item.text = p.at("out").get<std::string>();
            }
            out.printed.push_back(std::move(item));
        }
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    return true;
}

bool WriteReport(const VxString& path, const RunSettings& settings, const std::vector<InputResult>& results,
                 int exitCode)
{
    using nlohmann::ordered_json;
    ordered_json doc;
    doc["converter"] = {{"name", "assetproc"}, {"version", KORDANE_VERSION}};
    ordered_json options = ordered_json::array();
    for (const VxString& o : settings.options) options.push_back(o.ToUtf8());
    doc["settings"] = {{"platform", PlatformName(settings.platform)},
                       {"outdir", settings.outputFolder.ToUtf8()},
                       {"options", options},
                       {"jobs", settings.jobs},
                       {"keepgoing", settings.keepGoing},
                       {"quiet", settings.quiet},
                       {"werror", settings.warningsFail}};
    if (!settings.cacheLocation.empty()) {
        size_t hits = 0;
        // Hits are counted only when a cache location is set, from the results whose cache field
        // reads "hit".
        for (const InputResult& r : results) hits += r.cache == "hit";
        doc["settings"]["cache"] = Cache::PrintableLocation(settings.cacheLocation);
        doc["cache"] = {{"hits", hits}};
    }
    ordered_json inputs = ordered_json::array();
    // counts is indexed by the status value, NotRun 0 through Failed 3, which the summary maps
    // back to names.
    size_t counts[4] = {};
    for (size_t i = 0; i < results.size(); ++i) {
        const InputResult& r = results[i];
        ++counts[static_cast<size_t>(r.status)];
        ordered_json entry;
        // Results and settings.inputs correspond by index; a result beyond the inputs gets an
        // empty name.
        entry["input"] = i < settings.inputs.Size() ? settings.inputs[i].ToUtf8() : std::string();
        entry["processor"] = r.processor.empty() ? ordered_json(nullptr) : ordered_json(r.processor);
        entry["status"] = StatusName(r.status);
        ordered_json outputs = ordered_json::array();
        for (const InputResult::Output& o : r.outputs) outputs.push_back({{"path", o.path}, {"bytes", o.bytes}});
        entry["outputs"] = outputs;
        ordered_json diagnostics = ordered_json::array();
        for (const Diagnostic& d : r.diagnostics) {
            ordered_json item;
            item["severity"] = d.severity == Diagnostic::Severity::Error ? "error" : "warning";
            // A line or column of 0 means not known and is written as null.
            item["line"] = d.line ? ordered_json(d.line) : ordered_json(nullptr);
            item["column"] = d.column ? ordered_json(d.column) : ordered_json(nullptr);
            item["message"] = Platform::Utf16ToUtf8(d.message);
            diagnostics.push_back(item);
        }
        entry["diagnostics"] = diagnostics;
        entry["seconds"] = r.seconds;
        if (!r.cache.empty()) entry["cache"] = r.cache;
        inputs.push_back(entry);
    }
    doc["inputs"] = inputs;
    doc["summary"] = {{"converted", counts[1]}, {"skipped", counts[2]}, {"failed", counts[3]}, {"not_run", counts[0]}};
    doc["exit_code"] = exitCode;
    // Names that are not valid UTF-8 keep their readable part (U+FFFD for the rest).
    const std::string text = doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";

    // The report is written through an OutputGroup. A failed open or a short write returns false
    // before committing; otherwise the inner scope closes the file before Commit, whose result is
    // returned.
    OutputGroup group;
    {
        FileAccess file(path, FileAccess::kGenericWrite, FileAccess::kCreateAlways, &group);
        if (!file.IsValid()) return false;
        if (file.Write(text.data(), 1, static_cast<uint32_t>(text.size())) != text.size()) return false;
    }
    return group.Commit();
}
