#include "processors/mmh/ProcessorMmh.h"

#include "processors/mmh/MmhInternal.h"
#include "processors/mmh/MmhSchema.h"

#include "base/FileAccess.h"
#include "gff/GFFFormat.h"
#include "gff/GFFWriter.h"
#include "physics/PhysicsManager.h"
#include "base/VxLog.h"
#include "platform/Platform.h"
#include "xml/XMLDocument.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace Kordane::Mmh {

namespace {

// The lines of this file's reports (part of the log text users see, so fixed numbers).
constexpr int kLineInputNotOpened = 483;
constexpr int kLineInputShort = 491;
constexpr int kLineNoDocument = 558;
constexpr int kLineMmhNotOutput = 586;
constexpr int kLinePhyNotOutput = 596;
constexpr int kLineMmhNotSaved = 627;
constexpr int kLinePhyNotSaved = 663;
constexpr int kLineOutputShort = 892;
constexpr int kLineOutputNotOpened = 899;

ReadAheadSettings g_readAhead;

// Reads the whole input and parses it; null after the message when it cannot. `progress` (may
// be null) is told what of the tree is final as the blocks go by.
std::unique_ptr<XML_Document> ReadDocument(const VxString& inputPath, uint32_t& outSize,
                                           DocumentProgress* progress = nullptr)
{
    FileAccess input(inputPath, FileAccess::kGenericRead, FileAccess::kOpenExisting);
    if (!input.IsValid()) {
        Log(kSource, kLineInputNotOpened, LOG_WARNING, "Failed to open file [%ls]", inputPath);
        return nullptr;
    }
    const uint32_t size = input.GetSize();
    outSize = size;
    // A block at a time into the tokenizer's buffer: the document is never held whole.
    bool read = size != 0xFFFFFFFFu;
    std::unique_ptr<XML_Document> document(read ? ReadXMLDocument(size, [&](void* room, uint32_t bytes) {
        read = input.Read(room, 1, bytes) == bytes;
        return read;
    }, kSource, progress ? g_readAhead.blockSize : XMLParser2::kReadBlock, progress) : nullptr);
    input.Close();
    if (!read) Log(kSource, kLineInputShort, LOG_WARNING, "Failed to read file [%ls]", inputPath);
    return document;
}

// Writes the finished bytes to `path` as a member of `group` (put in place by its Commit).
bool SaveOutput(const GFFWriter::Output& out, const VxString& path, OutputGroup* group)
{
    FileAccess file(path, FileAccess::kGenericWrite, FileAccess::kCreateAlways, group);
    if (!file.IsValid()) {
        Log(kSource, kLineOutputNotOpened, LOG_WARNING, "Failed to open file [%ls]", path);
        return false;
    }
    const uint32_t written = out.data && out.size ? file.Write(out.data, 1, out.size) : 0;
    file.Close();
    if (!out.data || written != out.size) {
        Log(kSource, kLineOutputShort, LOG_WARNING, "Failed to write out GFF file [%ls]", path);
        return false;
    }
    return true;
}

// The input read and parsed on a second thread while the MMH walk goes over every part of the
// tree already final (the .mmh walk only looks below the element at hand; the .phy walk waits
// for the whole document). What the reading thread reports goes to the log as it happens, as
// it would before any walk; the walk's own reports are held back (LogHold) until the read has
// ended well, and forgotten with the walk's work when it has not: the log and the outputs are
// those of reading first and walking after.
class ReadAhead final : public DocumentProgress {
public:
    // The read going on another thread; null when no thread can be had.
    static std::unique_ptr<ReadAhead> Start(const VxString& inputPath)
    {
        std::unique_ptr<ReadAhead> ahead(new ReadAhead());
        // The tokenizer and the tree keep their state on the heap: a small stack will do (the
        // system's default reservation counts against a limit on the address space).
        constexpr size_t kStackBytes = 1u << 20;
        ahead->m_thread = Platform::ThreadStart([reader = ahead.get(), inputPath] { reader->Run(inputPath); }, kStackBytes);
        return ahead->m_thread ? std::move(ahead) : nullptr;
    }
    ~ReadAhead() override { Join(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Waits for the document element (and the input's size); null when the read ended without
    // one.
    const XML_Document_Node* Root(uint32_t& outSize)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_root || m_finished; });
        outSize = m_size;
        return m_root;
    }

