#include "GcodeLinesAhead.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

std::unique_ptr<NcLinesAhead> NcLinesAhead::Start(int fd, uint64_t from, bool waitForLines)
{
    // Without the memory or the thread the importer reads every line itself.
    std::unique_ptr<NcLinesAhead> ahead;
    try {
        ahead.reset(new NcLinesAhead(fd, from, waitForLines));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (ahead->fd_ < 0) return nullptr;
    try {
        ahead->thread_ = std::thread([a = ahead.get()] {
            a->Run();
            a->done_.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return ahead;
}

NcLinesAhead::NcLinesAhead(int fd, uint64_t from, bool waitForLines)
    : fd_(-1), from_(from), ring_(new Chunk[kChunks]), waitForLines_(waitForLines)
{
    fd_ = ::dup(fd);
}

NcLinesAhead::~NcLinesAhead()
{
    {
        // Said under the lock, so that a thread about to pause sees it first.
        std::lock_guard<std::mutex> lock(pauseLock_);
        stop_.store(true);
    }
    pauseEnd_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
}

NcLinesAhead::Found NcLinesAhead::FindFurther(uint64_t at, const NcLineAhead*& line)
{
    for (;;) {
        if (chunk_) {
            if (at < chunk_->to) {
                if (at < chunk_->from) return kNotYet;
                const uint64_t rel = at - chunk_->from;
                while (next_ < end_) {
                    const NcLineAhead* l = reinterpret_cast<const NcLineAhead*>(next_);
                    if (l->at >= rel) {
                        if (l->at != rel) return kOther;
                        next_ += l->bytes;
                        line = l;
                        return kLine;
                    }
                    next_ += l->bytes;
                }
                return kOther;
            }
            HandBack();
        }
        if (waitForLines_)
            while (produced_.load(std::memory_order_acquire) == taken_ && !done_.load(std::memory_order_acquire))
                std::this_thread::yield();
        if (produced_.load(std::memory_order_acquire) == taken_) {
            wanted_.store(at, std::memory_order_relaxed);
            return kNotYet;
        }
        chunk_ = &ring_[taken_ % kChunks];
        chunkFrom_ = chunk_->from;
        next_ = chunk_->bytes;
        end_ = chunk_->bytes + chunk_->used;
    }
}

void NcLinesAhead::HandBack()
{
    chunk_ = nullptr;
    next_ = end_ = nullptr;
    handedBack_.store(++taken_, std::memory_order_release);
}

NcLinesAhead::Chunk* NcLinesAhead::NextToFill()
{
    const uint32_t filled = produced_.load(std::memory_order_relaxed);
    if (filled - handedBack_.load(std::memory_order_acquire) >= kChunks) {
        // The ring is full: the thread goes on once a quarter of it is back.
        // It looks for that after pauses rather than being woken, because
        // waking a sleeping thread costs the waker a system call and an
        // interrupt to the other core, tens of microseconds on a virtual
        // machine, which the importer paid about a hundred times for every
        // million lines.
        const uint32_t resume = filled - kChunks + kChunks / 4;
        std::chrono::microseconds pause = kFullPauseMin;
        std::unique_lock<std::mutex> lock(pauseLock_);
        for (;;) {
            if (stop_.load(std::memory_order_relaxed)) return nullptr;
            const uint32_t back = handedBack_.load(std::memory_order_acquire);
            if (int32_t(back - resume) >= 0) break;
            pauseEnd_.wait_for(lock, pause);
            pause = handedBack_.load(std::memory_order_relaxed) == back ? std::min(pause * 2, kFullPauseMax)
                                                                      : kFullPauseMin;
        }
    }
    if (stop_.load(std::memory_order_relaxed)) return nullptr;
    Chunk* c = &ring_[filled % kChunks];
    c->used = 0;
    return c;
}

void NcLinesAhead::Run()
{
    // Large reads, each line within one: the part of a line at a read's end
    // moves to the front for the next. Zero bytes behind the text stop the
    // scan there (a line without its line feed is none it takes) and are the
    // bytes it may read beyond.
    constexpr size_t kReadBytes = size_t(1) << 16;
    constexpr size_t kSlack = 16;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kReadBytes + kSlack]);
    if (!buffer) return;
    char* const buf = buffer.get();
    uint64_t bufAt = from_;  // the file offset of buf[0]
    size_t have = 0;
    bool inLongLine = false;  // a line longer than a read: passed over up to its line feed
    Chunk* c = NextToFill();
    if (!c) return;
    c->from = bufAt;
    // Ends the chunk at `to` and takes the next, to be filled from `from`.
    auto handOn = [&](uint64_t to, uint64_t from) {
        c->to = to;
        produced_.store(produced_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        if ((c = NextToFill())) c->from = from;
        return c != nullptr;
    };
    for (bool end = false; !end;) {
        ssize_t n;
        do {
            n = ::pread(fd_, buf + have, kReadBytes - have, off_t(bufAt + have));
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            // The end, or a read that failed: the lines from here are the
            // importer's own to read.
            end = true;
            n = 0;
        }
        have += size_t(n);
        std::memset(buf + have, 0, kSlack);
        const char* p = buf;
        const char* const text = buf + have;
        if (inLongLine) {
            const void* lf = std::memchr(p, '\n', have);
            p = lf ? static_cast<const char*>(lf) + 1 : text;
            inLongLine = !lf;
        }
        bool jumped = false;
        while (p < text) {
            const uint64_t at = bufAt + uint64_t(p - buf);
            // A chunk also ends after so much text, so that a file of lines
            // the scan does not take is handed on as it is read.
            if (c->used + kLineBytesMax > kChunkBytes || at - c->from >= kChunkTextMax) {
                // Where the importer has gone on far beyond (this thread had
                // no core for a while), the lines it has read itself are not
                // read again: reading goes on at the line it reads now.
                const uint64_t wanted = wanted_.load(std::memory_order_relaxed);
                jumped = wanted > at + kJumpMin;
                if (!handOn(at, jumped ? wanted : at)) return;
                if (jumped) {
                    bufAt = wanted;
                    have = 0;
                    break;
                }
            }
            ncscan::NcDirectLine line;
            const int32_t length = ncscan::ScanDirectNcLine(p, line);
            const char* lineFeed;
            if (length >= 0) {
                lineFeed = p + length;
                NcLineAhead* l = reinterpret_cast<NcLineAhead*>(c->bytes + c->used);
                l->at = uint32_t(at - c->from);
                l->length = uint16_t(length);
                l->motion = int8_t(line.motion);
                l->present = line.present;
                l->feedInt = line.feedInt;
                double* v = reinterpret_cast<double*>(l + 1);
                for (uint32_t stored = line.present & ncscan::kDirectStoredLetters; stored; stored &= stored - 1)
                    *v++ = line.value[std::countr_zero(stored)];
                l->bytes = uint8_t(reinterpret_cast<unsigned char*>(v) - reinterpret_cast<unsigned char*>(l));
                c->used += l->bytes;
            } else {
                lineFeed = static_cast<const char*>(std::memchr(p, '\n', size_t(text - p)));
                if (!lineFeed) break;
            }
            p = lineFeed + 1;
            if (stop_.load(std::memory_order_relaxed)) return;
        }
        if (jumped) {
            end = false;
            inLongLine = false;
            continue;
        }
        if (end) {
            c->to = bufAt + have;
            break;
        }
        size_t done = size_t(p - buf);
        if (done == 0 && have == kReadBytes) {
            inLongLine = true;
            done = have;
        }
        std::memmove(buf, buf + done, have - done);
        bufAt += done;
        have -= done;
    }
    produced_.store(produced_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}
