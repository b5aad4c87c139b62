// Particle emitters: the emitter node, its age map, spawn volume (with its "Data" streams),
// flipbook settings and attachments.
#include "processors/mmh/MmhAttributes.h"
#include "processors/mmh/MmhHandlers.h"

#include "geometry/DataNode.h"
#include "geometry/StreamKeywords.h"
#include "geometry/TextParsers.h"
#include "xml/XMLDocument.h"

#include <algorithm>
#include <vector>

namespace Kordane::Mmh {

namespace {

struct Code {
    std::u16string_view value;
    uint32_t code;
};

// "OrientationBehaviour"
constexpr Code kOrientations[] = {
    {u"None", 0}, {u"BillboardToEmitterZ", 1}, {u"BillboardToWorldZ", 2},
    {u"AlignedToParticleDirection", 3}, {u"AlignedToWorldZ", 4},
};
// "ParticleInheritance"
constexpr Code kInheritances[] = {
    {u"None", 0}, {u"InheritFromEmitter", 1}, {u"InheritFromParent", 2}, {u"InheritFromObjectBase", 3},
};
// "Type" of "EmitterAttachment"
constexpr Code kAttachmentTypes[] = {{u"AllShapes", 1}, {u"Node", 2}, {u"Shape", 3}};

template <size_t N>
const Code* Find(const Code (&table)[N], std::u16string_view value)
{
    for (const Code& c : table)
        if (VxString::EqualsNoCaseAscii(value, c.value)) return &c;
    return nullptr;
}

// A pair of numbers ("SpawnSpread", "MovementSpread"); a number the text does not give is 0.
void ReadPair(const XML_Document_Node& e, std::u16string_view name, float (&pair)[2])
{
    pair[0] = 0.0f;
    pair[1] = 0.0f;
    ParseFloats(e.GetAttribute(name), pair, 2);
}

void WriteSpawnIndices(Context& ctx, const DataNode& d, GFFWriter::StructHandle* s)
{
    const int32_t indexType = d.GetIndexType();
    const int32_t primitiveType = d.GetPrimitiveType();
    const uint32_t count = d.GetIndexCount();
    if (indexType != Geometry::kIndex16) {
        Log(kSource, 2184, LOG_ERROR, "We only allow 16bit indices for SpawnVolume objects");
        return;
    }
    if (primitiveType != Geometry::kPrimitiveTriangles && count % 3 != 0) {
        Log(kSource, 2190, LOG_ERROR, "We only allow triangle lists for SpawnVolume objects");
        return;
    }
    SetValue(s, 6168, uint8_t{1});
    SetValue(s, 6169, static_cast<uint32_t>(indexType));
    SetValue(s, 6173, count);
    SetValue(s, 6174, static_cast<uint32_t>(primitiveType));
    // No more indices than the stream holds, however many the header announces.
    const VxDynArray<uint16_t>& indices = d.GetIndices16();
    const uint32_t stored = std::min<uint32_t>(count, indices.Size());
    for (uint32_t i = 0; i < stored; ++i) ctx.scratch.spawnLargestIndex = std::max<uint32_t>(ctx.scratch.spawnLargestIndex, indices[i]);
    ctx.scratch.spawnIndicesSeen = ctx.scratch.spawnIndicesSeen || stored > 0;
    if (s && stored) s->SetReference(s->FindField(8), ctx.writer->CreateList<uint16_t>(stored, indices.Data()));
}

void WriteSpawnVertices(Context& ctx, const DataNode& d, GFFWriter::StructHandle* s)
{
    const int32_t type = d.GetType();
    const uint32_t count = d.GetElementCount();
    if (type != Geometry::kTypeFloat3 && count % 3 != 0) {
        Log(kSource, 2208, LOG_ERROR, "We only allow vertices that are Vector3fs for SpawnVolume objects");
        return;
    }
    SetValue(s, 6168, uint8_t{0});
    SetValue(s, 6167, static_cast<uint32_t>(d.GetSemantic()));
    SetValue(s, 6169, static_cast<uint32_t>(type));
    SetValue(s, 6173, count);
    SetValue(s, 6172, static_cast<uint8_t>(d.IsInstanced() ? 1 : 0));
    SetValue(s, 6171, static_cast<uint8_t>(d.IsLooping() ? 1 : 0));
    SetValue(s, 6175, d.GetStreamFrequency());
    // One vector per complete triple of values; an incomplete last triple is left out.
    const VxDynArray<float>& values = d.GetVertexValues();
    const uint32_t triples = values.Size() / 3;
    ctx.scratch.spawnVertices += triples;
    ctx.scratch.spawnVerticesSeen = true;
    if (!s || triples == 0) return;
    std::vector<GFF::Vector3f> vectors(triples);
    const float* v = values.Data();
    for (uint32_t i = 0; i < triples; ++i) vectors[i] = GFF::Vector3f{v[3 * i], v[3 * i + 1], v[3 * i + 2], 0.0f};
    s->SetReference(s->FindField(16), ctx.writer->CreateList<GFF::Vector3f>(triples, vectors.data()));
}

} // namespace

void HandleEmitter(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    float spawnSpread[2];
    float movementSpread[2];
    ReadPair(e, u"SpawnSpread", spawnSpread);
    ReadPair(e, u"MovementSpread", movementSpread);
    SetString(ctx, s, 6000, ReadString(e, u"Name"));
    SetString(ctx, s, 6001, ReadString(e, u"MaterialObject"));
    SetString(ctx, s, 6002, ReadString(e, u"MaterialLibrary"));
    SetValue(s, 6011, ReadFloat(e, u"Birthrate"));
    SetValue(s, 6012, ReadFloat(e, u"BirthrateRange"));
    SetValue(s, 6013, ReadFloat(e, u"Life"));
    SetValue(s, 6014, ReadFloat(e, u"LifeRange"));
    SetValue(s, 6015, ReadFloat(e, u"ScaleRange"));
    SetValue(s, 6016, ReadFloat(e, u"InitialSpeed"));
    SetValue(s, 6017, ReadFloat(e, u"InitialSpeedRange"));
    SetValue(s, 6018, ReadFloat(e, u"Acceleration"));
    SetValue(s, 6031, ReadFloat(e, u"GravityMultiplier"));
    SetValue(s, 6019, ReadFloat(e, u"InitialRotationSpeed"));
    SetValue(s, 6020, ReadFloat(e, u"InitialRotationSpeedRange"));
    SetValue(s, 6021, ReadFloat(e, u"RotationalAcceleration"));
    SetValue(s, 6022, ReadFloat(e, u"MovementSpreadUpdateDelay"));
    SetValue(s, 6023, spawnSpread[0]);
    SetValue(s, 6024, spawnSpread[1]);
    SetValue(s, 6025, movementSpread[0]);
    SetValue(s, 6026, movementSpread[1]);
    SetString(ctx, s, 6184, ReadString(e, u"TargetName"));
    SetValue(s, 6185, ReadFloat(e, u"TargetAttraction"));
    SetValue(s, 6186, ReadFloat(e, u"TargetRadius"));

    const VxString& orientation = ReadString(e, u"OrientationBehaviour");
    const Code* o = Find(kOrientations, orientation.View());
    if (!o) Log(kSource, 200, LOG_WARNING, "Unknown particle orientation: [%ls]", orientation);
    SetValue(s, 6037, o ? o->code : 0u);
    const VxString& inheritance = ReadString(e, u"ParticleInheritance");
    const Code* i = Find(kInheritances, inheritance.View());
    if (!i) Log(kSource, 236, LOG_WARNING, "Unknown particle inheritance: [%ls]", inheritance);
    SetValue(s, 6038, i ? i->code : 0u);
    SetValue(s, 6234, static_cast<uint8_t>(VxString::EqualsNoCaseAscii(ReadString(e, u"EmitterType"), u"Explosion") ? 1 : 0));

    SetValue(s, 6028, ReadFlag(e, u"BirthrateInParticlesPerMeter"));
    SetValue(s, 6029, ReadFlag(e, u"RandomInitialRotation"));
    SetValue(s, 6030, ReadFlag(e, u"ParticlesAffectedByWind"));
    SetValue(s, 6032, ReadFlag(e, u"ParticlesFollowPath"));
    SetValue(s, 6033, ReadFlag(e, u"LinkParticlesTogether"));
    SetValue(s, 6034, ReadFlag(e, u"UpdateOnlyWhenVisible"));
    SetValue(s, 6035, ReadFlag(e, u"EnableParticleCollisions"));
    SetValue(s, 6036, ReadFlag(e, u"InheritVelocityInsteadOfPosition"));
    SetValue(s, 6187, ReadFlag(e, u"SpawnDirectionTracksTarget"));
    SetValue(s, 6188, ReadFlag(e, u"KillParticleWhenTargetHit"));
    SetValue(s, 6239, ReadFlag(e, u"PhysicsEmitter"));
    SetValue(s, 6243, ReadFlag(e, u"PhysicsObjectSpawn"));
}

void HandleAgeMap(Context&, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    SetValue(s, 6039, ReadUInt(e, u"Count")); // as written, whatever the number of elements
}

void HandleAgeMapElement(Context&, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    Vector3f rgb{0, 0, 0, 0};
    ReadVector(e, u"Color", rgb);
    const float alpha = ReadFloat(e, u"Alpha");
    SetValue(s, 6040, ReadFloat(e, u"PercentLifeElapsed"));
    SetValue(s, 6041, ReadFloat(e, u"XScale"));
    SetValue(s, 6042, ReadFloat(e, u"YScale"));
    SetValue(s, 6043, GFF::Color4f{rgb.x, rgb.y, rgb.z, alpha});
}

void HandleSpawnVolume(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    // Its data were walked first: an index must name one of the vertices stored (a volume with
    // indices and no vertex stream at all is left as it is).
    MmhScratch& scratch = ctx.scratch;
    if (scratch.spawnIndicesSeen && scratch.spawnVerticesSeen && scratch.spawnLargestIndex >= scratch.spawnVertices)
        Warn(kSource, __LINE__, "Spawn volume index %u is beyond its %u vertices", scratch.spawnLargestIndex,
             scratch.spawnVertices);
    scratch.spawnIndicesSeen = false;
    scratch.spawnLargestIndex = 0;
    scratch.spawnVertices = 0;
    scratch.spawnVerticesSeen = false;
    SetValue(s, 6045, static_cast<uint8_t>(ReadUInt(e, u"SpawnWithinVolume") != 0 ? 1 : 0));
    SetValue(s, 6046, static_cast<uint8_t>(ReadUInt(e, u"InvertSpawnVolumeNormals") != 0 ? 1 : 0));
}

void HandleFlipbook(Context&, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    uint32_t rows = ReadUInt(e, u"Rows");
    uint32_t columns = ReadUInt(e, u"Columns");
    uint32_t type = ReadUInt(e, u"FlipbookType");
    const float updateDelay = ReadFloat(e, u"UpdateDelay");
    if (rows > 255) {
        Log(kSource, 2048, LOG_WARNING, "Emitter flipbook rows out of range.");
        rows = 1;
    }
    if (columns > 255) {
        Log(kSource, 2053, LOG_WARNING, "Emitter flipbook columns out of range.");
        columns = 1;
    }
    if (type > 255) {
        Log(kSource, 2059, LOG_WARNING, "Invalid Emitter flipbook type");
        type = 0;
    }
    SetValue(s, 6180, updateDelay);
    SetValue(s, 6189, static_cast<uint8_t>(type));
    SetValue(s, 6181, static_cast<uint8_t>(rows));
    SetValue(s, 6182, static_cast<uint8_t>(columns));
    SetValue(s, 6183, static_cast<uint8_t>(ReadUInt(e, u"RandomStartFrame") != 0 ? 1 : 0));
}

void HandleEmitterAttachment(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    const VxString& type = ReadString(e, u"Type");
    const Code* c = Find(kAttachmentTypes, type.View());
    if (!c) Log(kSource, 438, LOG_WARNING, "Unknown emitter attachment type: [%ls]", type);
    SetValue(s, 6246, c ? c->code : 1u);
    SetString(ctx, s, 6247, ReadString(e, u"Name"));
}

void HandleData(Context& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    ListStop stop;
    DataNode* d = CreateDataNode(e, &stop);
    if (!d) {
        Log(kSource, 2140, LOG_ERROR, "Could't get Data node.");
        return;
    }
    // The parent's kind decides: this element's own kind is set aside while it is looked at.
    const int32_t ownKind = ctx.kindStack.Size() ? ctx.kindStack[ctx.kindStack.Size() - 1] : kKindData;
    ctx.kindStack.RemoveLast();
    const int32_t parentKind = ctx.kindStack.Size() ? ctx.kindStack[ctx.kindStack.Size() - 1] : kKindNone;
    if (parentKind == kKindSpawnVolume) {
        // (A cloth's streams are read again by the mesh builder, which takes every number of
        // the text: the list read here is not what it uses.)
        WarnListStop(stop, e.Name().View());
        if (d->IsIndexData())
            WriteSpawnIndices(ctx, *d, s);
        else if (d->IsVertexData())
            WriteSpawnVertices(ctx, *d, s);
        else
            Log(kSource, 2234, LOG_ERROR, "Invalid Data node");
        delete d;
    } else {
        ctx.pendingDataNodes.Add(d);
    }
    ctx.kindStack.Add(ownKind);
}

} // namespace Kordane::Mmh
