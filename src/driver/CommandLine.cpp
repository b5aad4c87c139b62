// The command line: keywords (ASCII case folded), option words (exact), inputs.
#include "driver/CommandLine.h"

#include "cache/Cache.h"
#include "driver/CreateProcessor.h"
#include "platform/Platform.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#ifndef KORDANE_VERSION
#define KORDANE_VERSION "unknown"
#endif

namespace {

// Printed after the program name, on standard output with exit code 1, only when no argument is
// given.
const char kUsageTail[] =
    " [-outdir <out-dir>] [-platform <x360,pc,ps3>] [options] [-indir<input-directory> / <input-file>]\n";

// Printed on standard output with exit code 0 by -h, --help or -help in any case; this is checked
// before any other argument is read.
const char kHelp[] =
    "Usage: assetproc [keywords] [option words] INPUT... | -indir FOLDER\n"
    "Converts art tool exports to the engine's GFF V4.0 files and byte-swaps finished GFF files.\n"
    "\n"
    "Inputs: every argument that is not a keyword, a keyword's value or an option word, in order.\n"
    "  *.evt -> .evt, *.anb -> .anb, *.ani.xml -> .ani and .gad, *mmh.xml -> .mmh and .phy,\n"
    "  *msh.xml and *mdi.xml -> MESH file (with mmdtogff); any file with byteswapgff.\n"
    "  An argument after -- is always an input.\n"
    "\n"
    "Keywords (any letter case):\n"
    "  -outdir DIR       output folder (default: the current folder)\n"
    "  -platform NAME    pc (little-endian, default), x360 or ps3 (big-endian)\n"
    "  -indir DIR        adds every regular file directly in DIR, in name order\n"
    "  -report FILE      writes a JSON report of the run to FILE\n"
    "  -jobs N           converts in N parallel worker processes (default 1)\n"
    "  -keepgoing        tries every input after a failure; exit 1 if any failed\n"
    "  -quiet            does not print warnings\n"
    "  -werror           fails an input that has warnings (its outputs are removed)\n"
    "  -cache LOCATION   takes outputs from, and stores them in, the cache at LOCATION: a folder\n"
    "                    (local or shared) or an http(s) URL of a Bazel-style remote cache\n"
    "  -plan             lists the inputs whose outputs are missing or not those the cache\n"
    "                    holds for them now, converts nothing (-print0: each name ends in NUL)\n"
    "  -h, --help        prints this text\n"
    "  --version         prints the converter's version\n"
    "\n"
    "Option words (exact case):\n"
    "  mmdtogff          converts mesh exports (*msh.xml, *mdi.xml); without it they are skipped\n"
    "  byteswapgff       byte-swaps every input as a finished GFF file into the platform's order\n"
    "\n"
    "Diagnostics: errors and warnings of each input on standard error as\n"
    "  INPUT:LINE:COLUMN: error: MESSAGE   (INPUT: error: MESSAGE where the line is not known)\n"
    "\n"
    "Environment:\n"
    "  ASSETPROC_LOG     the full log: \"stderr\", or a file to append to (off when unset)\n"
    "  ASSETPROC_CACHE   the cache location when -cache is not given\n"
    "  ASSETPROC_CACHE_TIMEOUT  seconds an HTTP cache request may take (default 10)\n"
    "  VxLog.ini         in the working folder: switches the log's types on and off\n"
    "\n"
    "Exit codes: 0 every input converted or skipped; 1 a conversion failed, an output would\n"
    "  replace an input, or no argument was given; 2 a usage error or an unknown platform.\n";

enum class Keyword { OutDir, Platform, InDir, Report, Jobs, KeepGoing, Quiet, WError, CacheAt, Plan, Print0 };
// One known keyword: its lower-case spelling, which ParseCommandLine compares against the argument
// folded by Lower, and whether the next argument is consumed as its value.
struct KeywordRow {
    const char* name;
    Keyword keyword;
    bool takesValue;
};
const KeywordRow kKeywords[] = {
    {"-outdir", Keyword::OutDir, true},     {"-platform", Keyword::Platform, true},
    {"-indir", Keyword::InDir, true},       {"-report", Keyword::Report, true},
    {"-jobs", Keyword::Jobs, true},         {"-keepgoing", Keyword::KeepGoing, false},
    {"-quiet", Keyword::Quiet, false},      {"-werror", Keyword::WError, false},
    {"-cache", Keyword::CacheAt, true},     {"-plan", Keyword::Plan, false},
    {"-print0", Keyword::Print0, false},
};

bool IsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// Folds only the ASCII letters A to Z; every other byte, UTF-8 sequences included, passes
// unchanged, so keywords match in any letter case without altering non-ASCII text.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// Edits (insert, delete, replace, swap of neighbours) that turn a into b.
size_t EditDistance(const std::string& a, const std::string& b)
{
    // d[i][j] is the edit count between the first i characters of a and the first j characters of
    // b, so the table holds (a+1) by (b+1) entries.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Swapping two neighbours costs one edit, not two: "-outdri" against "-outdir" reaches
            // 1 here, where two replacements would give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The keyword or option word nearest to a mistyped argument, or empty when none is near.
std::string Suggest(std::string_view argument)
{
    std::vector<std::string> candidates;
    for (const KeywordRow& k : kKeywords) candidates.emplace_back(k.name);
    candidates.emplace_back("--help");
    candidates.emplace_back("--version");
    for (const char16_t* word : kOptionWords) candidates.push_back(Platform::Utf16ToUtf8(word));
    // Folding the typed word lets "-OUTDR" match "-outdir". It also lets an option word typed in
    // capitals match its lower-case spelling, which UsageError then points out.
    const std::string typed = Lower(argument);
    std::string best;
    // Starting at 3 keeps only matches of at most two edits; because the comparison below is
    // strict, the first candidate of a tie wins.
    size_t bestDistance = 3; // at most two edits
    for (const std::string& c : candidates) {
        size_t distance = EditDistance(typed, c);
        // A keyword typed without its dash, or with two.
        if (c[0] == '-' && c[1] != '-') {
            // Adding or removing one dash is free: "outdir" against "-outdir" and "--quiet"
            // against "-quiet" both count 0.
            distance = std::min({distance, EditDistance("-" + typed, c), EditDistance(typed, "-" + c)});
        }
        // The distance may be at most a third of the candidate's length, with a floor of 3. For
        // "-plan" (5 characters) one edit passes and two do not; for "-keepgoing" (10) two pass.
        if (distance < bestDistance && distance * 3 <= std::max<size_t>(c.size(), 3)) {
            bestDistance = distance;
            best = c;
        }
    }
    return best;
}

// Prints the message on standard error, with a suggestion when the argument is near a known word
// and then the pointer to --help; returns 2, the usage-error exit code.
int UsageError(const std::string& message, std::string_view argument = {})
{
    std::string text = "assetproc: " + message;
    if (!argument.empty()) {
        const std::string near = Suggest(argument);
        if (!near.empty()) {
            text += " (did you mean " + near + "?";
            // When the argument differs from an option word only in letter case (e.g. "MMDTOGFF"),
            // the note explains why the exact spelling is needed.
            if (Lower(argument) == near && near[0] != '-') text += " option words are case-sensitive";
            text += ")";
        }
    }
    text += "\nRun 'assetproc --help' for the usage.\n";
    Platform::PrintErr8(text);
    return 2;
}

// The regular files directly in the folder, in name order (byte order of their UTF-8 names).
bool AddFolderFiles(const VxString& folder, VxDynArray<VxString>& ioInputs, int* outError)
{
    // The names are collected as UTF-8 so that std::sort orders them by bytes, independent of the
    // order in which EnumerateFiles yields them.
    std::vector<std::string> names;
    // The converter's own files of a run in progress or killed (NAME.tmp-PID-N, NAME.tmp-lock)
    // are not exports.
    if (!Platform::EnumerateFiles(folder.View(),
                                  [&](std::u16string_view name) {
                                      if (!Platform::IsTemporaryFileName(name)) names.push_back(Platform::Utf16ToUtf8(name));
                                  },
                                  outError))
        return false;
    std::sort(names.begin(), names.end());
    VxString prefix = folder;
    // A folder given as "art" yields "art/a.evt"; a folder given as "art/" or "art\" is used as it
    // is.
    if (!prefix.IsEmpty() && !IsSeparator(prefix[prefix.Length() - 1])) prefix.Append(u'/');
    for (const std::string& name : names) {
        VxString path = prefix;
        path.Append(Platform::Utf8ToUtf16(name));
        ioInputs.Add(std::move(path));
    }
    // Returns false only when enumeration fails, and then ioInputs is untouched; an empty folder
    // adds nothing and still succeeds.
    return true;
}

} // namespace

// Works in two passes. The first looks only for help and version; the second reads everything
// else. So "assetproc -jobs x --help" prints the help instead of failing on -jobs.
int ParseCommandLine(int argc, const char* const* argv, RunSettings& outSettings)
{
    // With no argument at all, the short usage goes to standard output, outSettings is not
    // touched, and the exit code is 1 rather than the usage-error 2.
    if (argc < 2) {
        const char* program = (argc > 0 && argv[0]) ? argv[0] : "assetproc";
        Platform::PrintOut8("Incorrect arguments. Usage: ");
        Platform::PrintOut8(program);
        Platform::PrintOut8(kUsageTail);
        return 1;
    }
    outSettings = RunSettings();
    outSettings.outputFolder = VxString(u"./");
    outSettings.platform = kPlatformPC;
    outSettings.cacheLocation = Platform::GetEnvironment("ASSETPROC_CACHE");

    bool folderGiven = false;
    bool inputsOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view current = argv[i] ? argv[i] : "";
        // Stops at "--", so an input named "--help" or "--version" after it is converted, not
        // obeyed.
        if (current == "--") break;
        if (current == "-h" || current == "--help" || Lower(current) == "-help") {
            Platform::PrintOut8(kHelp);
            return 0;
        }
        if (current == "--version" || Lower(current) == "-version") {
            Platform::PrintOut8("assetproc " KORDANE_VERSION "\nconverter identity " + std::string(Cache::ConverterIdentity()) + "\n");
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string current = argv[i] ? argv[i] : "";
        const VxString word(current.c_str());
        if (inputsOnly) {
            // After "--", every argument must name an existing path, even one that starts with a
            // dash.
            if (!Platform::PathExists(word.View())) return UsageError("no such input file [" + current + "]");
            outSettings.inputs.Add(word);
            continue;
        }
        if (current == "--") {
            inputsOnly = true;
            continue;
        }
        const KeywordRow* keyword = nullptr;
        for (const KeywordRow& k : kKeywords)
            if (Lower(current) == k.name) keyword = &k;
        if (keyword) {
            VxString value;
            if (keyword->takesValue) {
                if (i + 1 >= argc || !argv[i + 1])
                    return UsageError(std::string("the keyword ") + keyword->name + " needs a value");
                // The next argument is consumed whatever it looks like, so "-report -quiet" writes
                // the report to a file named "-quiet".
                value = VxString(argv[++i]);
            }
            switch (keyword->keyword) {
            case Keyword::OutDir:
                if (value.IsEmpty()) return UsageError("the keyword -outdir needs a folder");
                // "out" becomes "out/", while "out\" stays as given.
                if (!IsSeparator(value[value.Length() - 1])) value.Append(u'/');
                outSettings.outputFolder = std::move(value);
                break;
            case Keyword::Platform:
                // Platform names match in any ASCII case. An unknown name prints its own message,
                // without the --help pointer, and still exits with 2.
                if (value.EqualsNoCaseAscii(u"x360")) outSettings.platform = kPlatformX360;
                else if (value.EqualsNoCaseAscii(u"PC")) outSettings.platform = kPlatformPC;
                else if (value.EqualsNoCaseAscii(u"PS3")) outSettings.platform = kPlatformPS3;
                else {
                    Platform::PrintErr8("Unknown platform [" + value.ToUtf8() + "]\n");
                    return 2;
                }
                break;
            case Keyword::InDir: {
                int error = 0;
                // An empty value or an unreadable folder is a usage error. When the enumeration
                // reports no error code, the fixed code 2 supplies the message text.
                if (value.IsEmpty() || !AddFolderFiles(value, outSettings.inputs, &error))
                    return UsageError("cannot read the folder [" + value.ToUtf8() + "]: " +
                                      Platform::Utf16ToUtf8(Platform::ErrorText(error ? error : 2)));
                // Recording that a folder was given lets an empty folder pass the no-input check
                // at the end.
                folderGiven = true;
                break;
            }
            case Keyword::Report: outSettings.reportPath = std::move(value); break;
            case Keyword::Jobs: {
                const std::string text = value.ToUtf8();
                int jobs = 0;
                // Limiting the text to three characters keeps the sum below 1000. For example,
                // "12" gives 12; "0" and "300" fail the range check; "1000", "+4" and an empty
                // value fail this digit test.
                bool digits = !text.empty() && text.size() <= 3;
                for (char c : text) {
                    digits = digits && c >= '0' && c <= '9';
                    jobs = jobs * 10 + (c - '0');
                }
                if (!digits || jobs < 1 || jobs > 256) return UsageError("-jobs needs a number from 1 to 256, not [" + text + "]");
                outSettings.jobs = jobs;
                break;
            }
            case Keyword::KeepGoing: outSettings.keepGoing = true; break;
            case Keyword::Quiet: outSettings.quiet = true; break;
            case Keyword::WError: outSettings.warningsFail = true; break;
            case Keyword::CacheAt:
                if (value.IsEmpty()) return UsageError("the keyword -cache needs a folder or an http(s) URL");
                outSettings.cacheLocation = value.ToUtf8();
                break;
            case Keyword::Plan: outSettings.planOnly = true; break;
            case Keyword::Print0: outSettings.planNul = true; break;
            }
            continue;
        }
        // Any argument of two or more characters that starts with a dash and is no keyword fails
        // here, with a suggestion; a lone "-" goes on to the option-word and path checks.
        if (current.size() > 1 && current[0] == '-') return UsageError("unknown keyword [" + current + "]", current);
        bool optionWord = false;
        // Option words compare exactly: "MMDTOGFF" is not one, and unless a file by that name
        // exists it fails below with the case note.
        for (const char16_t* w : kOptionWords) optionWord = optionWord || word.View() == w;
        if (optionWord) {
            outSettings.options.Add(word);
            continue;
        }
        // An input must exist when it is read; a name that does not exist may be a misspelt option
        // word, hence the suggestion.
        if (!Platform::PathExists(word.View()))
            return UsageError("no such input file or option word [" + current + "]", current);
        outSettings.inputs.Add(word);
    }
    // Inputs keep the order given, with each -indir folder's files inserted where the keyword
    // stood; -1 tells the caller to go on.
    if (outSettings.inputs.IsEmpty() && !folderGiven) return UsageError("no input given");
    return -1;
}
