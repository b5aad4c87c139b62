// A second thread that reads the value text of streams while the caller (the tokenizer's
// thread) goes on with the document.
//
// The caller copies the text into a few chunks of fixed size, which the thread hands to the
// stream's scanner in the order they were filled and then gives back; the caller waits for a
// chunk only when all of them are full. The text is never held whole, so the memory is the
// chunks' and no more. A chunk holds text of one width: 16-bit text, or 8-bit text (ASCII, as
// the 8-bit tokenizer hands it over), twice as many characters of it.
//
//   std::unique_ptr<ScanThread> t = ScanThread::Start(settings); // null: scan on this thread
//   t->Feed(floats, text, length);   // any number of pieces, for one scanner at a time
//   t->Finish(&floats);              // every piece scanned: the scanner is the caller's again
//
// The scanners on the thread never log (an index scanner only with Index16 or Index32), so
// every report stays on the caller's thread, at the point it has always been made.
#pragma once

#include "geometry/StreamConversion.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace Geometry {

struct ScanThreadSettings {
    // Inputs of fewer characters are scanned on the tokenizer's thread (a thread start costs
    // more than their scan).
    uint64_t minimumInput = 1u << 20;
    size_t chunkCharacters = 64 * 1024; // 128 KiB of UTF-16
    unsigned chunks = 3;
};

class ScanThread {
public:
    // The thread and its chunks; null when either cannot be had (the caller scans itself).
    static std::unique_ptr<ScanThread> Start(const ScanThreadSettings& settings);
    // Drops the text not yet scanned, stops the thread and joins it.
    ~ScanThread();
    ScanThread(const ScanThread&) = delete;
    ScanThread& operator=(const ScanThread&) = delete;

    // Text for a scanner, in order. The scanner belongs to the thread until Finish (or Drop)
    // for it returns; text for another scanner first waits for this one's to be scanned.
    // `Char` is char16_t, or char for ASCII text.
    template <typename Char>
    void Feed(FloatScanner& scanner, const Char* text, size_t length)
    {
        Target(&scanner, nullptr);
        Append(text, length);
    }
    template <typename Char>
    void Feed(IndexScanner& scanner, const Char* text, size_t length)
    {
        Target(nullptr, &scanner);
        Append(text, length);
    }
    // Waits until the scanner's text is scanned. Rethrows what a scan threw (nothing the
    // scanners do throws, short of memory).
    void Finish(const void* scanner);
    // For a scanner that is going away unfinished: its text not yet scanned is dropped, and
    // this returns once the thread no longer touches it. Never throws.
    void Drop(const void* scanner) noexcept;

private:
    ScanThread() = default;
    void Run() noexcept;
    // Switches the target (after the previous one's text is scanned).
    void Target(FloatScanner* floats, IndexScanner* indices);
    // Copies text of the width of `Char` into the chunks (8-bit text is ASCII). Made for char16_t
    // and char only.
    template <typename Char>
    void Append(const Char* text, size_t length);
    // Hands the chunk being filled over to the thread.
    void Publish();
    // Waits until nothing handed over is left (lock held).
    void WaitIdle(std::unique_lock<std::mutex>& lock);

    std::vector<std::unique_ptr<char16_t[]>> m_chunks;
    std::vector<size_t> m_lengths; // characters of each handed-over chunk
    std::vector<uint8_t> m_widths; // bytes a character of each handed-over chunk (1 or 2)
    size_t m_chunkCharacters = 0; // of 16-bit text
    // The chunk being filled, its characters and their width (the caller's alone).
    size_t m_fill = 0;
    size_t m_filled = 0;
    uint8_t m_fillWidth = 2;

    std::mutex m_mutex;
    std::condition_variable m_work; // the thread waits for text
    std::condition_variable m_done; // the caller waits for a free chunk
    size_t m_first = 0;   // the oldest handed-over chunk
    size_t m_pending = 0; // handed over and not yet given back
    bool m_stop = false;
    bool m_dropping = false;
    FloatScanner* m_floats = nullptr;
    IndexScanner* m_indices = nullptr;
    std::exception_ptr m_error;
    void* m_thread = nullptr; // Platform::ThreadStart's
    // The scanners need little stack: a small reservation leaves the address space to the
    // conversion (which matters under a limit on it).
    static constexpr size_t kStackBytes = 256 * 1024;
};

} // namespace Geometry
