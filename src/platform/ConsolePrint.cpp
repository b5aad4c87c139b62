// Printing on both systems: a capture set by a worker takes the bytes, otherwise they go to the
// stream, after the status line was erased and, for standard error, once standard output was
// flushed (what was printed before stays before). How a stream is written and how the status line
// is shown and erased are the twins' (Platform.cpp, PlatformWindows.cpp).
#include "platform/Platform.h"
#include "platform/PlatformInternal.h"

#include <cstdio>

namespace Platform {

namespace {

ConsoleCapture g_capture;
bool g_statusShown = false;

void Print8(bool toStandardError, std::string_view bytes)
{
    if (g_capture) {
        g_capture(toStandardError, bytes);
        return;
    }
    WriteStandard8(toStandardError, bytes);
}

} // namespace

bool ConsoleCaptured()
{
    return static_cast<bool>(g_capture);
}

bool StatusLineShown()
{
    return g_statusShown;
}

void SetStatusLineShown(bool shown)
{
    g_statusShown = shown;
}

void WriteStandard8(bool toStandardError, std::string_view bytes)
{
    if (g_statusShown) {
        std::fflush(stdout);
        EraseStatusLine();
        g_statusShown = false;
    }
    if (!toStandardError) {
        WriteStream(false, bytes);
        return;
    }
    std::fflush(stdout); // what was printed before stays before
    WriteStream(true, bytes);
}

void PrintOut(std::u16string_view text)
{
    Print8(false, Utf16ToUtf8(text));
}

void PrintErr(std::u16string_view text)
{
    Print8(true, Utf16ToUtf8(text));
}

void PrintOut8(std::string_view text)
{
    Print8(false, text);
}

void PrintErr8(std::string_view text)
{
    Print8(true, text);
}

void SetConsoleCapture(ConsoleCapture capture)
{
    g_capture = std::move(capture);
}

void FlushConsole()
{
    std::fflush(stdout);
    std::fflush(stderr);
}

} // namespace Platform
