// PLACEHOLDERS ONLY: stand-ins for the PHY schema and the collision, joint and cloth handlers
// until their own sources land; this file is deleted then and holds nothing else.
// PhySchema() gives only the two types the walks need; every handler does nothing.
#include "MmhPhysicsHandlers.h"

#include "GFFFormat.h"

namespace Kordane::Mmh {

namespace {
using S = FieldSpec::Shape;
constexpr FieldSpec kNameAndChildren[] = {{6000, S::Value, GFF::FieldType::String, 0}, {6999, S::Children, 0, 0}};
constexpr TypeSpec kPlaceholderPhySchema[] = {{GFF::FourCC("mshh"), kNameAndChildren},
                                              {GFF::FourCC("mdlh"), kNameAndChildren}};
} // namespace

__attribute__((weak)) std::span<const TypeSpec> PhySchema()
{
    return kPlaceholderPhySchema;
}

__attribute__((weak)) void HandleCollisionObject(Context&, const XML_Document_Node&, GFFWriter::StructHandle*) {}
__attribute__((weak)) void HandleShape(Context&, const XML_Document_Node&, GFFWriter::StructHandle*) {}
__attribute__((weak)) void HandleVertexData(Context&, const XML_Document_Node&, GFFWriter::StructHandle*) {}
__attribute__((weak)) void HandleIndexData(Context&, const XML_Document_Node&, GFFWriter::StructHandle*) {}
__attribute__((weak)) void HandleJoint(Context&, const XML_Document_Node&, GFFWriter::StructHandle*) {}
__attribute__((weak)) void HandleNodeCloth(Context&, const XML_Document_Node&, GFFWriter::StructHandle*) {}
__attribute__((weak)) void HandleMeshGroup(Context&, const XML_Document_Node&, GFFWriter::StructHandle*) {}
__attribute__((weak)) void HandleClothAttachment(Context&, const XML_Document_Node&, GFFWriter::StructHandle*) {}
__attribute__((weak)) void HandleVertexMasses(Context&, const XML_Document_Node&, GFFWriter::StructHandle*) {}
__attribute__((weak)) void HandleVertexFlags(Context&, const XML_Document_Node&, GFFWriter::StructHandle*) {}

} // namespace Kordane::Mmh
