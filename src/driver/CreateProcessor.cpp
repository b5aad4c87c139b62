/*
 * Chooses and allocates, with new, the processor for one input. The byteswapgff option takes every
 * input; otherwise the file name's ending, compared in any ASCII case, picks the kind, and mesh
 * exports also need mmdtogff. A null result carries the skip reason, or None when allocation
 * failed.
 */
#include "driver/CreateProcessor.h"

#include "processors/animation/ProcessorAnb.h"
#include "processors/animation/ProcessorAni.h"
#include "processors/animation/ProcessorEvt.h"
#include "processors/byteswap/ProcessorGFFByteSwap.h"
#include "processors/mesh/ProcessorMesh.h"
#include "processors/mmh/ProcessorMmh.h"

#include <new>

namespace {

// Name endings and option words, built once before the run starts.
const VxString kMshXml(u"msh.xml");
const VxString kMdiXml(u"mdi.xml");
const VxString kMmdToGff(u"mmdtogff");
const VxString kByteSwapGff(u"byteswapgff");
const VxString kEvt(u".evt");
const VxString kAnb(u".anb");
const VxString kAniXml(u".ani.xml");
const VxString kMmhXml(u"mmh.xml");

} // namespace

IProcessor* CreateProcessor(const VxString& inputPath, const VxDynArray<VxString>& options, uint32_t platform,
                            NoProcessor* outWhy)
{
    if (outWhy) *outWhy = NoProcessor::None;
    if (!options.IsEmpty() && options.Contains(kByteSwapGff)) return new (std::nothrow) ProcessorGFFByteSwap(platform);
    if (inputPath.EndsWithNoCaseAscii(kMmhXml)) return new (std::nothrow) ProcessorMmh(platform);
    // "msh.xml" is matched without a dot, so both "rockmsh.xml" and "rock.msh.xml" qualify.
    if (inputPath.EndsWithNoCaseAscii(kMshXml) || inputPath.EndsWithNoCaseAscii(kMdiXml)) {
        if (options.Contains(kMmdToGff)) return new (std::nothrow) Kordane::ProcessorMesh(platform);
        if (outWhy) *outWhy = NoProcessor::MeshWithoutOption;
        return nullptr;
    }
    if (inputPath.EndsWithNoCaseAscii(kEvt)) return new (std::nothrow) ProcessorEvt(platform);
    if (inputPath.EndsWithNoCaseAscii(kAnb)) return new (std::nothrow) ProcessorAnb(platform);
    if (inputPath.EndsWithNoCaseAscii(kAniXml)) return new (std::nothrow) Kordane::ProcessorAni(platform);
    if (outWhy) *outWhy = NoProcessor::UnknownKind;
    return nullptr;
}

// The option words that ParseCommandLine accepts and Suggest offers; they are the same spellings
// as the constants above.
const char16_t* const kOptionWords[] = {u"mmdtogff", u"byteswapgff"};
