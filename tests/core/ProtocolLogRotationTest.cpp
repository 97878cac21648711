// A protocol log that a babbling controller fills keeps to its bound: the live
// file moves to the first older generation and a new one goes on.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "ProtocolLog.h"
#include "TestHome.h"

namespace {
class ProtocolLogRotation : public HomeTest {
protected:
    void TearDown() override { ProtocolStart(QString(), QString()); }
};

// The number of the first line of a protocol file after its header.
long FirstNumber(const QString& path)
{
    const QList<QByteArray> lines = ReadWholeFile(path).split('\n');
    return lines.size() > 1 ? lines[1].left(lines[1].indexOf(':')).trimmed().toLong() : -1;
}
} // namespace

TEST_F(ProtocolLogRotation, LiveFileMovesToTheFirstGenerationAtItsBound)
{
    const QString path = home.file("korvant.PRO");
    // Generations of earlier runs shift up like at a start; the ninth goes.
    for (int n = 1; n <= 9; ++n)
        WriteWholeFile(path + QString::number(n), "generation " + QByteArray::number(n) + "\n");
    ASSERT_TRUE(ProtocolStart(path, "1.0"));

    // Reply lines as a controller sends them without end: 70 characters, 92
    // bytes with number, time and line end.
    const QString reply = QStringLiteral("  @M;X123456;Y234567;Z-3456;U0;S1;F12000;E0;busy and babbling on and o");
    ASSERT_EQ(reply.size(), 70);
    const qint64 lineBytes = 92;
    const qint64 lines = 2 * kProtocolRotateBytes / lineBytes + 2000;
    for (qint64 i = 0; i < lines; ++i)
        ProtocolLogPlain(reply);
    ProtocolFlush();

    const qint64 live = QFileInfo(path).size();
    EXPECT_LE(live, kProtocolRotateBytes + 50 * lineBytes) << "the live file keeps to its bound";
    EXPECT_TRUE(ReadWholeFile(path).startsWith("--- xxxxxxx --- 1.0 ---\n"));
    for (int n : {1, 2}) {
        const QString older = path + QString::number(n);
        SCOPED_TRACE(older.toStdString());
        EXPECT_TRUE(ReadWholeFile(older).startsWith("--- xxxxxxx --- 1.0 ---\n"));
        EXPECT_GT(QFileInfo(older).size(), kProtocolRotateBytes);
        EXPECT_LE(QFileInfo(older).size(), kProtocolRotateBytes + 50 * lineBytes);
    }
    // Numbering runs on through the generations: the newest holds the last lines.
    EXPECT_GT(FirstNumber(path), FirstNumber(path + "1"));
    EXPECT_GT(FirstNumber(path + "1"), FirstNumber(path + "2"));
    EXPECT_EQ(FirstNumber(path + "2"), 0);
    EXPECT_EQ(ReadWholeFile(path + "3"), "generation 1\n") << "older runs shift, nine kept";
    EXPECT_EQ(ReadWholeFile(path + "9"), "generation 7\n");
    EXPECT_TRUE(ReadWholeFile(path).contains("(Clear Protocol Buffer)"));
}
