// The cache on an HTTP server that speaks the plain GET/PUT protocol of Bazel-style remote
// caches: GET and PUT of BASE/ac/<key> (an entry's manifest) and BASE/cas/<sha256> (one output's
// bytes); 200 is a hit, 404 a miss. A server that cannot be reached, is too slow or answers
// anything else costs one warning and the rest of the run converts locally: every request has a
// bounded time (ASSETPROC_CACHE_TIMEOUT seconds, 10 by default), and after the first failure of
// the connection itself no further request is made.
#include "cache/Cache.h"

#include "platform/Platform.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace Cache {

// The folder store defined with the folder code; OpenStore uses it for any location that is not a
// URL.
std::unique_ptr<Store> OpenFolderStore(const std::string& folder);

namespace {

// The functions of libcurl this store calls, found when the library is loaded.
struct Curl {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    void (*easy_reset)(CURL*);
    // Variadic like libcurl's own setopt, so each option's value is passed in the type libcurl
    // expects.
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
};

// Null (with the reason) when libcurl cannot be loaded.
const Curl* LoadCurl(std::string* outWhy)
{
    // These statics load the library at most once per process; the result and any reason are kept
    // for every later call.
    static std::string why;
    static const Curl* loaded = [] () -> const Curl* {
        void* lib = Platform::LoadSharedLibrary("libcurl.so.4", &why);
        if (!lib) return nullptr;
        // Static, so the pointer handed out stays valid after this lambda returns.
        static Curl c;
        auto find = [&](auto& fn, const char* name) {
            // Casts the looked-up symbol to the exact pointer type of the field being filled.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(Platform::SharedLibrarySymbol(lib, name));
            return fn != nullptr;
        };
        if (!find(c.global_init, "curl_global_init") || !find(c.easy_init, "curl_easy_init") ||
            !find(c.easy_cleanup, "curl_easy_cleanup") || !find(c.easy_reset, "curl_easy_reset") ||
            !find(c.easy_setopt, "curl_easy_setopt") || !find(c.easy_perform, "curl_easy_perform") ||
            !find(c.easy_getinfo, "curl_easy_getinfo") || !find(c.easy_strerror, "curl_easy_strerror")) {
            why = "libcurl.so.4 lacks a function this program calls";
            return nullptr;
        }
        // Global initialisation happens once, inside the one-time load.
        if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            why = "libcurl could not start";
            return nullptr;
        }
        return &c;
    }();
    // Each caller that gets null also gets the stored reason.
    if (!loaded && outWhy) *outWhy = why;
    return loaded;
}

// libcurl's write callback. Returning fewer bytes than offered makes libcurl abort the transfer
// with an error, which Perform treats as a failure of the connection.
size_t Collect(char* data, size_t size, size_t count, void* user)
{
    auto* out = static_cast<std::string*>(user);
    const size_t n = size * count;
    // The total answer is capped at 2^32 bytes.
    if (out->size() + n > (size_t(1) << 32)) return 0; // an answer larger than any output: refused
    out->append(data, n);
    return n;
}

struct Upload {
    const std::string* bytes;
    size_t at = 0;
};

// libcurl's read callback: copies the next chunk of the upload, and returns 0 once every byte has
// been sent, which ends the body.
size_t Supply(char* buffer, size_t size, size_t count, void* user)
{
    auto* up = static_cast<Upload*>(user);
    const size_t n = std::min(size * count, up->bytes->size() - up->at);
    std::memcpy(buffer, up->bytes->data() + up->at, n);
    up->at += n;
    return n;
}

// Returns milliseconds: "2.5" gives 2500, and an unset variable gives 10000.
long TimeoutSeconds()
{
    const std::string text = Platform::GetEnvironment("ASSETPROC_CACHE_TIMEOUT");
    char* end = nullptr;
    const double v = text.empty() ? 10.0 : std::strtod(text.c_str(), &end);
    if (!text.empty() && (end == text.c_str() || *end || !(v > 0) || v > 3600)) return 10;
    return static_cast<long>(v * 1000);
}

