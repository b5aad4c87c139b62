// gffdump: prints GFF V4.0 files, either byte order, as JSON for people and tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct GffDumpOptions {
    bool data = true;     // false: header and tables only (--no-data)
    bool offsets = false; // data-block offsets of structs and fields (--offsets)
    bool names = false;   // labels with their names, declaration elements in words (--names)
    // When set, the JSON is written to this stream as it is made, a megabyte at a time (what is
    // left at the end stays in outJson): a large file prints without its whole text in memory.
    std::FILE* stream = nullptr;
};

// Dumps one file held in memory; `name` is printed as the file's name. False (with the
// reason in outError) for a file that is not a GFF V4.0 file or is damaged.
bool GffDumpBytes(const std::string& name, const uint8_t* bytes, uint32_t size, const GffDumpOptions& options,
                  std::string& outJson, std::string& outError);

// The command line: gffdump [--no-data] [--offsets] [--names] FILE...; returns the exit code.
int GffDumpMain(const std::vector<std::string>& args);
