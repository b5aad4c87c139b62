// The conversion cache: outputs stored under a key that covers everything they depend on, in a
// folder (local or shared) or on an HTTP server that speaks the GET/PUT protocol of Bazel-style
// remote caches (/ac/<key> for an entry's manifest, /cas/<sha256> for each output's bytes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Cache {

// The key's own format: a change of what the key covers changes this number.
constexpr int kKeyFormat = 1;

// SHA-256 in lower-case hex.
std::string Sha256Hex(std::string_view bytes);

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Update(std::string_view bytes);
    // A field of the key: its length first, so that no two field lists hash alike.
    void Field(std::string_view bytes);
    std::string FinishHex();

private:
    void* m_context;
};

// The converter's identity: a digest of its sources, compiler, build type and flags and the
// libraries it converts with, made when it was built.
const char* ConverterIdentity();

// What a conversion's outputs depend on.
struct KeyInputs {
    std::string processor;            // "evt", "mesh", ...
    uint32_t platform = 0;            // four-character code
    std::vector<std::string> options; // the option words the conversion reads, sorted
    std::string fileName;             // the input's file name (outputs are named after it)
    std::string_view inputBytes;
};
std::string ComputeKey(const KeyInputs& inputs);

struct StoredOutput {
    std::string name;   // file name in the output folder
    std::string sha256; // of its bytes
    int64_t bytes = 0;
};

// One cached conversion: its outputs and what it printed (the driver's record, JSON text).
struct Entry {
    std::vector<StoredOutput> outputs;
    std::string record;
};

class Store {
public:
    virtual ~Store() = default;
    // A human-readable name of the location.
    virtual std::string Describe() const = 0;
    // False for a miss (or a store that cannot be reached).
    virtual bool GetManifest(const std::string& key, std::string& outBytes) = 0;
    virtual bool GetBlob(const std::string& sha256, std::string& outBytes) = 0;
    // Entries are immutable: a blob already stored with the right bytes is not written again.
    virtual bool PutBlob(const std::string& sha256, const std::string& bytes) = 0;
    virtual bool PutManifest(const std::string& key, const std::string& bytes) = 0;
    // A hit: marks the entry as recently used.
    virtual void Touch(const std::string& key) { (void)key; }
    // A problem worth a warning (a server that is down, slow or answers garbage, a damaged
    // entry): kept until TakeWarning, and told once per run.
    void NoteProblem(const std::string& text)
    {
        if (!m_told && m_warning.empty()) m_warning = text;
    }
    std::string TakeWarning()
    {
        if (m_warning.empty()) return {};
        m_told = true;
        return std::move(m_warning);
    }

private:
    std::string m_warning;
    bool m_told = false;
};

// The location as it may be shown or stored: the user and password of a URL replaced by "***".
std::string PrintableLocation(const std::string& location);

// "http://..." or "https://..." opens the HTTP store; anything else is a folder.
std::unique_ptr<Store> OpenStore(const std::string& location);

// The entry of `key` with the bytes of every output, each checked against its SHA-256. False
// (with the reason) for a miss or an entry that is damaged or incomplete.
bool Fetch(Store& store, const std::string& key, Entry& outEntry, std::vector<std::string>& outBlobs,
           std::string* outWhy = nullptr);
// Stores the outputs' bytes, then the manifest (so that a manifest never names missing bytes).
bool Save(Store& store, const std::string& key, const Entry& entry, const std::vector<std::string>& blobs);

// The manifest's text, and back.
std::string ManifestText(const std::string& key, const Entry& entry);
bool ParseManifest(const std::string& text, Entry& outEntry);

// ---- The folder store's upkeep (assetproc-cache) ----
struct FolderStats {
    uint64_t entries = 0;
    uint64_t blobs = 0;
    uint64_t bytes = 0; // manifests and blobs
};
FolderStats StatFolder(const std::string& folder);
// Removes entries least recently used first until the folder holds at most maxBytes, then every
// blob that no remaining manifest names. Returns what is left.
FolderStats PruneFolder(const std::string& folder, uint64_t maxBytes);

} // namespace Cache
