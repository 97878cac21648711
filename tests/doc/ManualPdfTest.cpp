// The manual as the build writes it, and the Markdown-to-PDF writer behind it.
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "MarkdownPdf.h"
#include "TestHome.h"

namespace {

// Counts in the raw bytes of the file, so it works only while the writer leaves page objects
// outside compressed streams.
int PageCount(const QByteArray& pdf)
{
    // Page objects, not the page tree ("/Pages").
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s])"));
    // Latin-1 turns each byte into one character, so binary stream data cannot upset the
    // conversion.
    return int(QString::fromLatin1(pdf).count(page));
}

void ExpectPdf(const QByteArray& pdf, const std::string& what)
{
    EXPECT_TRUE(pdf.startsWith("%PDF-")) << what;
    // Trimmed because a line end may follow the end marker.
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF")) << what;
}

TEST(ManualPdf, TheBuildWritesTheManualIntoTheHomeFolderSeed)
{
    const QString path = TestHome::buildDir() + QStringLiteral("/share/korvant/Korvant.pdf");
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    const QByteArray pdf = ReadWholeFile(path);
    ExpectPdf(pdf, "Korvant.pdf");
    EXPECT_GT(pdf.size(), 20000);
    EXPECT_GE(PageCount(pdf), 3) << "the main road takes a few pages";
    // Newer than its source: the build follows every edit of the manual.
    const QFileInfo source(TestHome::sourceDir() + QStringLiteral("/doc/manual.md"));
    ASSERT_TRUE(source.exists());
    // Equal times pass, since both files may be written within one step of the file system's
    // clock.
    EXPECT_GE(QFileInfo(path).lastModified(), source.lastModified());
}

TEST(ManualPdf, MarkdownBecomesPagesOfPdf)
{
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QString markdown;
        int minPages, maxPages;
    };
    QString longText = QStringLiteral("# Long\n\n");
    for (int i = 0; i < 300; ++i)
        longText += QStringLiteral("Paragraph %1 of a text that needs more than one page.\n\n").arg(i);
    // The page limits for the long text are wide because its breaks depend on the layout. Empty
    // input must still give one page, not a file without pages.
    const Case cases[] = {
        {"heading, list and table",
         QStringLiteral("# Title\n\nSome *text*.\n\n- one\n- two\n\n| A | B |\n|---|---|\n| 1 | 2 |\n\n"
                        "```\ncode\n```\n"),
         1, 1},
        {"long text", longText, 3, 100},
        {"empty", QString(), 1, 1},
    };
    for (const Case& c : cases) {
        // The cases share one file name, so each later one also has to replace the previous
        // output: long text left behind would break the one-page limit of the empty case.
        const QString path = dir.filePath(QStringLiteral("out.pdf"));
        QString error;
        ASSERT_TRUE(WriteMarkdownPdf(c.markdown, QStringLiteral("T"), path, &error)) << c.what << error.toStdString();
        const QByteArray pdf = ReadWholeFile(path);
        ExpectPdf(pdf, c.what);
        EXPECT_GE(PageCount(pdf), c.minPages) << c.what;
        EXPECT_LE(PageCount(pdf), c.maxPages) << c.what;
    }
}

TEST(ManualPdf, AnUnwritablePlaceIsReportedAndLeavesNoFile)
{
    QTemporaryDir dir;
    // The parent folders do not exist, which makes the write fail whatever rights the user has,
    // and the writer must not create them.
    const QString path = dir.filePath(QStringLiteral("missing/folder/out.pdf"));
    QString error;
    EXPECT_FALSE(WriteMarkdownPdf(QStringLiteral("# x\n"), QStringLiteral("T"), path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
