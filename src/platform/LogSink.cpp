// Where a log line goes, on both systems: the sink named by ASSETPROC_LOG ("stderr", or a file
// path to append to), read once, and the attached debugger. The calls that reach them are the
// twins' (Platform.cpp, PlatformWindows.cpp).
#include "platform/Platform.h"
#include "platform/PlatformInternal.h"

#include <mutex>

namespace Platform {

namespace {

enum class SinkKind { Unread, None, Stderr, File };

struct LogSink {
    std::mutex lock;
    SinkKind kind = SinkKind::Unread;
    std::string path;
    bool debugger = false;
};

LogSink& Sink()
{
    static LogSink sink;
    return sink;
}

void ReadSinkSetting(LogSink& sink)
{
    if (sink.kind == SinkKind::Unread) {
        sink.path = GetEnvironment("ASSETPROC_LOG");
        if (sink.path.empty()) sink.kind = SinkKind::None;
        else if (sink.path == "stderr") sink.kind = SinkKind::Stderr;
        else sink.kind = SinkKind::File;
        sink.debugger = IsDebuggerPresent(); // read once: asking the system is not cheap per line
    }
}

} // namespace

bool DebugOutputActive()
{
    LogSink& sink = Sink();
    std::lock_guard<std::mutex> guard(sink.lock);
    ReadSinkSetting(sink);
    return sink.kind != SinkKind::None || sink.debugger;
}

void DebugOutput(std::u16string_view line)
{
    LogSink& sink = Sink();
    std::lock_guard<std::mutex> guard(sink.lock);
    ReadSinkSetting(sink);
    const std::string bytes = Utf16ToUtf8(line);
    if (sink.debugger && SendLogLineToDebugger(line, bytes)) return;
    if (sink.kind == SinkKind::Stderr) WriteLogLineToStandardError(bytes);
    else if (sink.kind == SinkKind::File) AppendLogLine(sink.path, bytes);
}

} // namespace Platform
