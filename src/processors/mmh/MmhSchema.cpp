#include "processors/mmh/MmhSchema.h"

#include "geometry/MeshFormat.h"
#include "gff/GFFFormat.h"
#include "base/VxString.h"

namespace Kordane::Mmh {

namespace {

using S = FieldSpec::Shape;
namespace T = GFF::FieldType;
using GFF::FourCC;

constexpr FieldSpec V(uint32_t label, uint32_t type) { return {label, S::Value, type, 0}; }
constexpr FieldSpec L(uint32_t label, uint32_t type) { return {label, S::ValueList, type, 0}; }
constexpr FieldSpec Embedded(uint32_t label, uint32_t code) { return {label, S::Struct, 0, code}; }
constexpr FieldSpec StructList(uint32_t label, uint32_t code) { return {label, S::StructList, 0, code}; }
constexpr FieldSpec kChildren{6999, S::Children, 0, 0};

// One array of fields per struct type, named by the type's code; each in order of definition.
constexpr FieldSpec kData[] = {V(6167, T::UINT32), V(6168, T::UINT8), V(6169, T::UINT32), V(6171, T::UINT8),
                               V(6172, T::UINT8),  V(6173, T::UINT32), V(6174, T::UINT32), V(6175, T::UINT32),
                               L(16, T::Vector3f), L(8, T::UINT16)};
constexpr FieldSpec kBbox[] = {V(6054, T::Vector4f), V(6055, T::Vector4f)};
constexpr FieldSpec kXprt[] = {V(6238, T::UINT32), V(6052, T::String), V(6053, T::UINT32)};
constexpr FieldSpec kAttr[] = {V(6049, T::String), V(6050, T::String)};
constexpr FieldSpec kRota[] = {V(6048, T::Quaternionf)};
constexpr FieldSpec kTrsl[] = {V(6047, T::Vector4f)};
constexpr FieldSpec kAtt[] = {V(6225, T::UINT32), V(6227, T::UINT8),  V(6228, T::UINT8),
                              V(6229, T::String), V(6230, T::UINT32), V(6231, T::Vector3f)};
constexpr FieldSpec kCatl[] = {kChildren};
// The mesh file's declaration element and mesh group fields (labels: geometry/MeshFormat.h).
constexpr FieldSpec kVtdl[] = {V(MeshFormat::kLabelDeclStream, T::INT32),   V(MeshFormat::kLabelDeclOffset, T::INT32),
                               V(MeshFormat::kLabelDeclType, T::UINT32),    V(MeshFormat::kLabelDeclSemantic, T::UINT32),
                               V(MeshFormat::kLabelDeclSemanticIndex, T::UINT32), V(MeshFormat::kLabelDeclReserved, T::UINT32)};
constexpr FieldSpec kMsgr[] = {V(6000, T::String),
                               V(MeshFormat::kLabelStride, T::UINT32),
                               V(MeshFormat::kLabelVertexCount, T::UINT32),
                               V(MeshFormat::kLabelIndexCount, T::UINT32),
                               V(MeshFormat::kLabelPrimitiveType, T::UINT32),
                               V(MeshFormat::kLabelIndexType, T::UINT32),
                               StructList(MeshFormat::kLabelDeclaration, FourCC("vtdl")),
                               L(MeshFormat::kLabelVertexBuffer, T::UINT8),
                               L(MeshFormat::kLabelIndexBuffer, T::UINT8)};
constexpr FieldSpec kNclt[] = {
    V(6000, T::String), V(6004, T::String), V(6001, T::String), V(6002, T::String), V(6176, T::UINT8),
    V(6195, T::FLOAT32), V(6196, T::FLOAT32), V(6197, T::FLOAT32), V(6198, T::FLOAT32), V(6199, T::FLOAT32),
    V(6200, T::FLOAT32), V(6201, T::FLOAT32), V(6202, T::FLOAT32), V(6203, T::FLOAT32), V(6204, T::FLOAT32),
    V(6205, T::FLOAT32), V(6206, T::UINT32), V(6207, T::Vector3f), V(6208, T::FLOAT32), V(6209, T::FLOAT32),
    V(6211, T::UINT8), V(6212, T::UINT8), V(6213, T::UINT8), V(6214, T::UINT8), V(6215, T::UINT8),
    V(6216, T::UINT8), V(6217, T::UINT8), V(6218, T::UINT8), V(6219, T::UINT8), V(6220, T::UINT8),
    V(6221, T::UINT8), V(6222, T::UINT8), V(6223, T::UINT8), V(6224, T::UINT8),
    V(6063, T::UINT8), V(6064, T::UINT8), V(6065, T::UINT8), V(6066, T::UINT8), V(6067, T::UINT8),
    V(6068, T::UINT8), V(6069, T::UINT8), V(6178, T::UINT8), V(6179, T::UINT8), V(6070, T::UINT8),
    L(6232, T::UINT8), Embedded(6233, FourCC("msgr")), kChildren};
constexpr FieldSpec kCrst[] = {V(6000, T::String), V(6235, T::UINT8), kChildren};
constexpr FieldSpec kNgui[] = {V(6000, T::String), V(6004, T::String), V(6001, T::String), V(6002, T::String),
                               kChildren};
constexpr FieldSpec kNtrn[] = {V(6000, T::String), V(6004, T::String), V(6001, T::String), V(6002, T::String),
                               kChildren};
constexpr FieldSpec kEmat[] = {V(6246, T::UINT32), V(6247, T::String)};
constexpr FieldSpec kEmas[] = {kChildren};
constexpr FieldSpec kFlipbook[] = {V(6180, T::FLOAT32), V(6189, T::UINT8), V(6181, T::UINT8), V(6182, T::UINT8),
                                   V(6183, T::UINT8)};
constexpr FieldSpec kSpnv[] = {V(6045, T::UINT8), V(6046, T::UINT8), kChildren};
constexpr FieldSpec kAmel[] = {V(6040, T::FLOAT32), V(6041, T::FLOAT32), V(6042, T::FLOAT32), V(6043, T::Color4f)};
constexpr FieldSpec kAmap[] = {V(6039, T::UINT32), kChildren};
constexpr FieldSpec kNemt[] = {
    V(6000, T::String), V(6001, T::String), V(6002, T::String),
    V(6011, T::FLOAT32), V(6012, T::FLOAT32), V(6013, T::FLOAT32), V(6014, T::FLOAT32), V(6015, T::FLOAT32),
    V(6016, T::FLOAT32), V(6017, T::FLOAT32), V(6018, T::FLOAT32), V(6019, T::FLOAT32), V(6020, T::FLOAT32),
    V(6021, T::FLOAT32), V(6022, T::FLOAT32), V(6023, T::FLOAT32), V(6024, T::FLOAT32), V(6025, T::FLOAT32),
    V(6026, T::FLOAT32),
    V(6184, T::String), V(6185, T::FLOAT32), V(6186, T::FLOAT32), V(6037, T::UINT32), V(6038, T::UINT32),
    V(6234, T::UINT8), V(6028, T::UINT8), V(6029, T::UINT8), V(6030, T::UINT8), V(6031, T::FLOAT32),
    V(6032, T::UINT8), V(6033, T::UINT8), V(6034, T::UINT8), V(6035, T::UINT8), V(6036, T::UINT8),
    V(6187, T::UINT8), V(6188, T::UINT8), V(6239, T::UINT8), V(6243, T::UINT8), kChildren};
constexpr FieldSpec kNlpr[] = {V(6000, T::String), V(6003, T::String), V(6190, T::Matrix4x4f),
                               V(6191, T::Matrix4x4f), V(6192, T::Matrix4x4f), kChildren};
constexpr FieldSpec kNalt[] = {V(6000, T::String), V(6010, T::Color4f), kChildren};
constexpr FieldSpec kNplt[] = {V(6000, T::String),  V(6007, T::Color4f), V(6008, T::FLOAT32), V(6249, T::FLOAT32),
                               V(6250, T::FLOAT32), V(6251, T::FLOAT32), V(6009, T::UINT8),   kChildren};
constexpr FieldSpec kUsrp[] = {V(6000, T::String), kChildren};
constexpr FieldSpec kSnap[] = {V(6000, T::String), kChildren};
constexpr FieldSpec kMshh[] = {V(6000, T::String), V(6006, T::String), V(6004, T::String),
                               V(6001, T::String), V(6002, T::String), V(6176, T::UINT8),
                               V(6193, T::UINT8),  V(6194, T::UINT8),  kChildren};
constexpr FieldSpec kMdlh[] = {V(6000, T::String), V(6005, T::String), V(6248, T::String), kChildren};

// The MMH file's struct types; the position in this table (counting from 1, "mdlh" last as 0)
// is the struct type index in the file.
constexpr TypeSpec kMmhSchema[] = {
    {FourCC("data"), kData},   // "Data"
    {FourCC("bbox"), kBbox},   // "BoundingBox"
    {FourCC("xprt"), kXprt},   // "Export"
    {FourCC("attr"), kAttr},   // "Attribute"
    {FourCC("rota"), kRota},   // "Rotation"
    {FourCC("trsl"), kTrsl},   // "Translation"
    {FourCC("att "), kAtt},    // "ClothAttachment"
    {FourCC("catl"), kCatl},   // "ClothAttachments"
    {FourCC("vtdl"), kVtdl},   // inside "msgr"
    {FourCC("msgr"), kMsgr},   // "MeshGroup"
    {FourCC("nclt"), kNclt},   // "NodeCloth"
    {FourCC("crst"), kCrst},   // "NodeCrustHierarchy"
    {FourCC("ngui"), kNgui},   // "NodeGUI"
    {FourCC("ntrn"), kNtrn},   // "NodeTerrain"
    {FourCC("emat"), kEmat},   // "EmitterAttachment"
    {FourCC("emas"), kEmas},   // "EmitterAttachments"
    {FourCC("spnv"), kFlipbook}, // flipbook settings: defined, never created
    {FourCC("spnv"), kSpnv},   // "SpawnVolume" (replaces the one above in the type table)
    {FourCC("amel"), kAmel},   // "AgeMapElement"
    {FourCC("amap"), kAmap},   // "AgeMap"
    {FourCC("nemt"), kNemt},   // "NodeEmitter"
    {FourCC("nlpr"), kNlpr},   // "NodeLightProbe"
    {FourCC("nalt"), kNalt},   // "NodeAmbientLight"
    {FourCC("nplt"), kNplt},   // "NodePointLight", "NodeLightHierarchy"
    {FourCC("usrp"), kUsrp},   // "NodeUsePoint"
    {FourCC("snap"), kSnap},   // "NodeSnaptoPoint"
    {FourCC("mshh"), kMshh},   // "MeshHierarchy"
    {FourCC("mdlh"), kMdlh},   // "ModelHierarchy", the top-level struct
};

// Node kinds by element name, tested in this order.
struct KindName {
    std::u16string_view name;
    int32_t kind;
};
constexpr KindName kKinds[] = {
    {u"ModelHierarchy", kKindModelHierarchy},     {u"MeshHierarchy", kKindMeshHierarchy},
    {u"NodePointLight", kKindPointLight},         {u"NodeLightHierarchy", kKindPointLight},
    {u"NodeAmbientLight", kKindAmbientLight},     {u"NodeLightProbe", kKindLightProbe},
    {u"NodeEmitter", kKindEmitter},               {u"AgeMap", kKindAgeMap},
    {u"AgeMapElement", kKindAgeMapElement},       {u"SpawnVolume", kKindSpawnVolume},
    {u"Flipbook", kKindFlipbook},                 {u"EmitterAttachments", kKindEmitterAttachments},
    {u"EmitterAttachment", kKindEmitterAttachment}, {u"NodeTerrain", kKindTerrain},
    {u"NodeGUI", kKindGUI},                       {u"NodeCloth", kKindCloth},
    {u"MeshGroup", kKindMeshGroup},               {u"ClothAttachments", kKindClothAttachments},
    {u"Attachment", kKindAttachment},             {u"VertexMasses", kKindVertexMasses},
    {u"VertexFlags", kKindVertexFlags},           {u"Translation", kKindTranslation},
    {u"Rotation", kKindRotation},                 {u"Attribute", kKindAttribute},
    {u"Export", kKindExport},                     {u"BoundingBox", kKindBoundingBox},
    {u"Data", kKindData},                         {u"NodeCrustHierarchy", kKindCrustHierarchy},
    {u"NodeUsePoint", kKindUsePoint},             {u"NodeSnaptoPoint", kKindSnaptoPoint},
};

uint32_t FieldType(const Context& ctx, const FieldSpec& f)
{
    switch (f.shape) {
    case S::Value: return f.type;
    case S::ValueList: return GFF::ListOf(f.type);
    case S::Struct: return GFF::StructType(ctx.TypeIndex(f.structCode));
    case S::StructList: return GFF::StructListType(ctx.TypeIndex(f.structCode));
    case S::Children: return GFF::kGenericReferenceList;
    case S::Reference: return GFF::kGenericReference;
    }
    return f.type;
}

} // namespace

std::span<const TypeSpec> MmhSchema()
{
    return kMmhSchema;
}

uint32_t Context::TypeIndex(uint32_t code) const
{
    for (uint32_t i = definedTypes.Size(); i > 0; --i)
        if (definedTypes[i - 1].code == code) return definedTypes[i - 1].index;
    return GFF::kNone;
}

void DefineSchema(Context& ctx, std::span<const TypeSpec> schema)
{
    ctx.definedTypes.Clear();
    for (size_t i = 0; i < schema.size(); ++i) {
        GFF::StructDefinition def;
        def.typeCode = schema[i].code;
        for (const FieldSpec& f : schema[i].fields) def.AddField(f.label, FieldType(ctx, f));
        if (i + 1 < schema.size()) {
            ctx.definedTypes.Add({schema[i].code, ctx.writer->AddStructWithLayout(def)});
        } else {
            ctx.writer->SetTopLevelStruct(def);
            ctx.definedTypes.Add({schema[i].code, 0u});
        }
    }
}

int32_t NodeKindOf(std::u16string_view name)
{
    for (const KindName& k : kKinds)
        if (VxString::EqualsNoCaseAscii(name, k.name)) return k.kind;
    return kKindNone;
}

} // namespace Kordane::Mmh
