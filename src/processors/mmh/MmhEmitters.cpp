// Particle emitters: the emitter node, its age map, spawn volume (with its "Data" streams),
// flipbook settings and attachments.
#include "processors/mmh/MmhInternal.h"

#include "geometry/DataNode.h"
#include "geometry/StreamKeywords.h"
#include "geometry/TextParsers.h"
#include "xml/XMLDocument.h"

#include <algorithm>
#include <vector>

namespace Kordane::Mmh {

using namespace Fields;

namespace {

// The lines of this file's reports (part of the log text users see, so fixed numbers).
constexpr int kLineUnknownOrientation = 200;
constexpr int kLineUnknownInheritance = 236;
constexpr int kLineUnknownAttachmentType = 438;
constexpr int kLineFlipbookRows = 2048;
constexpr int kLineFlipbookColumns = 2053;
constexpr int kLineFlipbookType = 2059;
constexpr int kLineNoDataNode = 2140;
constexpr int kLineSpawnIndexType = 2184;
constexpr int kLineSpawnPrimitives = 2190;
constexpr int kLineSpawnVertexType = 2208;
constexpr int kLineInvalidData = 2234;
constexpr int kLineSpawnIndexBeyondVertices = 185;

// "OrientationBehaviour"
constexpr KeywordCode kOrientations[] = {
    {u"None", 0}, {u"BillboardToEmitterZ", 1}, {u"BillboardToWorldZ", 2},
    {u"AlignedToParticleDirection", 3}, {u"AlignedToWorldZ", 4},
};
// "ParticleInheritance"
constexpr KeywordCode kInheritances[] = {
    {u"None", 0}, {u"InheritFromEmitter", 1}, {u"InheritFromParent", 2}, {u"InheritFromObjectBase", 3},
};
// "Type" of "EmitterAttachment"
constexpr KeywordCode kAttachmentTypes[] = {{u"AllShapes", 1}, {u"Node", 2}, {u"Shape", 3}};

// A pair of numbers ("SpawnSpread", "MovementSpread"); a number the text does not give is 0.
void ReadPair(const XML_Document_Node& e, std::u16string_view name, float (&pair)[2])
{
    pair[0] = 0.0f;
    pair[1] = 0.0f;
    ParseFloats(e.GetAttribute(name), pair, 2);
}

constexpr uint32_t kIndex16 = 0;
constexpr uint32_t kTriangles = 0;
constexpr uint32_t kFloat3 = 2;

// Checks the stream's index and primitive codes, then records the largest index it holds in the
// carried spawn volume so that HandleSpawnVolume, which runs after its children, can compare it
// with the vertex count; a null `s` still updates that record and only skips the fields.
void WriteSpawnIndices(WalkState& ctx, const DataNode& d, GFFWriter::StructHandle* s)
{
    const int32_t indexType = d.GetIndexType();
    const int32_t primitiveType = d.GetPrimitiveType();
    const uint32_t count = d.GetIndexCount();
    if (indexType != static_cast<int32_t>(kIndex16)) {
        Log(kSource, kLineSpawnIndexType, LOG_ERROR, "We only allow 16bit indices for SpawnVolume objects");
        return;
    }
    if (primitiveType != static_cast<int32_t>(kTriangles) && count % 3 != 0) {
        Log(kSource, kLineSpawnPrimitives, LOG_ERROR, "We only allow triangle lists for SpawnVolume objects");
        return;
    }
    // No more indices than the stream holds, however many the header announces.
    const VxDynArray<uint16_t>& indices = d.GetIndices16();
    // Example: a header count of 9 over a stream of 6 indices stores 6, while the Count field
    // below still receives 9.
    const uint32_t stored = std::min<uint32_t>(count, indices.Size());
    SpawnVolumeSoFar& volume = ctx.carried.spawnVolume;
    // The maximum runs over every index stream of the volume: indices {0, 1, 5} leave 5, which
    // against 4 stored vertices makes the volume's handler warn.
    for (uint32_t i = 0; i < stored; ++i) volume.largestIndex = std::max<uint32_t>(volume.largestIndex, indices[i]);
    // Set only when some index was actually stored, so an empty stream does not make the volume
    // count as indexed.
    volume.indicesSeen = volume.indicesSeen || stored > 0;
    if (!s) return;
    Set(*s, Data::IsIndexData, uint8_t{1});
    Set(*s, Data::Type, static_cast<uint32_t>(indexType));
    Set(*s, Data::Count, count);
    Set(*s, Data::PrimitiveType, static_cast<uint32_t>(primitiveType));
    // The field is looked up by label and given the list's offset; with no stored index the field
    // is left unset.
    if (stored) s->SetReference(s->FindField(Data::Indices.label), ctx.writer->CreateList<uint16_t>(stored, indices.Data()));
}

// Records the number of stored vectors in the carried spawn volume and, when `s` is given, writes
// the stream's description and the vectors as a list.
void WriteSpawnVertices(WalkState& ctx, const DataNode& d, GFFWriter::StructHandle* s)
{
    const int32_t type = d.GetType();
    const uint32_t count = d.GetElementCount();
    if (type != static_cast<int32_t>(kFloat3) && count % 3 != 0) {
        Log(kSource, kLineSpawnVertexType, LOG_ERROR, "We only allow vertices that are Vector3fs for SpawnVolume objects");
        return;
    }
    // One vector per complete triple of values; an incomplete last triple is left out.
    const VxDynArray<float>& values = d.GetVertexValues();
    // Example: 10 values give 3 triples; the tenth value is dropped and does not count as a
    // vertex.
    const uint32_t triples = values.Size() / 3;
    // Added, not assigned: a volume with several vertex streams counts the vertices of all of
    // them.
    ctx.carried.spawnVolume.vertices += triples;
    ctx.carried.spawnVolume.verticesSeen = true;
    if (!s) return;
    Set(*s, Data::IsIndexData, uint8_t{0});
    Set(*s, Data::Semantic, static_cast<uint32_t>(d.GetSemantic()));
    Set(*s, Data::Type, static_cast<uint32_t>(type));
    Set(*s, Data::Count, count);
    Set(*s, Data::Instanced, static_cast<uint8_t>(d.IsInstanced() ? 1 : 0));
    Set(*s, Data::Looping, static_cast<uint8_t>(d.IsLooping() ? 1 : 0));
    Set(*s, Data::Frequency, d.GetStreamFrequency());
    // Without a complete triple the Vertices field gets no list.
    if (triples == 0) return;
    std::vector<GFF::Vector3f> vectors(triples);
    const float* v = values.Data();
    // The fourth word is 0 so that all 16 bytes of each file vector are set.
    for (uint32_t i = 0; i < triples; ++i) vectors[i] = GFF::Vector3f{v[3 * i], v[3 * i + 1], v[3 * i + 2], 0.0f};
    s->SetReference(s->FindField(Data::Vertices.label), ctx.writer->CreateList<GFF::Vector3f>(triples, vectors.data()));
}

} // namespace

// Every value comes from an attribute of the element itself; the child elements (age map, spawn
// volume, flipbook, attachments) fill their own structs through their own handlers.
void HandleEmitter(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    GFFWriter& w = *ctx.writer;
    // Filled by ReadPair, which zeroes both entries first, so an absent attribute gives 0 for
    // both.
    float spawnSpread[2];
    float movementSpread[2];
    ReadPair(e, u"SpawnSpread", spawnSpread);
    ReadPair(e, u"MovementSpread", movementSpread);
    SetString(w, *s, Name, ReadString(e, u"Name"));
    SetString(w, *s, MaterialObject, ReadString(e, u"MaterialObject"));
    SetString(w, *s, MaterialLibrary, ReadString(e, u"MaterialLibrary"));
    Set(*s, Emitter::Birthrate, ReadFloat(e, u"Birthrate"));
    Set(*s, Emitter::BirthrateRange, ReadFloat(e, u"BirthrateRange"));
    Set(*s, Emitter::Life, ReadFloat(e, u"Life"));
    Set(*s, Emitter::LifeRange, ReadFloat(e, u"LifeRange"));
    Set(*s, Emitter::ScaleRange, ReadFloat(e, u"ScaleRange"));
    Set(*s, Emitter::InitialSpeed, ReadFloat(e, u"InitialSpeed"));
    Set(*s, Emitter::InitialSpeedRange, ReadFloat(e, u"InitialSpeedRange"));
    Set(*s, Emitter::Acceleration, ReadFloat(e, u"Acceleration"));
    Set(*s, Emitter::GravityMultiplier, ReadFloat(e, u"GravityMultiplier"));
    Set(*s, Emitter::InitialRotationSpeed, ReadFloat(e, u"InitialRotationSpeed"));
    Set(*s, Emitter::InitialRotationSpeedRange, ReadFloat(e, u"InitialRotationSpeedRange"));
    Set(*s, Emitter::RotationalAcceleration, ReadFloat(e, u"RotationalAcceleration"));
    Set(*s, Emitter::MovementSpreadUpdateDelay, ReadFloat(e, u"MovementSpreadUpdateDelay"));
    Set(*s, Emitter::SpawnSpreadX, spawnSpread[0]);
    Set(*s, Emitter::SpawnSpreadY, spawnSpread[1]);
    Set(*s, Emitter::MovementSpreadX, movementSpread[0]);
    Set(*s, Emitter::MovementSpreadY, movementSpread[1]);
    SetString(w, *s, Emitter::TargetName, ReadString(e, u"TargetName"));
    Set(*s, Emitter::TargetAttraction, ReadFloat(e, u"TargetAttraction"));
    Set(*s, Emitter::TargetRadius, ReadFloat(e, u"TargetRadius"));

    // An unknown or absent orientation is logged and written as code 0, the first entry of the
    // table.
    const std::u16string_view orientation = ReadString(e, u"OrientationBehaviour");
    const KeywordCode* o = FindKeyword(kOrientations, orientation);
    if (!o) Log(kSource, kLineUnknownOrientation, LOG_WARNING, "Unknown particle orientation: [%ls]", VxString(orientation));
    Set(*s, Emitter::Orientation, o ? o->code : 0u);
    const std::u16string_view inheritance = ReadString(e, u"ParticleInheritance");
    const KeywordCode* i = FindKeyword(kInheritances, inheritance);
    if (!i) Log(kSource, kLineUnknownInheritance, LOG_WARNING, "Unknown particle inheritance: [%ls]", VxString(inheritance));
    Set(*s, Emitter::Inheritance, i ? i->code : 0u);
    // Only the text "Explosion", compared without regard to ASCII case, sets the flag; any other
    // value, or none, writes 0.
    Set(*s, Emitter::Explosion,
        static_cast<uint8_t>(VxString::EqualsNoCaseAscii(ReadString(e, u"EmitterType"), u"Explosion") ? 1 : 0));

    // ReadFlag turns any nonzero integer into 1, so "5" and "-1" both write 1.
    Set(*s, Emitter::BirthrateInParticlesPerMeter, ReadFlag(e, u"BirthrateInParticlesPerMeter"));
    Set(*s, Emitter::RandomInitialRotation, ReadFlag(e, u"RandomInitialRotation"));
    Set(*s, Emitter::ParticlesAffectedByWind, ReadFlag(e, u"ParticlesAffectedByWind"));
    Set(*s, Emitter::ParticlesFollowPath, ReadFlag(e, u"ParticlesFollowPath"));
    Set(*s, Emitter::LinkParticlesTogether, ReadFlag(e, u"LinkParticlesTogether"));
    Set(*s, Emitter::UpdateOnlyWhenVisible, ReadFlag(e, u"UpdateOnlyWhenVisible"));
    Set(*s, Emitter::EnableParticleCollisions, ReadFlag(e, u"EnableParticleCollisions"));
    Set(*s, Emitter::InheritVelocityInsteadOfPosition, ReadFlag(e, u"InheritVelocityInsteadOfPosition"));
    Set(*s, Emitter::SpawnDirectionTracksTarget, ReadFlag(e, u"SpawnDirectionTracksTarget"));
    Set(*s, Emitter::KillParticleWhenTargetHit, ReadFlag(e, u"KillParticleWhenTargetHit"));
    Set(*s, Emitter::PhysicsEmitter, ReadFlag(e, u"PhysicsEmitter"));
    Set(*s, Emitter::PhysicsObjectSpawn, ReadFlag(e, u"PhysicsObjectSpawn"));
}

void HandleAgeMap(WalkState&, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    // The count is taken from the attribute alone; it is not checked against the age map's child
    // elements.
    if (s) Set(*s, AgeMap::Count, ReadUInt(e, u"Count")); // as written, whatever the number of elements
}

void HandleAgeMapElement(WalkState&, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    // The colour's three components come from "Color" and its fourth from the separate "Alpha"
    // attribute; a component the text leaves out stays 0.
    Vector3f rgb{0, 0, 0, 0};
    ReadVector(e, u"Color", rgb);
    const float alpha = ReadFloat(e, u"Alpha");
    Set(*s, AgeMap::PercentLifeElapsed, ReadFloat(e, u"PercentLifeElapsed"));
    Set(*s, AgeMap::XScale, ReadFloat(e, u"XScale"));
    Set(*s, AgeMap::YScale, ReadFloat(e, u"YScale"));
    Set(*s, AgeMap::Colour, GFF::Color4f{rgb.x, rgb.y, rgb.z, alpha});
}

// Runs after its "Data" children, which have already added their counts to the carried spawn
// volume; it checks them, then clears them for the next volume.
void HandleSpawnVolume(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    // Its data were walked first: an index must name one of the vertices stored (a volume with
    // indices and no vertex stream at all is left as it is).
    SpawnVolumeSoFar& volume = ctx.carried.spawnVolume;
    // Example: 4 stored vertices and a largest index of 4 warn, since valid indices run from 0 to
    // 3.
    if (volume.indicesSeen && volume.verticesSeen && volume.largestIndex >= volume.vertices)
        Warn(kSource, kLineSpawnIndexBeyondVertices, "Spawn volume index %u is beyond its %u vertices", volume.largestIndex,
             volume.vertices);
    // Cleared even when `s` is null, so a later volume never inherits this one's counts.
    volume = SpawnVolumeSoFar{};
    if (!s) return;
    // Any nonzero value is written as 1: "2" gives 1 and an absent attribute gives 0.
    Set(*s, SpawnVolume::SpawnWithinVolume, static_cast<uint8_t>(ReadUInt(e, u"SpawnWithinVolume") != 0 ? 1 : 0));
    Set(*s, SpawnVolume::InvertNormals, static_cast<uint8_t>(ReadUInt(e, u"InvertSpawnVolumeNormals") != 0 ? 1 : 0));
}

// The three values are range-checked before the null-struct test, so the warnings appear even when
// no struct is written.
void HandleFlipbook(WalkState&, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    uint32_t rows = ReadUInt(e, u"Rows");
    uint32_t columns = ReadUInt(e, u"Columns");
    uint32_t type = ReadUInt(e, u"FlipbookType");
    const float updateDelay = ReadFloat(e, u"UpdateDelay");
    // Each value must fit the byte it is stored in: rows of 300 are logged and replaced by 1, as
    // are columns; an out-of-range type becomes 0.
    if (rows > 255) {
        Log(kSource, kLineFlipbookRows, LOG_WARNING, "Emitter flipbook rows out of range.");
        rows = 1;
    }
    if (columns > 255) {
        Log(kSource, kLineFlipbookColumns, LOG_WARNING, "Emitter flipbook columns out of range.");
        columns = 1;
    }
    if (type > 255) {
        Log(kSource, kLineFlipbookType, LOG_WARNING, "Invalid Emitter flipbook type");
        type = 0;
    }
    if (!s) return;
    Set(*s, Flipbook::UpdateDelay, updateDelay);
    Set(*s, Flipbook::Type, static_cast<uint8_t>(type));
    Set(*s, Flipbook::Rows, static_cast<uint8_t>(rows));
    Set(*s, Flipbook::Columns, static_cast<uint8_t>(columns));
    Set(*s, Flipbook::RandomStartFrame, static_cast<uint8_t>(ReadUInt(e, u"RandomStartFrame") != 0 ? 1 : 0));
}

void HandleEmitterAttachment(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    if (!s) return;
    const std::u16string_view type = ReadString(e, u"Type");
    const KeywordCode* c = FindKeyword(kAttachmentTypes, type);
    if (!c) Log(kSource, kLineUnknownAttachmentType, LOG_WARNING, "Unknown emitter attachment type: [%ls]", VxString(type));
    // An unknown or absent type is logged and written as 1, the code of "AllShapes".
    Set(*s, EmitterAttachment::Type, c ? c->code : 1u);
    SetString(*ctx.writer, *s, EmitterAttachment::Name, ReadString(e, u"Name"));
}

// Builds the element's stream and routes it by the parent's kind: below a spawn volume it is
// checked and written into `s` at once and freed when the handler returns; anywhere else its
// ownership moves to the carried mesh-group streams.
void HandleData(WalkState& ctx, const XML_Document_Node& e, GFFWriter::StructHandle* s)
{
    ListStop stop;
    // The unique_ptr frees the stream on every early return and after the spawn-volume path.
    std::unique_ptr<DataNode> d(CreateDataNode(e, &stop));
    if (!d) {
        Log(kSource, kLineNoDataNode, LOG_ERROR, "Could't get Data node.");
        return;
    }
    // The parent's kind decides: this element's own kind is set aside while it is looked at.
    const ElementKind ownKind = ctx.kindStack.Size() ? ctx.kindStack[ctx.kindStack.Size() - 1] : ElementKind::Data;
    // The walk pushed this element's own kind before calling the handler, so the parent's kind is
    // the one beneath it.
    ctx.kindStack.RemoveLast();
    const ElementKind parentKind = ctx.kindStack.Size() ? ctx.kindStack[ctx.kindStack.Size() - 1] : ElementKind::None;
    if (parentKind == ElementKind::SpawnVolume) {
        // (A cloth's streams are read again by the mesh builder, which takes every number of
        // the text: the list read here is not what it uses.)
        WarnListStop(stop, e.Name().View());
        // A stream that is neither index nor vertex data is logged and not written.
        if (d->IsIndexData())
            WriteSpawnIndices(ctx, *d, s);
        else if (d->IsVertexData())
            WriteSpawnVertices(ctx, *d, s);
        else
            Log(kSource, kLineInvalidData, LOG_ERROR, "Invalid Data node");
    } else {
        // Kept in document order until the next mesh-group handler takes the streams.
        ctx.carried.meshGroupStreams.push_back(std::move(d));
    }
    // Restores the popped kind so that the walk's own pop after the handler leaves the parent's
    // entry in place.
    ctx.kindStack.Add(ownKind);
}

} // namespace Kordane::Mmh
