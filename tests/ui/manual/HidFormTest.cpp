// The handwheel form over devices of the test's own: which model it serves,
// check-out into slots, reports decoded into the shared record, the own
// pendant's raw text, plug and unplug.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "FakeHidBackend.h"
#include "TestHome.h"
#include "core/HandwheelDecoder.h"
#include "core/KeyState.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "ui/manual/HidForm.h"

namespace {

class HidFormTest : public HomeTest {
protected:
    std::shared_ptr<FakeHidBackend> backend = std::make_shared<FakeHidBackend>();
    std::vector<std::pair<int, QString>> shown;

    void SetUp() override
    {
        ResetParamTable();
        TheKeyState().handwheelInput = HandwheelBlock{};
        ResetHandwheelSpeedEstimator();
        TheKeyState().handwheelPresent = false;
        TheProtocolLog().msClock = 1000;
        SetHidBackendFactory([this] { return backend; });
    }
    void TearDown() override { SetHidBackendFactory({}); }

    void Choose(int32_t type, int32_t working = 0)
    {
        ParamTable[P_HANDRAD].value = type;
        ParamTable[P_HANDRAD].working = working;
    }

    std::unique_ptr<THidForm> Make(bool fromDialog = false)
    {
        auto form = std::make_unique<THidForm>(fromDialog);
        form->ShowRawReport = [this](int label, const QString& text) { shown.emplace_back(label, text); };
        return form;
    }

    // Runs the event loop until `done` or two seconds passed.
    template <class F>
    bool Until(F done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
};

TEST_F(HidFormTest, TheModelComesFromHandradOrTheDialogsWorkingCopy)
{
    struct Case {
        int32_t value, working;
        bool fromDialog;
        int32_t type;
    };
    const Case cases[] = {{2, 3, false, 2}, {2, 3, true, 3}, {0, 1, true, 1}, {1, 0, true, 0}};
    for (const Case& c : cases) {
        Choose(c.value, c.working);
        TheKeyState().handwheelPresent = true;
        auto form = Make(c.fromDialog);
        EXPECT_EQ(form->HandwheelType, c.type) << c.value << " " << c.working << " " << c.fromDialog;
        // A form for a model starts with nothing checked out.
        EXPECT_EQ(TheKeyState().handwheelPresent, c.type == 0);
        EXPECT_EQ(form->objectName(), QStringLiteral("HidForm"));
    }
}

TEST_F(HidFormTest, ChecksOutTheFittingDeviceAndDecodesItsReports)
{
    Choose(2);
    backend->Plug("/dev/hidraw0", 0x046D, 0xC52B, true);
    backend->Plug("/dev/hidraw1", 0x10CE, 0xEB93, true);
    auto form = Make();
    // The first look comes through the event loop.
    ASSERT_TRUE(Until([&] { return form->DeviceCount == 1; }));
    EXPECT_EQ(form->Devices[0], "/dev/hidraw1");
    EXPECT_TRUE(TheKeyState().handwheelPresent);

    // Id 4, then: byte 1 key 3 (start), byte 3 step selector 26 (continuous),
    // byte 4 axis 18 (Y), byte 5 wheel +2. The first reports take the selectors over.
    TheProtocolLog().msClock = 5000;
    backend->Send("/dev/hidraw1", {0x04, 0x00, 0x03, 0x00, 26, 18, 0x02});
    ASSERT_TRUE(Until([&] { return form->ReportCount() == 1; }));
    EXPECT_TRUE(TheKeyState().handwheelInput.startEvent);
    EXPECT_EQ(TheKeyState().handwheelInput.mode, 1);
    EXPECT_EQ(TheKeyState().handwheelInput.axis, 1);
    EXPECT_EQ(TheKeyState().handwheelInput.previousAxis, 1);
    EXPECT_EQ(TheKeyState().handwheelInput.wheelCount[0], 2);
    EXPECT_EQ(TheKeyState().handwheelInput.lastReportMs, 5000u);
    EXPECT_TRUE(shown.empty());  // only the own pendant is shown raw
}

TEST_F(HidFormTest, TheOwnPendantsReportsAreShownRawBySlot)
{
    Choose(1);
    backend->Plug("/dev/hidraw2", 0x04D8, 0x0666);
    backend->Plug("/dev/hidraw3", 0x04D8, 0x0666);
    auto form = Make();
    ASSERT_TRUE(Until([&] { return form->DeviceCount == 2; }));
    backend->Send("/dev/hidraw2", {0x03, 0xFF, 0x02});
    ASSERT_TRUE(Until([&] { return shown.size() == 1; }));
    backend->Send("/dev/hidraw3", {0x01, 0x00, 0x00});
    ASSERT_TRUE(Until([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown[0], std::make_pair(1, QStringLiteral("R 00  03 FF 02 ")));
    EXPECT_EQ(shown[1], std::make_pair(2, QStringLiteral("R 00  01 00 00 ")));
    EXPECT_EQ(TheKeyState().handwheelInput.wheelCount[0], 4);
    EXPECT_EQ(TheKeyState().handwheelInput.feedOverrideSteps, -1);
    EXPECT_EQ(TheKeyState().handwheelInput.spindleOverrideSteps, 2);
}

TEST_F(HidFormTest, AnUnpluggedHandwheelIsFoundAgainWithoutARestart)
{
    Choose(3);
    backend->Plug("/dev/hidraw4", 0x10CE, 0xEB70, true);
    auto form = Make();
    ASSERT_TRUE(Until([&] { return form->DeviceCount == 1; }));
    backend->Unplug("/dev/hidraw4");
    form->Rescan();
    EXPECT_EQ(form->DeviceCount, 0);
    EXPECT_TRUE(TheKeyState().handwheelPresent);  // unplugging does not clear it

    backend->Plug("/dev/hidraw4", 0x10CE, 0xEB70, true);
    form->Rescan();
    ASSERT_EQ(form->DeviceCount, 1);
    backend->Send("/dev/hidraw4", {0x04, 2, 0, 17, 0, 0, 0});  // key code 2: start
    ASSERT_TRUE(Until([&] { return form->ReportCount() == 1; }));
    EXPECT_TRUE(TheKeyState().handwheelInput.startEvent);

    // Reset empties the slots; reports then change nothing, not even the time.
    form->ResetHandwheelDevices();
    EXPECT_EQ(form->DeviceCount, 0);
    EXPECT_EQ(form->ReportCount(), 0);
    EXPECT_FALSE(TheKeyState().handwheelPresent);
    TheKeyState().handwheelInput.startEvent = false;
    const uint32_t before = TheKeyState().handwheelInput.lastReportMs;
    TheProtocolLog().msClock = 9000;
    form->DeviceData({"/dev/hidraw4", 0x10CE, 0xEB70, 4, {2, 0, 17, 0, 0, 0}});
    EXPECT_FALSE(TheKeyState().handwheelInput.startEvent);
    EXPECT_EQ(TheKeyState().handwheelInput.lastReportMs, before);
}

} // namespace
