// The welcome screen: its size from the picture header and how long the
// start-up check keeps it up.

#include "SequencerFixture.h"
#include "link/WelcomeForm.h"

namespace {

// A picture file as far as the welcome screen reads it: the BMP header's width
// and height.
void WriteBmpHeader(const QString& path, int width, int height)
{
    // 54 bytes are the 14-byte file header plus the 40-byte info header of a BMP; no pixels
    // follow.
    QByteArray header(54, '\0');
    header[0] = 'B';
    header[1] = 'M';
    header[18] = char(width & 0xFF);
    // Sizes are stored low byte first: 1000 is 0x03E8, so E8 goes to byte 18 and 03 to byte 19.
    // The upper two bytes of each field stay zero, which limits a size to 65535.
    header[19] = char(width >> 8);
    header[22] = char(height & 0xFF);
    header[23] = char(height >> 8);
    WriteWholeFile(path, header);
}

} // namespace

TEST(WelcomeScreen, PicturesAreFittedInto750By550)
{
    struct Case {
        int w, h, fitW, fitH;
    };
    // One factor serves both sides: 1000x600 shrinks by 0.75, 600x1100 by half. 700x500 fits and
    // is not enlarged. 1500x1500 is too large both ways, and the height decides, since a width of
    // 750 would leave it 750 high.
    for (const Case& c : {Case{1000, 600, 750, 450}, Case{600, 1100, 300, 550}, Case{700, 500, 700, 500},
                          Case{0, 0, 0, 0}, Case{1500, 1500, 550, 550}}) {
        const WelcomeSize size = FitWelcomePicture(c.w, c.h);
        EXPECT_EQ(size.width, c.fitW) << c.w << "x" << c.h;
        EXPECT_EQ(size.height, c.fitH) << c.w << "x" << c.h;
    }
}

TEST_F(SequencerTest, TheWelcomeScreenTakesItsSizeFromThePicture)
{
    ShowWelcomeScreen();
    EXPECT_EQ(Welcome().shown, 0) << "no picture, no welcome screen";
    EXPECT_EQ(Welcome().form, nullptr);

    WriteBmpHeader(TheStartup().programDir + "WINLOGO.BMP", 1000, 600);
    // Set before the call, so that the start tick has a known value to compare with.
    TheProtocolLog().msClock = 1234;
    ShowWelcomeScreen();
    ASSERT_NE(Welcome().form, nullptr);
    EXPECT_EQ(Welcome().shown, 1);
    EXPECT_EQ(Welcome().startTick, 1234u);
    // The picture is fitted to 750x450; the form adds 8 to the width and 46 to the height.
    EXPECT_EQ(Welcome().form->width(), 758);
    EXPECT_EQ(Welcome().form->height(), 496);
    EXPECT_EQ(Welcome().form->PicturePath(), TheStartup().programDir + "WINLOGO.BMP");
}

TEST_F(SequencerTest, TheCheckKeepsTheWelcomeScreenUpForFiveSeconds)
{
    // Without a picture no welcome screen comes up and there would be no wait to measure.
    WriteBmpHeader(TheStartup().programDir + "WINLOGO.BMP", 100, 100);
    UseScript(FakeController());
    RequestReconnect();
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_GT(TheProtocolLog().msClock, int64_t(Welcome().startTick) + 5000);
    EXPECT_EQ(Welcome().shown, 0);
    EXPECT_EQ(LinkSession().startupDone, 1);
}

TEST_F(SequencerTest, AClickOnThePictureLetsTheCheckCloseItAtOnce)
{
    WriteBmpHeader(TheStartup().programDir + "WINLOGO.BMP", 100, 100);
    UseScript(FakeController());
    RequestReconnect();
    ASSERT_TRUE(RunUntil([] { return Welcome().shown != 0; }));
    // Taken as soon as the screen is seen up, so the start-up steps before it don't count towards
    // the 5000 ms.
    const int64_t shown = TheProtocolLog().msClock;
    ExpireWelcomeScreen();
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_LT(TheProtocolLog().msClock - shown, 5000);
    EXPECT_EQ(LinkSession().startupDone, 1);
}
