/*
 * Computes cache keys and manifests, and moves cache entries between the caller and a Store.
 * ComputeKey feeds each dependency through Sha256::Field, which prefixes it with its length, and
 * hex-encodes the digest. Save writes each output's bytes before the manifest that names them.
 * Fetch reads and validates the manifest with ParseManifest, then re-hashes each blob before
 * marking the entry used. Damaged entries count as misses and are reported through the store's
 * NoteProblem; Sha256 wraps a platform hashing context that its constructor begins and its
 * destructor ends.
 */
#include "cache/Cache.h"

#include <nlohmann/json.hpp>
#include "platform/Platform.h"

#include <cstdio>

#ifndef KORDANE_CONVERTER_IDENTITY
#include "ConverterIdentity.h"
#endif

namespace Cache {

namespace {

// Writes two lower-case hex digits per byte, high nibble first; the byte 0xA5 becomes "a5".
std::string Hex(const unsigned char* bytes, size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return text;
}

// Requires exactly 64 lower-case digits, the form Hex produces, so an upper-case hash in a
// manifest is rejected.
bool IsSha256Hex(const std::string& text)
{
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace

// The context may be null; Update and FinishHex check for that, while the destructor hands it to
// Sha256End either way.
Sha256::Sha256() : m_context(Platform::Sha256Begin())
{
}

Sha256::~Sha256()
{
    Platform::Sha256End(m_context);
}

void Sha256::Update(std::string_view bytes)
{
    if (m_context) Platform::Sha256Update(m_context, bytes.data(), bytes.size());
}

void Sha256::Field(std::string_view bytes)
{
    // The field's length is encoded as 8 bytes, least significant first. "abc" is hashed as 03 00
    // 00 00 00 00 00 00 followed by "abc", so the fields "ab","c" and "a","bc" give different
    // digests.
    unsigned char length[8];
    uint64_t n = bytes.size();
    for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(n >> (8 * i));
    Update(std::string_view(reinterpret_cast<const char*>(length), 8));
    Update(bytes);
}

std::string Sha256::FinishHex()
{
    unsigned char digest[32];
    // A null context or a failed finish yields the empty string, which never equals a 64-digit
    // hash in Fetch's comparison.
    if (!m_context || !Platform::Sha256Finish(m_context, digest)) return {};
    return Hex(digest, sizeof digest);
}

std::string Sha256Hex(std::string_view bytes)
{
    Sha256 h;
    h.Update(bytes);
    return h.FinishHex();
}

// Comes from ConverterIdentity.h unless the build defines the macro itself.
const char* ConverterIdentity()
{
    return KORDANE_CONVERTER_IDENTITY;
}

std::string ComputeKey(const KeyInputs& in)
{
    Sha256 h;
    // `kKeyFormat` goes into the first field, so changing it changes every key.
    h.Field("assetproc cache key " + std::to_string(kKeyFormat));
    h.Field(ConverterIdentity());
    h.Field(in.processor);
    char platform[4];
    // The four-character code is split least significant byte first.
    for (int i = 0; i < 4; ++i) platform[i] = static_cast<char>(in.platform >> (8 * i));
    h.Field(std::string_view(platform, 4));
    // The count precedes the options, so the end of the option list cannot be mistaken for the
    // file name that follows.
    h.Field(std::to_string(in.options.size()));
    for (const std::string& o : in.options) h.Field(o);
    h.Field(in.fileName);
    h.Field(in.inputBytes);
    return h.FinishHex();
}

std::string PrintableLocation(const std::string& location)
{
    const size_t scheme = location.find("://");
    if (scheme == std::string::npos) return location;
    const size_t hostStart = scheme + 3;
    const size_t pathStart = location.find('/', hostStart);
    const size_t at = location.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
    if (at == std::string::npos || at < hostStart) return location;
    return location.substr(0, hostStart) + "***" + location.substr(at);
}

std::string ManifestText(const std::string& key, const Entry& entry)
{
    nlohmann::ordered_json doc;
    doc["format"] = kKeyFormat;
    doc["key"] = key;
    doc["converter"] = ConverterIdentity();
    nlohmann::ordered_json outputs = nlohmann::ordered_json::array();
    for (const StoredOutput& o : entry.outputs)
        outputs.push_back({{"name", o.name}, {"sha256", o.sha256}, {"bytes", o.bytes}});
    doc["outputs"] = outputs;
    doc["record"] = entry.record;
    // The `replace` handler substitutes invalid UTF-8 in names or the record instead of throwing
    // during dump.
    return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool ParseManifest(const std::string& text, Entry& out)
{
    // Parses without exceptions; malformed text gives a discarded value.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return false;
    try {
        // A manifest written under another key format is treated as unreadable.
        if (doc.at("format").get<int>() != kKeyFormat) return false;
        // On a false return `out` may already hold some outputs.
        out.outputs.clear();
        for (const nlohmann::json& o : doc.at("outputs")) {
            StoredOutput s;
            s.name = o.at("name").get<std::string>();
            s.sha256 = o.at("sha256").get<std::string>();
            s.bytes = o.at("bytes").get<int64_t>();
            // A name is a plain file name: an entry can never place a file outside the output folder.
            if (s.name.empty() || s.name == "." || s.name == ".." || s.name.find('/') != std::string::npos ||
                s.name.find('\\') != std::string::npos || s.name.find('\0') != std::string::npos ||
                !IsSha256Hex(s.sha256) || s.bytes < 0)
                return false;
            out.outputs.push_back(std::move(s));
        }
        out.record = doc.at("record").get<std::string>();
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    // A manifest with no outputs is also rejected.
    return !out.outputs.empty();
}

bool Fetch(Store& store, const std::string& key, Entry& outEntry, std::vector<std::string>& outBlobs, std::string* outWhy)
{
    // A plain miss is not worth a warning; only damaged entries go to NoteProblem.
    auto fail = [&](const char* why, bool damaged) {
        if (outWhy) *outWhy = why;
        if (damaged) store.NoteProblem("a damaged entry of the cache [" + store.Describe() + "] was converted over (" + why + ")");
        return false;
    };
    std::string text;
    if (!store.GetManifest(key, text)) return fail("miss", false);
    if (!ParseManifest(text, outEntry)) return fail("the manifest cannot be read", true);
    // On success the blobs are in the manifest's order, so outBlobs[i] matches
    // outEntry.outputs[i].
    outBlobs.clear();
    for (const StoredOutput& o : outEntry.outputs) {
        std::string bytes;
        if (!store.GetBlob(o.sha256, bytes)) return fail("an output's bytes are missing", true);
        // Both the length and the hash are checked before a blob is accepted.
        if (static_cast<int64_t>(bytes.size()) != o.bytes || Sha256Hex(bytes) != o.sha256)
            return fail("an output's bytes do not match their SHA-256", true);
        outBlobs.push_back(std::move(bytes));
    }
    // The entry is marked used only once every blob has checked out.
    store.Touch(key);
    return true;
}

bool Save(Store& store, const std::string& key, const Entry& entry, const std::vector<std::string>& blobs)
{
    // Blobs are matched to outputs by index, so the counts must agree.
    if (blobs.size() != entry.outputs.size()) return false;
    for (size_t i = 0; i < blobs.size(); ++i)
        if (!store.PutBlob(entry.outputs[i].sha256, blobs[i])) return false;
    return store.PutManifest(key, ManifestText(key, entry));
}

} // namespace Cache
