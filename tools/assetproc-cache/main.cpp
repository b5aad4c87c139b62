// assetproc-cache: the size of a cache folder, and pruning it to a size.
//
//   assetproc-cache stats FOLDER
//   assetproc-cache prune FOLDER SIZE     (SIZE in bytes, or with K, M, G: powers of 1024)
#include "cache/Cache.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kUsage[] =
    "usage: assetproc-cache stats FOLDER\n"
    "       assetproc-cache prune FOLDER SIZE   (bytes, or a number with K, M or G)\n"
    "Shows a cache folder's entries, blobs and bytes; prune removes the entries used least\n"
    "recently until the folder holds at most SIZE, then the bytes no entry names.\n"
    "An HTTP cache is kept by its server.\n";

// Accepts only a leading decimal digit, which rejects "-5", " 5" and "+5" that strtoull would
// otherwise take. It then allows an optional single K, M or G suffix in either case. For example,
// "4M" gives 4 × 1048576 = 4194304, while "4MB" or "4 M" is refused.
bool ParseSize(const std::string& text, unsigned long long& out)
{
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
    const std::string unit(end);
    unsigned long long scale = 1;
    if (unit == "K" || unit == "k") scale = 1ull << 10;
    else if (unit == "M" || unit == "m") scale = 1ull << 20;
    else if (unit == "G" || unit == "g") scale = 1ull << 30;
    else if (!unit.empty()) return false;
    // Written as a division so the check itself cannot overflow. With G, any n above 17179869183
    // is refused, because n × 2^30 would wrap past 2^64−1.
    if (n > ~0ull / scale) return false;
    out = n * scale;
    return true;
}

void Print(const Cache::FolderStats& s)
{
    std::printf("%llu entries, %llu blobs, %llu bytes\n", static_cast<unsigned long long>(s.entries),
                static_cast<unsigned long long>(s.blobs), static_cast<unsigned long long>(s.bytes));
}

} // namespace

// Exits with 0 after help, stats or a successful prune. Anything else exits with 2 after printing
// the usage to stderr: an unknown command, a wrong argument count, or an unparsable SIZE.
int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "-h" || command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "stats" && argc == 3) {
        Print(Cache::StatFolder(argv[2]));
        return 0;
    }
    unsigned long long size = 0;
    if (command == "prune" && argc == 4 && ParseSize(argv[3], size)) {
        Print(Cache::PruneFolder(argv[2], size));
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
