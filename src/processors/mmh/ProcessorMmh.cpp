#include "processors/mmh/ProcessorMmh.h"

#include "processors/mmh/MmhInternal.h"
#include "processors/mmh/MmhSchema.h"

#include "base/FileAccess.h"
#include "gff/GFFFormat.h"
#include "gff/GFFWriter.h"
#include "physics/PhysicsManager.h"
#include "base/VxLog.h"
#include "xml/XMLDocument.h"

#include <memory>
#include <new>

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

// Reads the whole input and parses it; null after the message when it cannot.
std::unique_ptr<XML_Document> ReadDocument(const VxString& inputPath, uint32_t& outSize)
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
    }, kSource) : nullptr);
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

// One file of the conversion: its schema, its walk and its writer.
struct Pass {
    uint32_t fileType;
    std::span<const GFF::TypeSpec> (*schema)();
    void (*walk)(WalkState&, const XML_Document_Node&);
};

constexpr Pass kMmhPass{GFF::FourCC("MMH "), MmhSchema, WalkMmh};
constexpr Pass kPhyPass{GFF::FourCC("PHY "), PhySchema, WalkPhy};

// Defines the schema and walks the document on a fresh writer.
// `reserve`: room for the data block made at once (untouched room costs no memory), so that it
// does not move while it grows.
std::unique_ptr<GFFWriter> Build(WalkState& ctx, const Pass& pass, const XML_Document_Node& root, uint64_t reserve)
{
    auto writer = std::make_unique<GFFWriter>(pass.fileType, GFF::FourCC("V0.1"));
    ctx.writer = writer.get();
    GFF::DefineSchema(*writer, pass.schema(), ctx.definedTypes);
    writer->ReserveData(reserve);
    // Level exports hold about one different string per 250 to 450 input bytes; a table sized
    // for one per 512 bytes skips most of the growing steps without ever outgrowing them.
    writer->ReserveStrings(static_cast<size_t>(reserve / 512));
    pass.walk(ctx, root);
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

} // namespace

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

    uint32_t size = 0;
    std::unique_ptr<XML_Document> doc = ReadDocument(inputPath, size);
    if (!doc || !doc->GetRoot()) {
        Log(kSource, kLineNoDocument, LOG_ERROR, "Couldn't load file [%ls]", inputPath);
        return false;
    }

    WalkState ctx;
    const ConversionScope scope(ctx, m_platform);
    // Both files are written under temporary names and put in place together: when either
    // cannot be written, neither replaces what was there.
    OutputGroup group;
    bool written = false;
    {
        std::unique_ptr<GFFWriter> mmh = Build(ctx, kMmhPass, *doc->GetRoot(), size);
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
