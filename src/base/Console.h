// Formatted wide printing to the console (UTF-8 on the way out); a message that does not end in
// a line feed gets one.
#pragma once

#include "base/VxFormat.h"

void ConsolePrint(bool toStandardError, std::string_view format, const FmtArg* args, size_t argCount);

// Standard output.
template <typename... A>
void ConsoleOut(std::string_view format, const A&... args)
{
    const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
    ConsolePrint(false, format, list, sizeof...(A));
}

// Standard error.
template <typename... A>
void ConsoleErr(std::string_view format, const A&... args)
{
    const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
    ConsolePrint(true, format, list, sizeof...(A));
}
