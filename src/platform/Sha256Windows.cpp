// SHA-256 on Windows: the system's CNG provider (bcrypt.dll), the same digest as libcrypto's.
#include "platform/Platform.h"

#include <windows.h>
#include <bcrypt.h>

#include <new>

namespace Platform {

namespace {

// The context behind the void* handed out: failed is set on the first hashing error and after
// finishing, so later updates do nothing and Sha256Finish returns false.
struct HashContext {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool failed = false;
};

bool Succeeded(NTSTATUS status)
{
    // NTSTATUS is signed: success and informational codes are non-negative, while warnings and
    // errors are negative.
    return status >= 0;
}

} // namespace

void* Sha256Begin()
{
    auto* context = new (std::nothrow) HashContext;
    if (!context) return nullptr;
    if (!Succeeded(::BCryptOpenAlgorithmProvider(&context->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
        !Succeeded(::BCryptCreateHash(context->algorithm, &context->hash, nullptr, 0, nullptr, 0, 0))) {
        // Sha256End releases only the handles that were opened, so a half-built context is torn
        // down completely.
        Sha256End(context);
        return nullptr;
    }
    return context;
}

void Sha256Update(void* context, const void* bytes, size_t size)
{
    auto* c = static_cast<HashContext*>(context);
    if (!c || c->failed) return;
    const auto* p = static_cast<const unsigned char*>(bytes);
    // BCryptHashData takes at most 4 GB - 1 at a time.
    while (size > 0) {
        // Chunks of 0x40000000 bytes keep each count within ULONG; for example, 3 GB is hashed as
        // three calls of 1 GB each.
        const ULONG chunk = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        if (!Succeeded(::BCryptHashData(c->hash, const_cast<PUCHAR>(p), chunk, 0))) {
            c->failed = true;
            return;
        }
        p += chunk;
        size -= chunk;
    }
}

bool Sha256Finish(void* context, unsigned char (&digest)[32])
{
    auto* c = static_cast<HashContext*>(context);
    if (!c || c->failed || !c->hash) return false;
    const bool ok = Succeeded(::BCryptFinishHash(c->hash, digest, 32, 0));
    // From here on, Update on this context does nothing and a second Finish returns false.
    c->failed = true; // a hash is finished once
    return ok;
}

void Sha256End(void* context)
{
    auto* c = static_cast<HashContext*>(context);
    if (!c) return;
    if (c->hash) ::BCryptDestroyHash(c->hash);
    if (c->algorithm) ::BCryptCloseAlgorithmProvider(c->algorithm, 0);
    delete c;
}

} // namespace Platform
