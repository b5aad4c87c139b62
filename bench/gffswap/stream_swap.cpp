// The byte swap's yardstick: a file read, every whole 4-byte word reversed and written out
// through one 1 MiB buffer, as fast as a streaming pass over the file can be (a trailing part
// word is copied as it is).
//
// usage: gffswap_stream INPUT OUTPUT
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: gffswap_stream INPUT OUTPUT\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    std::FILE* out = in ? std::fopen(argv[2], "wb") : nullptr;
    if (!in || !out) {
        std::fprintf(stderr, "gffswap_stream: cannot open %s\n", in ? argv[2] : argv[1]);
        return 1;
    }
    std::setvbuf(in, nullptr, _IONBF, 0);
    std::setvbuf(out, nullptr, _IONBF, 0);
    std::vector<uint8_t> buffer(size_t{1} << 20);
    for (;;) {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n == 0) break;
        for (size_t i = 0; i + 4 <= n; i += 4) {
            uint32_t w;
            std::memcpy(&w, buffer.data() + i, 4);
            w = __builtin_bswap32(w);
            std::memcpy(buffer.data() + i, &w, 4);
        }
        if (std::fwrite(buffer.data(), 1, n, out) != n) {
            std::fprintf(stderr, "gffswap_stream: cannot write %s\n", argv[2]);
            return 1;
        }
    }
    const bool ok = !std::ferror(in) && std::fclose(out) == 0;
    std::fclose(in);
    return ok ? 0 : 1;
}