    // The document element's child `index` once it is final; null after the last. When the
    // read has ended, `hold` is released (the read went well) or dropped, and the walk given up
    // (LogHold::Abandoned).
    const XML_Document_Node* Child(uint32_t index, LogHold& hold)
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return index < m_children.size() || m_finished; });
            if (index < m_children.size()) return m_children[index];
        }
        if (!WentWell()) {
            hold.Drop();
            throw LogHold::Abandoned();
        }
        hold.Release();
        return m_root->GetChild(index); // the document is whole now
    }

    // Waits for the end of the read: true when it gave the document the walk went over.
    bool WentWell()
    {
        Join();
        return !m_error && m_document && m_document->GetRoot() == m_root;
    }

    // After the read (and the walk): the document (null when it failed) and the input's size.
    // What the read threw (memory running out, a fuzz build's assertion) is thrown here, as
    // reading first would have thrown it before any walk.
    std::unique_ptr<XML_Document> TakeDocument(uint32_t& outSize)
    {
        Join();
        if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
        outSize = m_size;
        return std::move(m_document);
    }

    void Completed(const XML_Document_Node& documentElement,
                   std::span<const XML_Document_Node* const> children) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_size = m_readSize;
        m_root = &documentElement;
        m_children.insert(m_children.end(), children.begin(), children.end());
        m_changed.notify_all();
    }

    void Abandoned(std::unique_ptr<XML_Document> toldParts) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_abandoned = std::move(toldParts); // freed with this, after the walk
    }

private:
    ReadAhead() = default;

    void Run(const VxString& inputPath)
    {
        std::unique_ptr<XML_Document> document;
        try {
            document = ReadDocument(inputPath, m_readSize, this);
        } catch (...) {
            // Fuzz builds end an assertion with an exception; the walking thread takes it over.
            m_error = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_document = std::move(document);
        m_size = m_readSize;
        m_finished = true;
        m_changed.notify_all();
    }

    void Join()
    {
        Platform::ThreadJoin(std::exchange(m_thread, nullptr));
    }

    void* m_thread = nullptr; // Platform::ThreadStart's
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const XML_Document_Node* m_root = nullptr;
    std::vector<const XML_Document_Node*> m_children;
    bool m_finished = false;
    std::unique_ptr<XML_Document> m_document;
    std::unique_ptr<XML_Document> m_abandoned;
    uint32_t m_size = 0;     // under the lock
    uint32_t m_readSize = 0; // the reading thread's own
    std::exception_ptr m_error;
};

// One file of the conversion: its schema, its walk and its writer.
struct Pass {
    uint32_t fileType;
    std::span<const GFF::TypeSpec> (*schema)();
    void (*walk)(WalkState&, const XML_Document_Node&, const RootChildren*);
};

constexpr Pass kMmhPass{GFF::FourCC("MMH "), MmhSchema, WalkMmh};
constexpr Pass kPhyPass{GFF::FourCC("PHY "), PhySchema, WalkPhy};

// Defines the schema and walks the document on a fresh writer.
// `reserve`: room for the data block made at once (untouched room costs no memory), so that it
// does not move while it grows.
std::unique_ptr<GFFWriter> Build(WalkState& ctx, const Pass& pass, const XML_Document_Node& root, uint64_t reserve,
                                 const RootChildren* rootChildren = nullptr)
{
    auto writer = std::make_unique<GFFWriter>(pass.fileType, GFF::FourCC("V0.1"));
    ctx.writer = writer.get();
    GFF::DefineSchema(*writer, pass.schema(), ctx.definedTypes);
    writer->ReserveData(reserve);
    // Level exports hold about one different string per 250 to 450 input bytes; a table sized
    // for one per 512 bytes skips most of the growing steps without ever outgrowing them.
    writer->ReserveStrings(static_cast<size_t>(reserve / 512));
    pass.walk(ctx, root, rootChildren);
    ctx.writer = nullptr;
    return writer;
}

// Cooking for one conversion, shut down when the conversion ends however it ends (an
// allocation failure, or an assertion a fuzz target turns into an exception). (The context owns
// the pending "Data" streams that no mesh group took.)
class ConversionScope {
public:
    ConversionScope(WalkState& ctx, uint32_t platform)
    {
        Physics::PrepareCooking(platform);
        ctx.platform = platform;
    }
    ~ConversionScope() { Physics::PhysicsManager::GetInstance().Shutdown(); }
    ConversionScope(const ConversionScope&) = delete;
    ConversionScope& operator=(const ConversionScope&) = delete;
};

