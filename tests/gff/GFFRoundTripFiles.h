// Writers that together use every field kind; the round-trip, damaged-file and gffdump tests
// all start from these files.
#pragma once

#include "GFFTestSupport.h"
#include "gff/GFFWriter.h"

#include <functional>
#include <vector>

namespace GFFTest {

// One named test file: build fills a writer the caller has already made, with the caller's own
// file type and version, and the caller then generates the bytes for whichever platform it needs.
struct RoundTripFile {
    const char* name;
    std::function<void(GFFWriter&)> build;
    // Only the empty top-level struct entry sets this false; every other entry stores values of
    // two or more bytes.
    bool changes; // the big-endian file differs from the PC file after the header
};

// The vector is a function-local static built on the first call, so every caller sees the same
// entries and the returned reference stays valid for the rest of the run.
inline const std::vector<RoundTripFile>& RoundTripFiles()
{
    using GFF::FourCC;
    namespace FT = GFF::FieldType;
    // Callers pick entries by position: GffDumpTest reads entries 1, 2 and 3 as the value, list
    // and reference files and entry 2 again as its good file. Inserting or reordering entries
    // changes what those tests read.
    static const std::vector<RoundTripFile> files = {
        {"empty top-level struct",
         [](GFFWriter& w) {
             GFF::StructDefinition top;
             top.typeCode = FourCC("none");
             w.SetTopLevelStruct(top);
         },
         false},
        {"every value type",
         [](GFFWriter& w) {
             GFF::StructDefinition top;
             top.typeCode = FourCC("vals");
             // Each type id becomes the label 1000 + id, so FLOAT64 (type word 9 in the dump) is
             // field 1009. The Set calls below must name the label whose type matches the value
             // they write. No listed type has id 11, so no field 1011 is set.
             const uint32_t ids[] = {FT::UINT8,   FT::INT8,    FT::UINT16,      FT::INT16,   FT::UINT32,
                                     FT::INT32,   FT::UINT64,  FT::INT64,       FT::FLOAT32, FT::FLOAT64,
                                     FT::Vector3f, FT::Vector4f, FT::Quaternionf, FT::String,  FT::Color4f,
                                     FT::Matrix4x4f, FT::IdString};
             for (uint32_t id : ids) top.AddField(1000 + id, id);
             w.SetTopLevelStruct(top);
             GFFWriter::StructHandle h = w.GetTopLevelStruct();
             // 0xA5 reads back as 165 in the dump test.
             h.Set(h.FindField(1000), uint8_t{0xA5});
             h.Set(h.FindField(1001), int8_t{-3});
             h.Set(h.FindField(1002), uint16_t{0x1234});
             h.Set(h.FindField(1003), int16_t{-2});
             h.Set(h.FindField(1004), uint32_t{0xDEADBEEF});
             h.Set(h.FindField(1005), int32_t{-7});
             // The eight bytes all differ (72623859790382856 in decimal), so a byte swapped into
             // the wrong place reads back as a different number.
             h.Set(h.FindField(1006), uint64_t{0x0102030405060708ull});
             h.Set(h.FindField(1007), int64_t{-9});
             h.Set(h.FindField(1008), 1.5f);
             h.Set(h.FindField(1009), 2.25);
             // The fourth component is written as 0; the dump prints a Vector3f with three
             // components, [1, 2, 3].
             h.Set(h.FindField(1010), GFF::Vector3f{1, 2, 3, 0});
             h.Set(h.FindField(1012), GFF::Vector4f{1, 2, 3, 4});
             h.Set(h.FindField(1013), GFF::Quaternionf{0, 0, 0, 1});
             h.SetReference(h.FindField(1014), w.CreateString(u"name"));
             h.Set(h.FindField(1015), GFF::Color4f{0.5f, 0.25f, 1, 1});
             GFF::Matrix4x4f m{};
             // Sixteen distinct elements, 0 to 15, make any element stored out of order show up as
             // a changed value.
             for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i);
             h.Set(h.FindField(1016), m);
             // The IdString pairs the number 77 with its own string, and the dump shows it as
             // {"id": 77, "string": "name"}.
             h.SetIdString(h.FindField(1017), 77, w.CreateString(u"name"));
         },
         true},
        {"lists of values and of structs",
         [](GFFWriter& w) {
             GFF::StructDefinition item;
             item.typeCode = FourCC("item");
             item.AddField(1, FT::UINT16);
             item.AddField(2, FT::String);
             item.AddField(3, FT::FLOAT64);
             // The returned index is the element type of field 5's struct list below.
             const uint32_t ii = w.AddStructWithLayout(item);
             GFF::StructDefinition top;
             top.typeCode = FourCC("list");
             top.AddField(1, GFF::ListOf(FT::UINT8));
             top.AddField(2, GFF::ListOf(FT::UINT16));
             top.AddField(3, GFF::ListOf(FT::FLOAT32));
             top.AddField(4, GFF::ListOf(FT::Vector3f));
             top.AddField(5, GFF::StructListType(ii));
             top.AddField(6, GFF::ListOf(FT::FLOAT32)); // stays empty
             w.SetTopLevelStruct(top);
             GFFWriter::StructHandle h = w.GetTopLevelStruct();
             const uint8_t bytes[5] = {1, 2, 3, 4, 5};
             // These dump as 258, 772 and 1286. Each has two different bytes, so an unswapped
             // value would read 513, 1027 and 1541 instead.
             const uint16_t shorts[3] = {0x0102, 0x0304, 0x0506};
             const float floats[2] = {1.0f, -2.0f};
             const GFF::Vector3f vecs[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
             // The dump prints this byte list as the hex text "0102030405".
             h.SetReference(h.FindField(1), w.CreateList<uint8_t>(5, bytes));
             h.SetReference(h.FindField(2), w.CreateList<uint16_t>(3, shorts));
             h.SetReference(h.FindField(3), w.CreateList<float>(2, floats));
             h.SetReference(h.FindField(4), w.CreateList<GFF::Vector3f>(2, vecs));
             const uint32_t list = w.CreateStructList(ii, 3);
             h.SetReference(h.FindField(5), list);
             // A list of zero floats is still created and referenced, and the dump reports field 6
             // as null.
             h.SetReference(h.FindField(6), w.CreateList<float>(0));
             GFFWriter::StructListHandle items = w.GetStructList(list);
             // "one" appears twice, so two elements carry separate strings with the same text.
             const char16_t* names[3] = {u"one", u"two", u"one"};
             for (uint32_t i = 0; i < 3; ++i) {
                 GFFWriter::StructHandle e = items[i];
                 // The elements get 0x100, 0x101 and 0x102, and the doubles 0, 0.5 and 1.0.
                 e.Set(e.FindField(1), static_cast<uint16_t>(i + 0x100));
                 e.SetReference(e.FindField(2), w.CreateString(names[i]));
                 e.Set(e.FindField(3), i * 0.5);
             }
         },
         true},
        {"references, shared and cyclic",
         [](GFFWriter& w) {
             GFF::StructDefinition node;
             node.typeCode = FourCC("node");
             node.AddField(1, FT::UINT32);
             // The index 1 is written out rather than taken from ni. It names node only while node
             // is the first struct added, after the top-level struct at index 0.
             node.AddField(2, GFF::ReferenceTo(GFF::StructType(1))); // next node (index 1: itself)
             node.AddField(3, GFF::kGenericReference);
             node.AddField(4, GFF::ReferenceTo(FT::String));
             const uint32_t ni = w.AddStructWithLayout(node);
             GFF::StructDefinition top;
             top.typeCode = FourCC("refs");
             top.AddField(1, GFF::ReferenceTo(GFF::StructType(ni)));
             top.AddField(2, GFF::kGenericReference);
             top.AddField(3, GFF::ReferenceListType(ni));
             top.AddField(4, GFF::kGenericReferenceList);
             top.AddField(5, GFF::kGenericReference); // left unset: type and offset all ones
             w.SetTopLevelStruct(top);
             GFFWriter::StructHandle h = w.GetTopLevelStruct();
             // a and b are standalone node structs, not in any list. Their offsets feed the typed
             // reference list below.
             GFFWriter::StructHandle a = w.GetStruct(w.CreateStruct(ni));
             GFFWriter::StructHandle b = w.GetStruct(w.CreateStruct(ni));
             a.Set(a.FindField(1), uint32_t{1});
             b.Set(b.FindField(1), uint32_t{2});
             a.SetReference(a.FindField(2), b);
             // This closes the loop a → b → a, which gffdump must cut instead of following.
             b.SetReference(b.FindField(2), a); // a cycle
             a.SetReference(a.FindField(3), a); // a generic reference to itself
             a.SetReference(a.FindField(4), w.CreateString(u"node a"));
             // b's string repeats the text "node a" in a second string.
             b.SetReference(b.FindField(4), w.CreateString(u"node a"));
             h.SetReference(h.FindField(1), a);
             h.SetReference(h.FindField(2), b);
             // The typed reference list takes raw struct offsets, so it is built from GetOffset
             // once both structs exist.
             const uint32_t offsets[2] = {a.GetOffset(), b.GetOffset()};
             h.SetReference(h.FindField(3), w.CreateReferenceList(ni, 2, offsets));
             // There are three slots: struct b, a String, and at index 2 an entry whose type and
             // offset are both kNone.
             const uint32_t generic = w.CreateGenericReferenceList(3);
             h.SetReference(h.FindField(4), generic);
             GFFWriter::GenericReferenceListHandle g = w.GetGenericReferenceList(generic);
             g.Set(0, b);
             g.Set(1, FT::String, w.CreateString(u"via generic"));
             g.Set(2, GFF::kNone, GFF::kNone);
         },
         true},
        {"embedded structs",
         [](GFFWriter& w) {
             GFF::StructDefinition inner;
             inner.typeCode = FourCC("innr");
             inner.AddField(1, GFF::ListOf(FT::FLOAT32)); // at offset 0 of the inner struct
             inner.AddField(2, FT::INT16);
             const uint32_t ii = w.AddStructWithLayout(inner);
             GFF::StructDefinition middle;
             middle.typeCode = FourCC("midl");
             // middle embeds inner by value, so inner's list reference sits inside middle, which
             // sits inside the top-level struct.
             middle.AddField(1, GFF::StructType(ii));
             middle.AddField(2, FT::Vector4f);
             const uint32_t mi = w.AddStructWithLayout(middle);
             GFF::StructDefinition top;
             top.typeCode = FourCC("embd");
             top.AddField(1, GFF::StructType(mi));
             top.AddField(2, GFF::StructListType(mi));
             w.SetTopLevelStruct(top);
             GFFWriter::StructHandle h = w.GetTopLevelStruct();
             // The handles reach embedded structs through their enclosing struct: m inside the
             // top-level struct, and in inside m.
             GFFWriter::StructHandle m = h.GetEmbeddedStruct(h.FindField(1));
             GFFWriter::StructHandle in = m.GetEmbeddedStruct(m.FindField(1));
             const float f[3] = {1, 2, 3};
             in.SetReference(in.FindField(1), w.CreateList<float>(3, f));
             in.Set(in.FindField(2), int16_t{-5});
             m.Set(m.FindField(2), GFF::Vector4f{9, 8, 7, 6});
             // Element 0 keeps its initial contents. Only element 1's embedded inner gets a value,
             // 0x0102, whose two bytes differ.
             const uint32_t list = w.CreateStructList(mi, 2);
             h.SetReference(h.FindField(2), list);
             GFFWriter::StructHandle e1 = w.GetStructList(list)[1];
             GFFWriter::StructHandle e1in = e1.GetEmbeddedStruct(e1.FindField(1));
             e1in.Set(e1in.FindField(2), int16_t{0x0102});
         },
         true},
        {"events with unaligned elements",
         [](GFFWriter& w) {
             // "evt " is 20 bytes with its FLOAT64 at offset 0, so elements 20 bytes apart put the
             // second double at byte 20, which is not a multiple of 8.
             const uint32_t ei = DefineEventFile(w);
             const uint32_t list = w.CreateStructList(ei, 3);
             GFFWriter::StructHandle top = w.GetTopLevelStruct();
             top.SetReference(top.FindField(4020), list);
             for (uint32_t i = 0; i < 3; ++i) {
                 GFFWriter::StructHandle e = w.GetStructList(list)[i];
                 // i is uint32_t, so 4017 and 4018 receive uint32_t values that match their UINT32
                 // fields, while 4016 gets the double 0.25 * i (0, 0.25, 0.5).
                 e.Set(e.FindField(4016), 0.25 * i);
                 e.Set(e.FindField(4017), i);
                 e.Set(e.FindField(4018), i * 2);
                 // Element 1 gets an empty string and the other two get "step".
                 e.SetReference(e.FindField(4019), w.CreateString(i == 1 ? u"" : u"step"));
             }
         },
         true},
    };
    return files;
}

} // namespace GFFTest
