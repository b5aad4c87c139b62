// The ceiling for an XML conversion: Expat (UTF-16 build) tokenizes the whole file and the
// handlers only count. The file is read straight into Expat's buffer and parsed in one call,
// as the conversions do, so a conversion and this program differ only in what the handlers do.
#include <expat.h>

#include <cstdio>

namespace {

struct Counts {
    unsigned long long elements = 0;
    unsigned long long characters = 0;
};

void XMLCALL OnStart(void* user, const XML_Char*, const XML_Char**) { ++static_cast<Counts*>(user)->elements; }
void XMLCALL OnEnd(void*, const XML_Char*) {}
void XMLCALL OnText(void* user, const XML_Char*, int length)
{
    static_cast<Counts*>(user)->characters += static_cast<unsigned>(length);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tokenize_only FILE\n");
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    XML_Parser parser = XML_ParserCreate(nullptr);
    Counts counts;
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    void* buffer = XML_GetBuffer(parser, static_cast<int>(size));
    const size_t got = buffer ? std::fread(buffer, 1, static_cast<size_t>(size), f) : 0;
    std::fclose(f);
    if (got != static_cast<size_t>(size) || XML_ParseBuffer(parser, static_cast<int>(size), 1) != XML_STATUS_OK) {
        std::fprintf(stderr, "tokenizing failed\n");
        return 1;
    }
    XML_ParserFree(parser);
    std::printf("%llu elements, %llu characters of text\n", counts.elements, counts.characters);
    return 0;
}
