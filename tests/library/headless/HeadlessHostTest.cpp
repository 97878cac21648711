// The engine library in a host that has no Qt application: the channel works, the
// files are the library build's, and no window or settings value comes into being.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>

#include "DralbexHost.h"
#include "TestHome.h"

namespace {

int CountLines(const QByteArray& text, const QByteArray& prefix)
{
    int n = 0;
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(prefix))
            ++n;
    return n;
}

// A table line: one of the table letters and a number, "S12=…".
bool IsTableLine(const QByteArray& line, const char* letters)
{
    const QByteArray name = line.left(line.indexOf('='));
    return name.size() > 1 && QByteArray(letters).contains(name[0]) &&
           std::all_of(name.begin() + 1, name.end(), [](char c) { return std::isdigit(uchar(c)) != 0; });
}

} // namespace

TEST(HeadlessHost, ChannelAndFilesWithoutAnyWindow)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    TestHome home;
    Library lib;
    ASSERT_TRUE(lib.Ready()) << dlerror();
    ASSERT_TRUE(lib.open());
    const struct {
        const char* send;
        std::string reply;
    } exchanges[] = {
        {"&C4\r", "&C4,0\r"},
        {"#C4,2\r", "\r"},
        {"&E101\r", "*002\r"},
    };
    for (const auto& e : exchanges)
        EXPECT_EQ(lib.Ask(e.send), e.reply) << e.send;
    EXPECT_EQ(lib.Ask("&E100\r").rfind("&E100,", 0), 0u) << "the last speed entry";
    EXPECT_EQ(lib.Ask("#W\r"), "\r");
    ASSERT_TRUE(lib.close());

    const QByteArray written = ReadWholeFile(home.file("DRALBEX.SYS"));
    ASSERT_FALSE(written.isEmpty());
    const QList<QByteArray> lines = written.split('\n');
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) { return IsTableLine(l, "S"); }), 100);
    EXPECT_TRUE(written.contains("\nS99=") && !written.contains("\nS100="));
    // The program's parameter table less the library's three absent names.
    const auto parameters = std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) {
        return l.contains('=') && !IsTableLine(l, "SARIQ");
    });
    EXPECT_EQ(parameters, 82);
    for (const char* absent : {"GES2PWM=", "GES2PWMMIN=", "USETAN="})
        EXPECT_EQ(CountLines(written, absent), 0) << absent;
    EXPECT_FALSE(QFile::exists(home.file("korvant.ini"))) << "a headless host leaves the settings alone";
}
