/*
 * Runs the scanning of stream values on a second thread, fed through a ring of fixed-size text
 * chunks. The caller fills chunk m_fill through Append and hands it over with Publish. Run takes
 * chunks from m_first in the same order, feeds each one to the current scanner outside the lock
 * and then gives it back, while m_pending counts the chunks in between. Target, Finish and Drop
 * change or release the scanner only after WaitIdle has seen every handed-over chunk given back,
 * and an exception thrown by a scan is held until the caller next switches target.
 */
#include "geometry/ScanThread.h"

#include "platform/Platform.h"

#include <cstring>
#include <new>
#include <utility>

namespace Geometry {

std::unique_ptr<ScanThread> ScanThread::Start(const ScanThreadSettings& settings)
{
    try {
        std::unique_ptr<ScanThread> t(new ScanThread());
        // Each chunk holds at least one character and the ring has at least one chunk, so the
        // modulo in Run and Publish never divides by zero.
        t->m_chunkCharacters = settings.chunkCharacters > 0 ? settings.chunkCharacters : 1;
        const unsigned chunks = settings.chunks > 0 ? settings.chunks : 1;
        for (unsigned i = 0; i < chunks; ++i) t->m_chunks.push_back(std::make_unique<char16_t[]>(t->m_chunkCharacters));
        t->m_lengths.assign(chunks, 0);
        t->m_widths.assign(chunks, 2);
        ScanThread* self = t.get();
        // The thread holds a raw pointer, and the destructor joins the thread before the object
        // goes.
        t->m_thread = Platform::ThreadStart([self] { self->Run(); }, kStackBytes);
        if (!t->m_thread) return nullptr; // no thread to be had
        return t;
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

ScanThread::~ScanThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_all();
    Platform::ThreadJoin(m_thread);
}

void ScanThread::Run() noexcept
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Stop is tested first, so chunks still handed over are not scanned once the destructor
        // asks the thread to stop.
        m_work.wait(lock, [this] { return m_stop || m_pending > 0; });
        if (m_stop) return;
        const char16_t* text = m_chunks[m_first].get();
        const size_t length = m_lengths[m_first];
        const bool narrow = m_widths[m_first] == 1;
        FloatScanner* floats = m_floats;
        IndexScanner* indices = m_indices;
        // During a drop, or after an error, chunks are still taken and given back unscanned so
        // that the caller's waits end; this also keeps only the first error.
        const bool skip = m_dropping || m_error;
        // The scan runs unlocked, so the caller can fill the next chunk in the meantime.
        lock.unlock();
        std::exception_ptr error;
        if (!skip) {
            try {
                // A narrow chunk holds 8-bit text in the bytes of the char16_t buffer.
                const char* bytes = reinterpret_cast<const char*>(text);
                if (floats) narrow ? floats->Feed(bytes, length) : floats->Feed(text, length);
                else if (indices) narrow ? indices->Feed(bytes, length) : indices->Feed(text, length);
            } catch (...) {
                error = std::current_exception();
            }
        }
        lock.lock();
        if (error) m_error = error;
        m_first = (m_first + 1) % m_chunks.size();
        --m_pending;
        m_done.notify_all();
    }
}

void ScanThread::Target(FloatScanner* floats, IndexScanner* indices)
{
    // Asking for the same target returns at once, so repeated Feeds for one scanner never wait for
    // the thread to go idle.
    if (m_floats == floats && m_indices == indices) return;
    // A partly filled chunk for the old target is handed over first, and all of its text is
    // scanned before the switch.
    Publish();
    std::unique_lock<std::mutex> lock(m_mutex);
    WaitIdle(lock);
    m_floats = floats;
    m_indices = indices;
    // A held error is cleared as it is thrown.
    if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
}

template <typename Char>
void ScanThread::Append(const Char* text, size_t length)
{
    while (length > 0) {
        // An empty chunk takes the text's width. 16-bit text ends a chunk of 8-bit text; 8-bit
        // text (ASCII) goes on in a chunk of 16-bit text, widened, so that text whose width
        // keeps changing hands over no more chunks than text of one width.
        if (m_filled == 0) m_fillWidth = sizeof(Char);
        else if (m_fillWidth < sizeof(Char)) {
            Publish();
            continue;
        }
        // The capacity counts characters of the fill width. Example: 64 Ki chunk characters hold
        // 64 Ki 16-bit characters or 128 Ki 8-bit characters.
        const size_t capacity = m_chunkCharacters * sizeof(char16_t) / m_fillWidth;
        const size_t room = capacity - m_filled;
        const size_t n = length < room ? length : room;
        if constexpr (sizeof(Char) == sizeof(char16_t)) {
            std::memcpy(m_chunks[m_fill].get() + m_filled, text, n * sizeof(char16_t));
        } else if (m_fillWidth == 1) {
            std::memcpy(reinterpret_cast<char*>(m_chunks[m_fill].get()) + m_filled, text, n);
        } else {
            char16_t* to = m_chunks[m_fill].get() + m_filled;
            // Each ASCII byte is zero-extended into a 16-bit character.
            for (size_t i = 0; i < n; ++i) to[i] = static_cast<unsigned char>(text[i]);
        }
        m_filled += n;
        text += n;
        length -= n;
        if (m_filled == capacity) Publish();
    }
}

template void ScanThread::Append<char16_t>(const char16_t* text, size_t length);
template void ScanThread::Append<char>(const char* text, size_t length);

void ScanThread::Publish()
{
    // With nothing filled, there is nothing to hand over.
    if (m_filled == 0) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_lengths[m_fill] = m_filled;
    m_widths[m_fill] = m_fillWidth;
    ++m_pending;
    // Example with 3 chunks: handing over the third makes m_pending 3, and the wait below lasts
    // until the thread gives one chunk back.
    m_fill = (m_fill + 1) % m_chunks.size();
    m_filled = 0;
    m_work.notify_one();
    // The next chunk to fill is free once fewer than all are handed over.
    m_done.wait(lock, [this] { return m_pending < m_chunks.size(); });
}

void ScanThread::WaitIdle(std::unique_lock<std::mutex>& lock)
{
    m_done.wait(lock, [this] { return m_pending == 0; });
}

void ScanThread::Finish(const void* scanner)
{
    // Only the current target can be finished; any other pointer is ignored.
    if (!scanner || (scanner != m_floats && scanner != m_indices)) return;
    Target(nullptr, nullptr); // waits for its text, then no scanner is the thread's
}

void ScanThread::Drop(const void* scanner) noexcept
{
    if (!scanner || (scanner != m_floats && scanner != m_indices)) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    // The partly filled chunk is discarded, and m_dropping makes the thread skip every handed-over
    // chunk until all of them are given back.
    m_filled = 0;
    m_dropping = true;
    WaitIdle(lock);
    m_dropping = false;
    m_floats = nullptr;
    m_indices = nullptr;
    // Any error from the dropped scanner is discarded rather than rethrown.
    m_error = nullptr;
}

} // namespace Geometry
