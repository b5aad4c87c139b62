/*
 * Checks the platform SHA-256 calls against known digests and through their lifecycle. Begin makes
 * a context and Update feeds bytes in any split. Finish writes the 32-byte digest, and End frees
 * the context whether or not it was finished.
 */
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::string Hex(const unsigned char (&digest)[32])
{
    // Lowercase hex with the high nibble first, to match the table of digests.
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : digest) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 15]);
    }
    return text;
}

std::string Digest(const std::string& bytes, size_t pieceSize)
{
    void* context = Platform::Sha256Begin();
    // These sentinels equal no digest, so a failure shows up as a mismatch that names its cause.
    if (!context) return "no context";
    // The message is fed in pieces of pieceSize, with a shorter last piece; an empty message makes
    // no Update call at all.
    for (size_t at = 0; at < bytes.size(); at += pieceSize)
        Platform::Sha256Update(context, bytes.data() + at, std::min(pieceSize, bytes.size() - at));
    unsigned char digest[32] = {};
    const bool ok = Platform::Sha256Finish(context, digest);
    Platform::Sha256End(context);
    return ok ? Hex(digest) : "failed";
}

} // namespace

// The system's SHA-256 (libcrypto on Linux, CNG on Windows) gives the published digests (the
// examples of FIPS 180-2 and the one-million-'a' message), however the message is fed.
TEST(Sha256, GivesThePublishedDigests)
{
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // 63 and 64 straddle the 64-byte block, while 1 and 1 MiB are the extremes, the latter feeding
    // even the million-byte message whole.
    for (const Case& c : cases)
        for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{1} << 20})
            EXPECT_EQ(Digest(c.message, piece), c.digest) << c.message.size() << " bytes in pieces of " << piece;
}

TEST(Sha256, FinishesOnceAndEndsWithoutFinishing)
{
    void* context = Platform::Sha256Begin();
    ASSERT_NE(context, nullptr);
    unsigned char digest[32];
    EXPECT_TRUE(Platform::Sha256Finish(context, digest));
    Platform::Sha256End(context);
    Platform::Sha256End(Platform::Sha256Begin()); // never finished: freed all the same
    // End must accept a null context.
    Platform::Sha256End(nullptr);
}
