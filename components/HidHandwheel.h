// The USB handwheels as HID devices: what the system needs of the HID layer
// (enumerate, open, read input reports) behind a small interface, and a reader
// that keeps the fitting devices open, reads each on a thread of its own and
// hands the reports to the thread that owns the reader. Headless: no widgets,
// no Qt; tests drive it with devices of their own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HidDeviceInfo {
    std::string path;  // stable while the device stays plugged in
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

class HidDevice {
public:
    virtual ~HidDevice() = default;
    // One input report into `buffer`: the byte count, 0 when none came within
    // `timeoutMs`, below 0 when the device is gone or failed. With numbered
    // reports the first byte is the report id.
    virtual int Read(uint8_t* buffer, size_t size, int timeoutMs) = 0;
    // True when the device numbers its reports (its descriptor has report ids).
    virtual bool UsesReportIds() const = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    // Every HID device attached now, in the system's order.
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;
    // Null when the device cannot be opened (gone, or no access rights).
    virtual std::unique_ptr<HidDevice> Open(const HidDeviceInfo& info) = 0;
};

// The system's HID devices through hidapi's hidraw backend.
std::unique_ptr<HidBackend> MakeHidapiBackend();

// True when a HID report descriptor declares report ids (then every input
// report starts with its id). Reads the descriptor's items, long ones included.
bool ReportDescriptorHasIds(const uint8_t* descriptor, size_t size);

// One input report as the decoder takes it: the id apart, then the bytes after it.
struct HidReport {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t reportId = 0;
    std::vector<uint8_t> data;
};

class HandwheelReader {
public:
    // `fits` picks the devices to open by their ids. `wake`, when given, is
    // called on a reading thread after a report was queued (it must only post).
    HandwheelReader(std::shared_ptr<HidBackend> backend, std::function<bool(uint16_t, uint16_t)> fits,
                    std::function<void()> wake = {});
    ~HandwheelReader();
    HandwheelReader(const HandwheelReader&) = delete;
    HandwheelReader& operator=(const HandwheelReader&) = delete;

    // Enumerates: closes the devices that went away or stopped reading, opens
    // the fitting ones not open yet. True when the set of attached HID devices
    // changed since the last call (the first call always counts as a change) or
    // a device was opened; the open devices are then `Open()`, in enumeration order.
    bool Rescan();
    const std::vector<HidDeviceInfo>& Open() const { return order_; }

    // The reports read since the last call, oldest first. At most kQueueLimit
    // wait; older ones are dropped when nobody takes them.
    std::vector<HidReport> TakeReports();
    static constexpr size_t kQueueLimit = 256;

    // Closes every device and ends the reading threads.
    void Stop();

private:
    struct Reading;
    void ReadLoop(Reading* reading);

    std::shared_ptr<HidBackend> backend_;
    std::function<bool(uint16_t, uint16_t)> fits_;
    std::function<void()> wake_;
    std::vector<std::unique_ptr<Reading>> readings_;
    std::vector<HidDeviceInfo> order_;
    std::vector<std::string> lastAttached_;
    bool scanned_ = false;

    std::mutex queueMutex_;
    std::vector<HidReport> queue_;
};
