#include "base/Console.h"

#include "platform/Platform.h"

void ConsolePrint(bool toStandardError, std::string_view format, const FmtArg* args, size_t argCount)
{
    std::u16string text;
    if (!VxFormatAppend(text, format, args, argCount)) return;
    // Every console message is a line of its own.
    if (text.empty() || text.back() != u'\n') text.push_back(u'\n');
    if (toStandardError) Platform::PrintErr(text);
    else Platform::PrintOut(text);
}
