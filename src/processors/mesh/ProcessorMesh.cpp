#include "processors/mesh/ProcessorMesh.h"

#include "processors/mesh/MeshBuilderXML2.h"
#include "xml/XMLParser.h"

#include "base/Console.h"
#include "base/FileAccess.h"
#include "base/VxLog.h"

#include <memory>

namespace Kordane {

namespace {

const char16_t* const kSource = u"ProcessorMesh";

// The lines its reports give (part of the log text users see, so fixed numbers).
constexpr int kLineNoParser = 36;
constexpr int kLineShortRead = 49;
constexpr int kLineNoOutputFile = 99;

// The file name after the last separator, up to its first ".xml" in any letter case
// (wall.msh.xml gives wall.msh, MESH.MSH.XML gives MESH.MSH).
VxString OutputBaseName(const VxString& inputPath)
{
    const uint32_t separator = inputPath.FindLastSeparator();
    const VxString fileName = separator == VxString::npos ? inputPath : inputPath.Substring(separator + 1);
    const std::u16string_view name = fileName.View();
    for (size_t i = 0; i + 4 <= name.size(); ++i)
        if (VxString::EqualsNoCaseAscii(name.substr(i, 4), u".xml")) return fileName.Left(static_cast<uint32_t>(i));
    return fileName;
}

// Reads the input into the tokenizer's buffer a block at a time and parses it (a UTF-8 export
// through Expat's 8-bit build: the builder never needs the tokenizer's handle).
bool ParseInput(FileAccess& input, const VxString& inputPath, std::unique_ptr<GraphicsStructures::MeshBuilderXML2>& outBuilder)
{
    const uint32_t size = input.GetSize();
    std::unique_ptr<XMLParser2::IXMLParser> parser(XMLParser2::CreateBlockXMLParser());
    if (!parser) {
        Log(kSource, kLineNoParser, LOG_ERROR, "Couldn't allocate the XML parser for [%ls]", inputPath);
        return false;
    }
    outBuilder = std::make_unique<GraphicsStructures::MeshBuilderXML2>(parser.get(), nullptr);
    if (size == 0xFFFFFFFFu) return false;
    outBuilder->SetInputSize(size);
    // A block at a time into the tokenizer's buffer: the export is never held whole.
    bool readFailed = false;
    const bool parsed = parser->ParseInBlocks(
        size, [&](void* room, uint32_t bytes) { return input.Read(room, 1, bytes) == bytes; }, readFailed);
    if (readFailed) Log(kSource, kLineShortRead, LOG_ERROR, "Couldn't read the %u bytes of [%ls]", size, inputPath);
    return parsed && !readFailed; // the parser and its block go when this returns
}

} // namespace

VxDynArray<VxString> ProcessorMesh::OutputPaths(const VxString& inputPath, const VxString& outputFolder) const
{
    return {outputFolder + OutputBaseName(inputPath)};
}

bool ProcessorMesh::Process(const VxString& inputPath, const VxString& outputFolder)
{
    if (inputPath.Length() < 4 || !inputPath.EndsWithNoCaseAscii(u".xml")) {
        ConsoleErr("Filename [%s] should have suffix [%s]", inputPath, u".xml");
        return false;
    }
    const VxString outputPath = OutputPaths(inputPath, outputFolder)[0];

    FileAccess input(inputPath, FileAccess::kGenericRead, FileAccess::kOpenExisting);
    if (!input.IsValid()) {
        ConsoleErr("Failed to open file [%s]", inputPath);
        return false;
    }

    std::unique_ptr<GraphicsStructures::MeshBuilderXML2> builder;
    const bool parsed = ParseInput(input, inputPath, builder);
    if (!parsed) ConsoleErr("Failed to Parse file [%ls]", inputPath);

    bool written = false;
    if (parsed) {
        written = Write(*builder, outputPath);
        if (!written) ConsoleErr("Failed to write out file [%s]", outputPath);
    }
    builder.reset();
    input.Close();
    return parsed && written;
}

bool ProcessorMesh::Write(GraphicsStructures::MeshBuilderXML2& builder, const VxString& outputPath)
{
    GFFWriter::Output output;
    if (!builder.GenerateOutput(m_platform, outputPath, output)) return false;
    // The file is created only now, with every byte ready: nothing before this point can
    // leave a partial output behind.
    FileAccess file(outputPath, FileAccess::kGenericWrite, FileAccess::kCreateAlways);
    if (!file.IsValid()) {
        Log(kSource, kLineNoOutputFile, LOG_ERROR, "Can't open output file '%ls' for writing!", outputPath);
        return false;
    }
    return file.Write(output.data, 1, output.size) == output.size;
}

} // namespace Kordane
