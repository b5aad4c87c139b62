// GraphicsStructures::StreamDataXMLBuilder: one stream of a mesh group ("DATA" in a mesh file),
// from its attributes and value text to element bytes.
//
// Driven by the mesh builder from XML events, or from code:
//
//   StreamDataXMLBuilder* s = new StreamDataXMLBuilder();
//   s->SetVertexData(Geometry::kSemanticPosition, Geometry::kTypeFloat4, count, false, false, 1);
//   s->AppendText(text);            // any number of pieces, split anywhere
//   if (s->Finish()) chunkBuilder.AddStream(s); else delete s;
//
// The attributes must be set before the first piece of text. The text is converted as it
// arrives (floats and indices) or kept narrowed to 8 bits until Finish (packed types); the
// whole text is never held as UTF-16.
#pragma once

#include "geometry/MeshChunk.h"
#include "geometry/ScanThread.h"
#include "geometry/StreamConversion.h"
#include "xml/XMLNodeParser.h"

#include "base/VxString.h"

#include <cstdint>
#include <memory>
#include <string>

namespace GraphicsStructures {

// An integer attribute of a mesh file: read as wcstol with base 10 reads it (white space, sign,
// digits; clamped to 32 bits; nothing readable gives 0).
int32_t ReadDecimalAttribute(std::u16string_view text);

class StreamDataXMLBuilder : public XMLParser3000::XMLNodeBuilder {
public:
    StreamDataXMLBuilder() = default;
    ~StreamDataXMLBuilder() override;

    // The attributes of a mesh file's DATA element: names and keywords without regard to
    // letter case, unknown keywords -1 without a message, counts and frequency decimal,
    // "Looping" and "Instance" set by their presence.
    void SetAttributeList(const char16_t** attributes); // tokenizer list, document order
    void SetAttributes(const AttributeMap& attributes) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value);

    // The same from code (codes of StreamKeywords.h).
    void SetIndexData(int32_t indexType, uint32_t indexCount, int32_t primitiveType);
    void SetVertexData(int32_t semantic, int32_t type, uint32_t elementCount, bool isInstanced, bool isLooping,
                       uint32_t frequency);

    // Float text, and index text of Index16 and Index32, given as UTF-16 is then scanned on
    // `thread` (which must outlive the builder) while the caller goes on; Finish waits for it.
    // The other types, which report or keep their text, stay on the caller's thread. Set it
    // before the first piece of text.
    void SetScanThread(Geometry::ScanThread* thread) { m_scanThread = thread; }

    // A piece of value text, taken as it stands.
    void CharacterData(const char16_t* text, uint32_t length) override;
    void AppendText(const char16_t* text, size_t length);
    void AppendText(const char* text, size_t length);
    void AppendText(const VxString& text) { AppendText(text.Data(), text.Length()); }
    // ASCII text (one character a byte) for a stream whose numbers the scan thread reads, after
    // its first piece: handed to the thread as it is (nothing is reported on the way). False,
    // with nothing taken, for any other text or stream.
    bool AppendToScanThread(const char* text, size_t length);

    // Converts what is left and checks the stream. False for an empty stream (error "Empty
    // Stream in MeshChunk"), one whose bytes could not be allocated, or one that declares more
    // than its text can describe (IsDropped() tells these two from an empty stream). Assertion
    // "Unknown type" for a vertex type without a conversion (USHORT2N, USHORT4N, unknown).
    bool Finish();
    // A stream with values that Finish refused: a conversion that drops it has lost data.
    bool IsDropped() const { return m_allocationFailed || m_refused; }

    // What a declared count may cost. A number takes at least one character and a separator,
    // and no element type stores more than 4 bytes per number, so no text describes more than
    // 2 bytes per character: a stream may declare at most kBytesPerCharacter bytes per
    // character of its text plus kBytesWithoutText (room the text does not fill stays zero).
    // Larger declarations are refused with an error when the stream ends.
    static constexpr uint64_t kBytesPerCharacter = 4;
    static constexpr uint64_t kBytesWithoutText = 4096;
    static uint64_t DeclarableBytes(uint64_t textLength) { return textLength * kBytesPerCharacter + kBytesWithoutText; }
    // The most text the stream can have (the size of the whole input): a declaration beyond
    // what that much text could describe is refused before anything is allocated.
    void SetTextLimit(uint64_t characters) { m_textLimit = characters; }
    uint64_t GetTextLength() const { return m_textLength; }

    const StreamData& GetStream() const { return *m_stream; }
    StreamData& GetStream() { return *m_stream; }
    // Gives up the stream (the builder keeps an empty one).
    std::unique_ptr<StreamData> TakeStream();

private:
    enum class Mode { None, Floats, Indices, Packed, Unconvertible };
    void Prepare();
    // The scanner the scan thread was given, or null.
    const void* HandedOver() const;
    // AppendText of either width of text.
    template <typename Char>
    void Append(const Char* text, size_t length);

    std::unique_ptr<StreamData> m_stream = std::make_unique<StreamData>();
    bool m_prepared = false;
    bool m_allocationFailed = false;
    bool m_refused = false;
    uint64_t m_textLimit = UINT64_MAX / 8;
    uint64_t m_textLength = 0;
    Mode m_mode = Mode::None;
    Geometry::FloatScanner m_floats;
    Geometry::IndexScanner m_indices;
    Geometry::ScanThread* m_scanThread = nullptr;
    bool m_handOver = false; // this stream's scanner runs on m_scanThread
    std::string m_packedText; // narrowed text of a packed stream
};

} // namespace GraphicsStructures
