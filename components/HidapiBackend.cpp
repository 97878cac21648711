// The HID devices of this machine through hidapi (hidraw). A device is read by
// one thread only; enumeration runs on the owner's thread, which hidraw allows.
#include "HidHandwheel.h"

#include <hidapi/hidapi.h>

#include <fstream>
#include <iterator>
#include <mutex>

namespace {

// hidraw hands out numbered reports with their id in front; whether a device
// numbers them is in its report descriptor, which sysfs shows beside the node.
bool DeviceNumbersReports(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string node = slash == std::string::npos ? path : path.substr(slash + 1);
    if (node.empty() || node.find("..") != std::string::npos)
        return false;
    std::ifstream in("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    if (!in)
        return false;
    const std::vector<uint8_t> descriptor((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReportDescriptorHasIds(descriptor.data(), descriptor.size());
}

class HidapiDevice final : public HidDevice {
public:
    HidapiDevice(hid_device* device, bool numbered) : device_(device), numbered_(numbered) {}
    ~HidapiDevice() override { hid_close(device_); }
    int Read(uint8_t* buffer, size_t size, int timeoutMs) override
    {
        return hid_read_timeout(device_, buffer, size, timeoutMs);
    }
    bool UsesReportIds() const override { return numbered_; }

private:
    hid_device* device_;
    bool numbered_;
};

class HidapiBackend final : public HidBackend {
public:
    std::vector<HidDeviceInfo> Enumerate() override
    {
        std::vector<HidDeviceInfo> found;
        if (!Initialised())
            return found;
        hid_device_info* list = hid_enumerate(0, 0);
        for (hid_device_info* d = list; d; d = d->next) {
            if (!d->path)
                continue;
            found.push_back({d->path, d->vendor_id, d->product_id});
        }
        hid_free_enumeration(list);
        return found;
    }

    std::unique_ptr<HidDevice> Open(const HidDeviceInfo& info) override
    {
        if (!Initialised())
            return nullptr;
        hid_device* device = hid_open_path(info.path.c_str());
        if (!device)
            return nullptr;
        return std::make_unique<HidapiDevice>(device, DeviceNumbersReports(info.path));
    }

private:
    static bool Initialised()
    {
        static std::once_flag once;
        static bool ok = false;
        std::call_once(once, [] { ok = hid_init() == 0; });
        return ok;
    }
};

} // namespace

std::unique_ptr<HidBackend> MakeHidapiBackend() { return std::make_unique<HidapiBackend>(); }
