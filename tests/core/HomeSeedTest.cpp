// A new home folder receives the built-in engine's parameter files with the rest
// of the seed.
#include <QFileInfo>
#include <gtest/gtest.h>

#include "Home.h"
#include "TestHome.h"

TEST(HomeSeed, EngineParameterFilesAreSeeded)
{
    TestHome home(true);
    for (const char* name : {"DRALBEX.SYS", "DRALBEX2.SYS"}) {
        const QByteArray seeded = ReadWholeFile(home.file(name));
        EXPECT_GE(seeded.size(), 1799) << name << ": the engine refuses shorter files";
        EXPECT_EQ(seeded, ReadWholeFile(KorvantDataDir() + '/' + name)) << name;
    }
}
