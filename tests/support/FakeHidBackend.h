// HID devices for tests: the test plugs devices in and out and feeds them
// input reports, which the reader's threads then read.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HidHandwheel.h"

// Each path has one shared Port, which the test side fills and opened devices drain. mutex_ guards
// the list and the maps, a port's own mutex its queue and flags. No method holds both at once, so
// there is no lock order to keep.
class FakeHidBackend : public HidBackend {
public:
    struct Port {
        std::mutex mutex;
        std::condition_variable cv;
        // Unread reports, oldest first. Devices opened on the same port share this queue, so a
        // report reaches just one of them.
        std::deque<std::vector<uint8_t>> pending;
        // Stays true once set, because plugging in again makes a new Port.
        bool gone = false;
        int opens = 0;
    };

    // Attaches a device; `numbered`: its reports carry an id in front.
    void Plug(const std::string& path, uint16_t vid, uint16_t pid, bool numbered = false, bool openable = true)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        devices_.push_back({path, vid, pid});
        // A known path gets a fresh port too: its open count starts at 0, and handles on an
        // unplugged port keep failing.
        auto port = std::make_shared<Port>();
        ports_[path] = port;
        numbered_[path] = numbered;
        openable_[path] = openable;
    }

    void Unplug(const std::string& path)
    {
        std::shared_ptr<Port> port;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::erase_if(devices_, [&](const HidDeviceInfo& d) { return d.path == path; });
            // The port stays in the map, so Opens still answers after unplugging.
            port = ports_[path];
        }
        if (port) {
            std::lock_guard<std::mutex> lock(port->mutex);
            port->gone = true;
            // Wakes a waiting Read, which then returns -1 without sitting out its timeout.
            port->cv.notify_all();
        }
    }

    // Queues one raw report (id first for a numbered device).
    void Send(const std::string& path, std::vector<uint8_t> bytes)
    {
        // The path must have been plugged in before; for an unknown one PortOf yields null.
        std::shared_ptr<Port> port = PortOf(path);
        std::lock_guard<std::mutex> lock(port->mutex);
        port->pending.push_back(std::move(bytes));
        port->cv.notify_all();
    }

    int Opens(const std::string& path)
    {
        std::shared_ptr<Port> port = PortOf(path);
        std::lock_guard<std::mutex> lock(port->mutex);
        return port->opens;
    }

    std::vector<HidDeviceInfo> Enumerate() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return devices_;
    }

    std::unique_ptr<HidDevice> Open(const HidDeviceInfo& info) override
    {
        std::shared_ptr<Port> port;
        bool numbered = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Such a device is still listed by Enumerate, and the refused attempt is not counted
            // in opens.
            if (!openable_[info.path])
                return nullptr;
            port = ports_[info.path];
            numbered = numbered_[info.path];
        }
        if (!port)
            return nullptr;
        std::lock_guard<std::mutex> lock(port->mutex);
        if (port->gone)
            return nullptr;
        ++port->opens;
        return std::make_unique<Device>(port, numbered);
    }

private:
    class Device : public HidDevice {
    public:
        Device(std::shared_ptr<Port> port, bool numbered) : port_(std::move(port)), numbered_(numbered) {}
        // Returns the number of bytes copied, 0 on timeout and -1 once the device is unplugged.
        int Read(uint8_t* buffer, size_t size, int timeoutMs) override
        {
            std::unique_lock<std::mutex> lock(port_->mutex);
            // The condition is tested before waiting, so a report queued earlier is delivered at
            // once.
            port_->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return port_->gone || !port_->pending.empty(); });
            // Tested before the queue, so reports still pending at unplugging are not delivered.
            if (port_->gone)
                return -1;
            if (port_->pending.empty())
                return 0;
            std::vector<uint8_t> bytes = std::move(port_->pending.front());
            port_->pending.pop_front();
            // An 8-byte report read into a 5-byte buffer gives 5; the other 3 bytes are dropped
            // with the report.
            const size_t n = std::min(size, bytes.size());
            std::copy(bytes.begin(), bytes.begin() + n, buffer);
            return int(n);
        }
        bool UsesReportIds() const override { return numbered_; }

    private:
        std::shared_ptr<Port> port_;
        bool numbered_;
    };

    std::shared_ptr<Port> PortOf(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ports_[path];
    }

    std::mutex mutex_;
    std::vector<HidDeviceInfo> devices_;
    std::map<std::string, std::shared_ptr<Port>> ports_;
    std::map<std::string, bool> numbered_;
    std::map<std::string, bool> openable_;
};
