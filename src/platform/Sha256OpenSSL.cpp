// SHA-256 on Linux: OpenSSL's libcrypto (Debian's libssl-dev).
#include "platform/Platform.h"

#include <openssl/evp.h>

namespace Platform {

// Returns an opaque context for Sha256Update and Sha256Finish, which the caller frees with
// Sha256End; it is null when allocation or digest setup fails.
void* Sha256Begin()
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        return nullptr;
    }
    return context;
}

void Sha256Update(void* context, const void* bytes, size_t size)
{
    if (context) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context), bytes, size);
}

bool Sha256Finish(void* context, unsigned char (&digest)[32])
{
    unsigned char full[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // A null context, a failed final step or a digest of any length other than 32 bytes returns
    // false and leaves digest unwritten.
    if (!context || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context), full, &size) != 1 || size != 32) return false;
    for (unsigned int i = 0; i < 32; ++i) digest[i] = full[i];
    return true;
}

void Sha256End(void* context)
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context));
}

} // namespace Platform
