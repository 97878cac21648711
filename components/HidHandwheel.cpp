/*
 * Reads each fitting HID device on a thread of its own and gathers the reports in one bounded
 * queue. Rescan compares the attached devices with the open ones, joins and closes those that went
 * away or failed, and starts a ReadLoop for each new one. ReadLoop queues reports and calls the
 * wake function, after which TakeReports can empty the queue. The mutex covers the queue alone:
 * the list of readings is changed without a lock, so Rescan and Stop must not run at the same
 * time.
 */
#include "HidHandwheel.h"

#include <algorithm>

namespace {

// A reading thread waits at most this long for a report before it looks at
// its stop mark again.
constexpr int kReadTimeoutMs = 100;
// Larger than any report of the three handwheels (8 bytes with the id).
constexpr size_t kReportBuffer = 64;

} // namespace

bool ReportDescriptorHasIds(const uint8_t* descriptor, size_t size)
{
    size_t i = 0;
    while (i < size) {
        const uint8_t prefix = descriptor[i];
        if (prefix == 0xFE) {  // long item: size, tag, data
            if (i + 1 >= size)
                return false;
            // A long item has three bytes ahead of its data, and the second of them holds the data
            // length.
            i += 3 + size_t(descriptor[i + 1]);
            continue;
        }
        // The low two bits code the data length as 0, 1, 2 or 4 bytes. The test below masks them
        // out, so a Report ID item matches whatever its length.
        const size_t dataSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
        // Global item, tag 8: Report ID.
        if ((prefix & 0xFC) == 0x84)
            return true;
        i += 1 + dataSize;
    }
    return false;
}

// Held by pointer so that its address stays put while the list grows or shrinks, since the running
// thread keeps that address. The owner sets stop and the thread sets ended.
struct HandwheelReader::Reading {
    HidDeviceInfo info;
    std::unique_ptr<HidDevice> device;
    bool numbered = false;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::thread thread;
};

HandwheelReader::HandwheelReader(std::shared_ptr<HidBackend> backend,
                                 std::function<bool(uint16_t, uint16_t)> fits, std::function<void()> wake)
    : backend_(std::move(backend)), fits_(std::move(fits)), wake_(std::move(wake))
{
}

HandwheelReader::~HandwheelReader() { Stop(); }

void HandwheelReader::Stop()
{
    // All threads are told to stop before the first join, so their read timeouts run out side by
    // side instead of adding up.
    for (auto& r : readings_)
        r->stop = true;
    for (auto& r : readings_)
        if (r->thread.joinable())
            r->thread.join();
    readings_.clear();
    order_.clear();
}

void HandwheelReader::ReadLoop(Reading* reading)
{
    uint8_t buffer[kReportBuffer];
    while (!reading->stop) {
        const int n = reading->device->Read(buffer, sizeof buffer, kReadTimeoutMs);
        if (n < 0)
            break;  // unplugged: the next scan closes it
        if (n == 0)
            continue;
        HidReport report;
        report.path = reading->info.path;
        report.vendorId = reading->info.vendorId;
        report.productId = reading->info.productId;
        const uint8_t* bytes = buffer;
        size_t count = std::min(size_t(n), sizeof buffer);
        // n is above 0 here, so removing the id cannot wrap count. A numbered report of 8 bytes
        // leaves 7 bytes of data.
        if (reading->numbered) {
            report.reportId = bytes[0];
            ++bytes;
            --count;
        }
        report.data.assign(bytes, bytes + count);
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            // When nobody takes the reports, the oldest gives way to the newest.
            if (queue_.size() >= kQueueLimit)
                queue_.erase(queue_.begin());
            queue_.push_back(std::move(report));
        }
        // Called on the reading thread after the lock is released, so a wake function that calls
        // TakeReports does not deadlock.
        if (wake_)
            wake_();
    }
    reading->ended = true;
}

bool HandwheelReader::Rescan()
{
    const std::vector<HidDeviceInfo> attached = backend_->Enumerate();
    std::vector<std::string> paths;
    paths.reserve(attached.size());
    for (const HidDeviceInfo& d : attached)
        paths.push_back(d.path);
    // The first scan counts as a change even with nothing attached, and so does a different order
    // of the same paths.
    bool changed = !scanned_ || paths != lastAttached_;
    scanned_ = true;
    lastAttached_ = paths;

    // Close what went away or stopped reading; a device that failed is opened
    // again below when it is still attached.
    for (auto it = readings_.begin(); it != readings_.end();) {
        Reading& r = **it;
        const bool gone = std::find(paths.begin(), paths.end(), r.info.path) == paths.end();
        if (gone || r.ended) {
            r.stop = true;
            // The join must come before the erase, which destroys the device the thread reads
            // from.
            if (r.thread.joinable())
                r.thread.join();
            it = readings_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }

    for (const HidDeviceInfo& d : attached) {
        if (!fits_ || !fits_(d.vendorId, d.productId))
            continue;
        const bool open = std::any_of(readings_.begin(), readings_.end(),
                                      [&](const auto& r) { return r->info.path == d.path; });
        if (open)
            continue;
        std::unique_ptr<HidDevice> device = backend_->Open(d);
        // A device that would not open is not recorded, so the next scan tries it again.
        if (!device)
            continue;
        auto reading = std::make_unique<Reading>();
        reading->info = d;
        reading->numbered = device->UsesReportIds();
        reading->device = std::move(device);
        Reading* raw = reading.get();
        readings_.push_back(std::move(reading));
        raw->thread = std::thread([this, raw] { ReadLoop(raw); });
        changed = true;
    }

    // Rebuilt in the order of enumeration, which can differ from the order of opening in
    // readings_.
    order_.clear();
    for (const HidDeviceInfo& d : attached)
        for (const auto& r : readings_)
            if (r->info.path == d.path)
                order_.push_back(r->info);
    return changed;
}

std::vector<HidReport> HandwheelReader::TakeReports()
{
    std::vector<HidReport> taken;
    std::lock_guard<std::mutex> lock(queueMutex_);
    // Swapping keeps the lock short and hands the reports over oldest first.
    taken.swap(queue_);
    return taken;
}
