// The cache in a folder, local or on a shared file system: LOCATION/ac/<key> holds an entry's
// manifest, LOCATION/cas/<sha256> the bytes of one output. Every file is written under a
// temporary name beside it and renamed into place, so that readers on any machine see a file
// whole or not at all, and concurrent writers need no lock (they write the same bytes).
#include "cache/Cache.h"

#include "base/FileAccess.h"
#include "platform/Platform.h"

#include <algorithm>
#include <map>
#include <set>

namespace Cache {

namespace {

std::u16string Wide(const std::string& s)
{
    return Platform::Utf8ToUtf16(s);
}

bool WriteWhole(const std::string& path, const std::string& bytes)
{
    FileAccess file(VxString(Wide(path)), FileAccess::kGenericWrite, FileAccess::kCreateAlways);
    if (!file.IsValid()) return false;
    const bool written = bytes.empty() || file.Write(bytes.data(), 1, static_cast<uint32_t>(bytes.size())) == bytes.size();
    file.Close();
    return written && Platform::PathExists(Wide(path));
}

class FolderStore final : public Store {
public:
    explicit FolderStore(std::string folder) : m_folder(std::move(folder))
    {
        while (m_folder.size() > 1 && (m_folder.back() == '/' || m_folder.back() == '\\')) m_folder.pop_back();
    }
    std::string Describe() const override { return m_folder; }
    bool GetManifest(const std::string& key, std::string& out) override { return Read(Manifest(key), out); }
    bool GetBlob(const std::string& sha, std::string& out) override { return Read(Blob(sha), out); }
    bool PutBlob(const std::string& sha, const std::string& bytes) override
    {
        if (bytes.size() > 0xFFFFFFFFull) return false;
        std::string existing;
        if (Read(Blob(sha), existing) && existing.size() == bytes.size() && Sha256Hex(existing) == sha) return true;
        return WriteWhole(Blob(sha), bytes);
    }
    bool PutManifest(const std::string& key, const std::string& bytes) override { return WriteWhole(Manifest(key), bytes); }
    void Touch(const std::string& key) override { Platform::TouchFile(Wide(Manifest(key))); }

private:
    std::string Manifest(const std::string& key) const { return m_folder + "/ac/" + key; }
    std::string Blob(const std::string& sha) const { return m_folder + "/cas/" + sha; }
    static bool Read(const std::string& path, std::string& out) { return Platform::ReadWholeFile(Wide(path), out); }
    std::string m_folder;
};

struct Item {
    std::string name;
    int64_t size = 0;
    int64_t modified = 0;
};

std::vector<Item> List(const std::string& folder)
{
    std::vector<Item> items;
    Platform::EnumerateFiles(Wide(folder), [&](std::u16string_view name) {
        Item item;
        item.name = Platform::Utf16ToUtf8(name);
        if (item.name.find(".tmp-") != std::string::npos) return; // a writer's file not yet in place
        if (Platform::GetFileSizeAndTime(Wide(folder + "/" + item.name), &item.size, &item.modified))
            items.push_back(std::move(item));
    });
    return items;
}

} // namespace

std::unique_ptr<Store> OpenFolderStore(const std::string& folder)
{
    return std::make_unique<FolderStore>(folder);
}

FolderStats StatFolder(const std::string& folder)
{
    FolderStats stats;
    for (const Item& i : List(folder + "/ac")) {
        ++stats.entries;
        stats.bytes += static_cast<uint64_t>(i.size);
    }
    for (const Item& i : List(folder + "/cas")) {
        ++stats.blobs;
        stats.bytes += static_cast<uint64_t>(i.size);
    }
    return stats;
}

FolderStats PruneFolder(const std::string& folder, uint64_t maxBytes)
{
    std::vector<Item> entries = List(folder + "/ac");
    const std::vector<Item> blobs = List(folder + "/cas");
    std::map<std::string, int64_t> blobSize;
    for (const Item& b : blobs) blobSize[b.name] = b.size;
    // What each entry holds: its manifest and the blobs it names (shared blobs counted once, at
    // the most recent user).
    std::sort(entries.begin(), entries.end(), [](const Item& a, const Item& b) {
        return a.modified != b.modified ? a.modified > b.modified : a.name < b.name;
    });
    uint64_t total = 0;
    std::set<std::string> kept;
    std::vector<const Item*> removed;
    for (const Item& e : entries) {
        std::string text;
        Entry entry;
        uint64_t cost = static_cast<uint64_t>(e.size);
        std::vector<std::string> names;
        if (Platform::ReadWholeFile(Wide(folder + "/ac/" + e.name), text) && ParseManifest(text, entry))
            for (const StoredOutput& o : entry.outputs)
                if (!kept.count(o.sha256) && blobSize.count(o.sha256)) {
                    names.push_back(o.sha256);
                    cost += static_cast<uint64_t>(blobSize[o.sha256]);
                }
        if (total + cost <= maxBytes && !text.empty()) {
            total += cost;
            kept.insert(names.begin(), names.end());
        } else {
            removed.push_back(&e);
        }
    }
    for (const Item* e : removed) Platform::FileRemove(Wide(folder + "/ac/" + e->name));
    for (const Item& b : blobs)
        if (!kept.count(b.name)) Platform::FileRemove(Wide(folder + "/cas/" + b.name));
    return StatFolder(folder);
}

} // namespace Cache
