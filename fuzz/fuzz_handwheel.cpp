// The USB handwheels' input reports, as the handwheel form takes them: the
// device's report descriptor says whether reports carry an id, the reader
// reads the reports on its thread and hands them over, and the decoder turns
// each into the handwheel input (the own pendant's also into its raw text).
// The first byte picks the model chosen (HANDRAD) and the device's ids, the
// second the descriptor's length; the descriptor follows, then the reports,
// each a length byte and its bytes.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "FuzzSupport.h"
#include "components/HidHandwheel.h"
#include "core/HandwheelDecoder.h"
#include "core/KeyState.h"

namespace {

struct Ids {
    uint16_t vendor, product;
};
constexpr Ids kIds[] = {{0x04D8, 0x0666}, {0x10CE, 0xEB93}, {0x10CE, 0xEB70}, {0x10CE, 0xEC00}};

// The bytes of one run as the reports of one device; once they are used up the
// device reports itself gone, which ends its reading thread.
struct Feed {
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
    bool numbered = false;
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

class FeedDevice : public HidDevice {
public:
    explicit FeedDevice(Feed& feed) : feed_(feed) {}
    int Read(uint8_t* buffer, size_t size, int) override
    {
        if (feed_.next >= feed_.end) {
            std::lock_guard lock(feed_.mutex);
            feed_.done = true;
            feed_.cv.notify_all();
            return -1;
        }
        const size_t declared = *feed_.next++;
        const size_t length = std::min(declared, size_t(feed_.end - feed_.next));
        const size_t n = std::min(length, size);
        std::memcpy(buffer, feed_.next, n);
        feed_.next += length;
        return int(n);
    }
    bool UsesReportIds() const override { return feed_.numbered; }

private:
    Feed& feed_;
};

class FeedBackend : public HidBackend {
public:
    FeedBackend(Feed& feed, Ids ids) : feed_(feed), ids_(ids) {}
    std::vector<HidDeviceInfo> Enumerate() override { return {{"/dev/hidraw-fuzz", ids_.vendor, ids_.product}}; }
    std::unique_ptr<HidDevice> Open(const HidDeviceInfo&) override { return std::make_unique<FeedDevice>(feed_); }

private:
    Feed& feed_;
    Ids ids_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEnvironment();
    if (size < 2)
        return 0;
    const int32_t type = data[0] & 3;
    const Ids ids = kIds[(data[0] >> 2) & 3];
    const size_t descriptorSize = std::min<size_t>(data[1], size - 2);
    Feed feed;
    feed.numbered = ReportDescriptorHasIds(data + 2, descriptorSize);
    feed.next = data + 2 + descriptorSize;
    feed.end = data + size;

    // The form takes the reports of the devices that fit the chosen model.
    HandwheelDecoder decoder;
    ResetHandwheelSpeedEstimator();
    TheKeyState().handwheelInput = decltype(TheKeyState().handwheelInput)();
    TheKeyState().handwheelPresent = false;
    HandwheelReader reader(std::make_shared<FeedBackend>(feed, ids),
                           [type](uint16_t vid, uint16_t pid) { return HandwheelIdsFit(type, vid, pid); });
    if (reader.Rescan() && !reader.Open().empty()) {
        TheKeyState().handwheelPresent = true;
        std::unique_lock lock(feed.mutex);
        feed.cv.wait(lock, [&] { return feed.done; });
    }
    reader.Stop();
    int64_t now = 0;
    for (const HidReport& r : reader.TakeReports()) {
        now += 8;
        decoder.DecodeHandwheelReport(type, r.vendorId, r.productId, r.reportId, r.data.data(), r.data.size(), now);
        if (HandwheelShowsRawReport(r.vendorId, r.productId))
            (void)HandwheelRawReportText(r.reportId, r.data.data(), r.data.size());
    }
    TheKeyState().handwheelPresent = false;
    return 0;
}