class HttpStore final : public Store {
public:
    // Trailing slashes are stripped so that the "/ac/..." and "/cas/..." paths join with exactly
    // one slash.
    explicit HttpStore(std::string base) : m_base(std::move(base)), m_timeoutMs(TimeoutSeconds())
    {
        while (!m_base.empty() && m_base.back() == '/') m_base.pop_back();
        std::string why;
        m_api = LoadCurl(&why);
        m_curl = m_api ? m_api->easy_init() : nullptr;
        // Without a handle the store is down from the start, so every Get and Put returns false at
        // once.
        if (!m_curl) Down("cannot be used (the HTTP client library: " + (why.empty() ? std::string("no handle") : why) + ")");
    }
    ~HttpStore() override
    {
        if (m_curl) m_api->easy_cleanup(m_curl);
    }
    // Masks any user and password in the URL, because this text goes into warnings.
    std::string Describe() const override { return PrintableLocation(m_base); }
    bool GetManifest(const std::string& key, std::string& out) override { return Get("/ac/" + key, out); }
    bool GetBlob(const std::string& sha, std::string& out) override { return Get("/cas/" + sha, out); }
    bool PutBlob(const std::string& sha, const std::string& bytes) override { return Put("/cas/" + sha, bytes); }
    bool PutManifest(const std::string& key, const std::string& bytes) override { return Put("/ac/" + key, bytes); }

private:
    // NoteProblem keeps only the first problem, so later failures after this one add no warning.
    void Down(const std::string& why)
    {
        m_down = true;
        NoteProblem("the cache server [" + Describe() + "] " + why + "; converting locally");
    }
    void Prepare(const std::string& path)
    {
        // The reset clears options left by the previous request, such as UPLOAD from a Put, before
        // the next one is set up.
        m_api->easy_reset(m_curl);
        const std::string url = m_base + path;
        m_api->easy_setopt(m_curl, CURLOPT_URL, url.c_str());
        m_api->easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
        // The connect phase gets at most 5000 ms and never more than the whole request's limit.
        m_api->easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(m_timeoutMs, 5000L));
        m_api->easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, m_timeoutMs);
        m_api->easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are not followed, so a 3xx status comes back as-is and marks the store down as
        // an unexpected answer.
        m_api->easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 0L);
    }
    // True for a status that answers the request; false (and the store marked down) otherwise.
    bool Perform(const char* what, long* outStatus)
    {
        // Any transport failure, including a timeout or an answer refused by Collect, marks the
        // store down.
        const CURLcode rc = m_api->easy_perform(m_curl);
        if (rc != CURLE_OK) {
            Down(std::string("cannot be reached (") + what + ": " + m_api->easy_strerror(rc) + ")");
            return false;
        }
        m_api->easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, outStatus);
        return true;
    }
    bool Get(const std::string& path, std::string& out)
    {
        if (m_down) return false;
        Prepare(path);
        // Cleared so that the answer is not appended to whatever the caller's string held.
        out.clear();
        m_api->easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, Collect);
        m_api->easy_setopt(m_curl, CURLOPT_WRITEDATA, &out);
        long status = 0;
        if (!Perform("GET", &status)) return false;
        // 200 is a hit and 404 a plain miss that leaves the store up; any other status marks it
        // down.
        if (status == 200) return true;
        if (status != 404) Down("answered GET with status " + std::to_string(status));
        return false;
    }
    bool Put(const std::string& path, const std::string& bytes)
    {
        if (m_down) return false;
        Prepare(path);
        // Tracks how far the upload has got; it lives on the stack, which is enough because
        // easy_perform runs to completion before returning.
        Upload up{&bytes};
        std::string ignored;
        m_api->easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
        m_api->easy_setopt(m_curl, CURLOPT_READFUNCTION, Supply);
        m_api->easy_setopt(m_curl, CURLOPT_READDATA, &up);
        // Declares the body's length up front so that the request carries it.
        m_api->easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
        // The server's reply body is collected and then dropped, rather than going to libcurl's
        // default output.
        m_api->easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, Collect);
        m_api->easy_setopt(m_curl, CURLOPT_WRITEDATA, &ignored);
        long status = 0;
        if (!Perform("PUT", &status)) return false;
        // Any 2xx status counts as stored.
        if (status >= 200 && status < 300) return true;
        Down("answered PUT with status " + std::to_string(status));
        return false;
    }

    std::string m_base;
    long m_timeoutMs;
    const Curl* m_api = nullptr;
    CURL* m_curl = nullptr;
    // Once set this flag is never cleared, so no further request is made for the life of the
    // store.
    bool m_down = false;
};

} // namespace

std::unique_ptr<Store> OpenStore(const std::string& location)
{
    if (location.rfind("http://", 0) == 0 || location.rfind("https://", 0) == 0) return std::make_unique<HttpStore>(location);
    return OpenFolderStore(location);
}

} // namespace Cache
