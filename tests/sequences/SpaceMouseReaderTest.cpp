// The 3D mouse's reader against a scripted stand-in of the client library:
// loading, opening, the events through the watched socket, and the two ways
// it can fail.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <dlfcn.h>
#include <vector>

#include "sequences/joystick/SpaceMouseReader.h"

namespace {

// Tests the reader against a small shared library that the test also loads itself, so that it can
// queue events, force a failed open and read a setting back. The reader is given the same path,
// and both sides must reach one loaded copy, because the queue and the failure switch live inside
// it. Events pushed there arrive at the reader's callbacks while the Qt event loop runs.
struct FakeLibrary {
    void* handle = dlopen(FAKE_SPNAV_PATH, RTLD_NOW);
    template <typename F>
    F Get(const char* name) const
    {
        // The compiler cannot check the signature named in F, so it must match the exported
        // function exactly.
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    ~FakeLibrary()
    {
        if (handle)
            dlclose(handle);
    }
};

class SpaceMouseReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body, so no function is looked up through an
        // empty handle.
        ASSERT_NE(fake.handle, nullptr) << dlerror();
        SpaceMouseReader::SetLibraryName(QStringLiteral(FAKE_SPNAV_PATH));
        fake.Get<void (*)(int)>("fake_spnav_fail_open")(0);
    }
    // The name is set on the class, not on a reader, so it would carry over into later tests.
    void TearDown() override { SpaceMouseReader::SetLibraryName(QStringLiteral("libspnav.so.0")); }

    void Push(int type, int a, int b, int c = 0, int d = 0, int e = 0, int f = 0)
    {
        fake.Get<void (*)(int, int, int, int, int, int, int)>("fake_spnav_push")(type, a, b, c, d, e, f);
    }
    // Runs the event loop until `done` or a second has passed.
    template <typename Pred>
    bool Until(Pred done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Asked once more, so that a result from the last pass still counts when the time has run
        // out.
        return done();
    }

    FakeLibrary fake;
};

TEST_F(SpaceMouseReaderTest, EventsArriveThroughTheWatchedSocket)
{
    SpaceMouseReader reader;
    std::vector<std::vector<int>> motions;
    std::vector<std::pair<int, bool>> buttons;
    reader.onMotion = [&](int x, int y, int z, int rx, int ry, int rz) { motions.push_back({x, y, z, rx, ry, rz}); };
    reader.onButton = [&](int b, bool p) { buttons.emplace_back(b, p); };
    ASSERT_EQ(reader.Open(), SpaceMouseReader::OpenResult::Open);
    EXPECT_TRUE(reader.IsOpen());
    EXPECT_DOUBLE_EQ(fake.Get<double (*)()>("fake_spnav_sensitivity")(), 4.0);

    Push(1, 0, -300, 0, 0, 600, 0);
    Push(2, 1, 1);
    Push(2, 0, 1);
    // The buttons were pushed after the motion, so waiting for both also gives the motion time to
    // arrive.
    ASSERT_TRUE(Until([&] { return buttons.size() == 2; }));
    EXPECT_EQ(motions, (std::vector<std::vector<int>>{{0, -300, 0, 0, 600, 0}}));
    EXPECT_EQ(buttons, (std::vector<std::pair<int, bool>>{{1, true}, {1, false}}));
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
}

TEST_F(SpaceMouseReaderTest, AMissingLibraryOrDeviceIsReported)
{
    SpaceMouseReader reader;
    SpaceMouseReader::SetLibraryName(QStringLiteral("/nonexistent/libspnav.so.0"));
    EXPECT_EQ(reader.Open(), SpaceMouseReader::OpenResult::NoLibrary);
    EXPECT_FALSE(reader.IsOpen());

    SpaceMouseReader::SetLibraryName(QStringLiteral(FAKE_SPNAV_PATH));
    // Now the library loads and the open call inside it fails, which separates NoDevice from
    // NoLibrary.
    fake.Get<void (*)(int)>("fake_spnav_fail_open")(1);
    EXPECT_EQ(reader.Open(), SpaceMouseReader::OpenResult::NoDevice);
    EXPECT_FALSE(reader.IsOpen());
}

} // namespace
