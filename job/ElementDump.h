// The element dump of the protocol mode (<program>.DATA), one text line per
// recorded element. The recorder only copies the element's values into a
// chunk; a writer thread formats the chunks and writes them through a large
// buffer, so that a load with the protocol on costs little more than one
// without. The file is written under a temporary name and takes the old
// dump's place when it is closed; the old one's storage is freed off the
// importing thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ElementDumpWriter {
public:
    // One dumped element as the recorder offers it.
    struct Row {
        double x, y, z, u;
        uint32_t kind;  // as passed to the recorder (type and axis mask)
        uint32_t full;  // with the pen-up and absolute flags
        int32_t tool;
        int32_t line;
        uint8_t penUp;
        uint8_t cutMark;  // not an element: the line saying the dump was cut after `line` elements
    };

    ElementDumpWriter() = default;
    ElementDumpWriter(const ElementDumpWriter&) = delete;
    ElementDumpWriter& operator=(const ElementDumpWriter&) = delete;
    ~ElementDumpWriter();

    // Starts a dump at `path` with `header` as its first text; false (and
    // nothing open) when the temporary file cannot be created.
    bool Open(const std::string& path, const std::string& header);
    bool IsOpen() const { return m_open; }
    void Add(const Row& row)
    {
        m_chunk.push_back(row);
        if (m_chunk.size() >= kChunkRows)
            HandOver();
    }
    // Writes what is left, waits for the writer and puts the file in place.
    // The replaced dump is let go of in the background.
    void Close();

    // The dump's text line of one row, as the writer formats it (for tests).
    static std::string FormatRow(const Row& row);

private:
    static constexpr size_t kChunkRows = 16384;
    void HandOver();
    void WriteOut(const char* data, size_t size);  // the whole block, or m_failed
    void WriterLoop();
    void JoinRelease();

    bool m_open = false;
    std::string m_path, m_tempPath;
    int m_fd = -1;
    bool m_failed = false;  // a write failed: the old dump stays
    std::vector<Row> m_chunk;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::vector<Row>> m_queue;
    std::vector<std::vector<Row>> m_spare;  // written chunks, for the recorder to fill again
    bool m_closing = false;
    std::thread m_thread;
    std::thread m_release;  // drops the replaced dump's last reference
};