// Reads the input and walks it into the .mmh (null, with no writer, when the input cannot be
// read or parsed). A large input is read on a second thread while the walk goes ahead (see
// ReadAhead); either way the outputs and the log are those of reading first and walking after.
// The cooking scope is opened before the walk.
std::unique_ptr<XML_Document> ReadAndWalkMmh(const VxString& inputPath, WalkState& ctx,
                                             std::optional<ConversionScope>& scope, uint32_t platform,
                                             uint32_t& outSize, std::unique_ptr<GFFWriter>& outMmh)
{
    int64_t bytes = 0;
    std::unique_ptr<ReadAhead> ahead;
    if (Platform::GetFileSizeAndTime(inputPath.View(), &bytes, nullptr) && bytes >= g_readAhead.from)
        ahead = ReadAhead::Start(inputPath);
    if (!ahead) {
        std::unique_ptr<XML_Document> doc = ReadDocument(inputPath, outSize);
        if (!doc || !doc->GetRoot()) return nullptr;
        scope.emplace(ctx, platform);
        outMmh = Build(ctx, kMmhPass, *doc->GetRoot(), outSize);
        return doc;
    }
    if (const XML_Document_Node* root = ahead->Root(outSize)) {
        // The walk's reports wait for the read (see LogHold: an assertion, or too many reports,
        // settle them early).
        LogHold hold([&] { return ahead->WentWell(); });
        try {
            scope.emplace(ctx, platform);
            const RootChildren children = [&](uint32_t index) { return ahead->Child(index, hold); };
            outMmh = Build(ctx, kMmhPass, *root, outSize, &children);
        } catch (const LogHold::Abandoned&) {
            // The walk is given up; closing the scope here forgets its reports with the walk's.
            outMmh.reset();
            scope.reset();
        } catch (...) {
            // Whatever else stopped the walk (memory running out) counts only if the walk would
            // have run: after a read that went well, as it is; after one that failed (or threw),
            // not at all.
            if (ahead->WentWell()) {
                hold.Release();
                throw;
            }
            hold.Drop();
            outMmh.reset();
            scope.reset();
        }
    }
    std::unique_ptr<XML_Document> doc = ahead->TakeDocument(outSize);
    if (!doc || !doc->GetRoot()) return nullptr;
    return doc;
}

} // namespace

ReadAheadSettings SetReadAhead(const ReadAheadSettings& settings)
{
    return std::exchange(g_readAhead, settings);
}

bool ConvertInMemory(const void* bytes, uint32_t size, uint32_t platform)
{
    std::unique_ptr<XML_Document> doc(ParseXMLDocument(bytes, size, kSource));
    if (!doc || !doc->GetRoot()) return false;
    WalkState ctx;
    const ConversionScope scope(ctx, platform);
    for (const Pass* pass : {&kMmhPass, &kPhyPass}) {
        std::unique_ptr<GFFWriter> writer = Build(ctx, *pass, *doc->GetRoot(), size);
        writer->FinishOutput(platform);
    }
    return true;
}

} // namespace Kordane::Mmh

using namespace Kordane::Mmh;

VxDynArray<VxString> ProcessorMmh::OutputPaths(const VxString& inputPath, const VxString& outputFolder) const
{
    // NAMEmmh.xml gives NAMEmmh and NAMEphy; a name without that ending in exactly this case
    // gets "mmh" and "phy" appended to the whole file name.
    const VxString fileName = FileNameOf(inputPath);
    const uint32_t ending = fileName.Find(u"mmh.xml");
    const VxString outputBase = outputFolder + (ending == VxString::npos ? fileName : fileName.Left(ending));
    return {outputBase + u"mmh", outputBase + u"phy"};
}

bool ProcessorMmh::Process(const VxString& inputPath, const VxString& outputFolder)
{
    const VxDynArray<VxString> outputs = OutputPaths(inputPath, outputFolder);
    const VxString& mmhPath = outputs[0];
    const VxString& phyPath = outputs[1];

    WalkState ctx;
    std::optional<ConversionScope> scope;
    uint32_t size = 0;
    std::unique_ptr<GFFWriter> mmh;
    const std::unique_ptr<XML_Document> doc = ReadAndWalkMmh(inputPath, ctx, scope, m_platform, size, mmh);
    if (!doc) {
        Log(kSource, kLineNoDocument, LOG_ERROR, "Couldn't load file [%ls]", inputPath);
        return false;
    }

    // Both files are written under temporary names and put in place together: when either
    // cannot be written, neither replaces what was there.
    OutputGroup group;
    bool written = false;
    {
        const bool mmhSaved = SaveOutput(mmh->FinishOutput(m_platform), mmhPath, &group);
        mmh.reset();
        if (!mmhSaved) {
            Log(kSource, kLineMmhNotSaved, LOG_ERROR, "Failed to save the GFF MMH to a file.");
            Log(kSource, kLineMmhNotOutput, LOG_WARNING, "Failed to output MMH GFF [%ls]", mmhPath);
        } else {
            std::unique_ptr<GFFWriter> phy = Build(ctx, kPhyPass, *doc->GetRoot(), size / 16);
            const bool phySaved = SaveOutput(phy->FinishOutput(m_platform), phyPath, &group);
            if (!phySaved) {
                Log(kSource, kLinePhyNotSaved, LOG_ERROR, "Failed to save the PHY MMH to a file.");
                Log(kSource, kLinePhyNotOutput, LOG_WARNING, "Failed to output PHY GFF [%ls]", phyPath);
            } else if (!group.Commit()) {
                // Neither file was put in place.
                Log(kSource, kLineMmhNotOutput, LOG_WARNING, "Failed to output MMH GFF [%ls]", mmhPath);
            } else {
                written = true;
            }
        }
    }
    return written;
}
