/*
 * Checks how hand wheels are found and read, against a fake backend that plugs, unplugs and sends
 * on demand. One test feeds raw report descriptors to the search for report ids. The others build
 * a reader with a filter on vendor and product id, call Rescan to open what fits, and then take
 * the queued reports. Reports may arrive after Send has returned, so the tests wait for them up to
 * a deadline.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FakeHidBackend.h"
#include "HandwheelDecoder.h"
#include "HidHandwheel.h"

namespace {

// Collects reports until `count` came or two seconds passed.
std::vector<HidReport> Collect(HandwheelReader& reader, size_t count)
{
    // On a timeout this returns what came so far, so callers check the size before they index. It
    // can also return more than count, since a whole batch is taken at a time.
    std::vector<HidReport> got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (got.size() < count && std::chrono::steady_clock::now() < until) {
        for (HidReport& r : reader.TakeReports())
            got.push_back(std::move(r));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
}

std::vector<std::string> Paths(const std::vector<HidDeviceInfo>& devices)
{
    std::vector<std::string> paths;
    for (const HidDeviceInfo& d : devices)
        paths.push_back(d.path);
    return paths;
}

auto FitsType(int32_t type)
{
    return [type](uint16_t vid, uint16_t pid) { return HandwheelIdsFit(type, vid, pid); };
}

} // namespace

TEST(HidReportDescriptor, ReportIdsAreFoundOnlyAsItems)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ids;
    };
    // Looking for the byte 0x85 anywhere would be wrong: in two cases it is only data. The parser
    // has to step over each item by its length, and after the long item that must bring it exactly
    // to the 0x85. In the empty case data() may be null, with size 0.
    const Case cases[] = {
        {"vendor page with report id 4",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x04, 0x15, 0x00, 0x26, 0xFF, 0x00, 0xC0}, true},
        {"no report id", {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0xC0}, false},
        {"0x85 only inside a four-byte item's data", {0x27, 0x85, 0x85, 0x85, 0x85, 0xC0}, false},
        {"0x85 only inside a long item", {0xFE, 0x02, 0x10, 0x85, 0x85, 0xC0}, false},
        {"after a long item", {0xFE, 0x01, 0x10, 0x00, 0x85, 0x01}, true},
        {"cut short", {0x06, 0x00}, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportDescriptorHasIds(c.bytes.data(), c.bytes.size()), c.ids) << c.what;
}

TEST(HandwheelReader, OpensOnlyFittingDevicesAndSplitsTheReportId)
{
    auto backend = std::make_shared<FakeHidBackend>();
    backend->Plug("/dev/hidraw0", 0x046D, 0xC52B);                // a mouse receiver
    backend->Plug("/dev/hidraw1", 0x10CE, 0xEB70, true);          // the other XHC model
    backend->Plug("/dev/hidraw2", 0x10CE, 0xEB93, true);          // fits type 2
    HandwheelReader reader(backend, FitsType(2));
    EXPECT_TRUE(reader.Rescan());
    EXPECT_EQ(Paths(reader.Open()), std::vector<std::string>{"/dev/hidraw2"});
    // The ids are checked before opening, so a device that does not fit is not opened even
    // briefly.
    EXPECT_EQ(backend->Opens("/dev/hidraw1"), 0);

    // Seven bytes go in; 0x04 is split off as the report id and six are left as data.
    backend->Send("/dev/hidraw2", {0x04, 0x00, 0x03, 0x00, 0x1A, 0x11, 0x02});
    const std::vector<HidReport> got = Collect(reader, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].reportId, 0x04);
    EXPECT_EQ(got[0].data, (std::vector<uint8_t>{0x00, 0x03, 0x00, 0x1A, 0x11, 0x02}));
    EXPECT_EQ(got[0].vendorId, 0x10CE);
    EXPECT_EQ(got[0].productId, 0xEB93);

    // A device without numbered reports: every byte is data, the id is 0.
    auto own = std::make_shared<FakeHidBackend>();
    own->Plug("/dev/hidraw5", 0x04D8, 0x0666);
    HandwheelReader ownReader(own, FitsType(1));
    ownReader.Rescan();
    own->Send("/dev/hidraw5", {0x03, 0xFF, 0x02});
    const std::vector<HidReport> wheel = Collect(ownReader, 1);
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(wheel[0].reportId, 0);
    EXPECT_EQ(wheel[0].data, (std::vector<uint8_t>{0x03, 0xFF, 0x02}));
}

TEST(HandwheelReader, RescanSeesPlugAndUnplugAndReopens)
{
    auto backend = std::make_shared<FakeHidBackend>();
    backend->Plug("/dev/hidraw3", 0x04D8, 0x0666);
    HandwheelReader reader(backend, FitsType(1));
    EXPECT_TRUE(reader.Rescan());   // the first scan is a change
    EXPECT_FALSE(reader.Rescan());  // nothing new
    EXPECT_EQ(reader.Open().size(), 1u);

    backend->Unplug("/dev/hidraw3");
    EXPECT_TRUE(reader.Rescan());
    EXPECT_TRUE(reader.Open().empty());

    // Plugged in again: found and read without a restart.
    backend->Plug("/dev/hidraw3", 0x04D8, 0x0666);
    EXPECT_TRUE(reader.Rescan());
    ASSERT_EQ(reader.Open().size(), 1u);
    backend->Send("/dev/hidraw3", {0x01, 0x00, 0x00});
    EXPECT_EQ(Collect(reader, 1).size(), 1u);

    // A device that cannot be opened (no rights) is passed over.
    backend->Plug("/dev/hidraw4", 0x04D8, 0x0666, false, false);
    reader.Rescan();
    EXPECT_EQ(Paths(reader.Open()), std::vector<std::string>{"/dev/hidraw3"});
}

TEST(HandwheelReader, KeepsTheNewestReportsWhenNobodyTakesThem)
{
    auto backend = std::make_shared<FakeHidBackend>();
    backend->Plug("/dev/hidraw0", 0x04D8, 0x0666);
    // Declared before the reader, so it is destroyed after it and the callback cannot reach a dead
    // counter. It is atomic because the callback may run on another thread.
    std::atomic<int> wakes{0};
    HandwheelReader reader(backend, FitsType(1), [&] { ++wakes; });
    reader.Rescan();
    const int sent = int(HandwheelReader::kQueueLimit) + 40;
    // The running number is spread over two bytes, low byte first, so it stays unique beyond 255.
    for (int i = 0; i < sent; ++i)
        backend->Send("/dev/hidraw0", {uint8_t(i), uint8_t(i >> 8), 0});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (wakes < sent && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // All reports must be in before the take, or the numbers below would depend on timing. The
    // callback runs once per report, also for the 40 beyond the limit.
    ASSERT_EQ(wakes, sent);
    const std::vector<HidReport> got = reader.TakeReports();
    ASSERT_EQ(got.size(), HandwheelReader::kQueueLimit);
    EXPECT_EQ(got.back().data[0] | got.back().data[1] << 8, sent - 1);
    // The 40 oldest are gone: the front holds number 40 and the back the last one sent.
    EXPECT_EQ(got.front().data[0] | got.front().data[1] << 8, sent - int(HandwheelReader::kQueueLimit));
}
