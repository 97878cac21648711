// Help on a machine without a program for PDF files (or for folders): each
// help item says in a box which file it could not show, in the operator's
// language, instead of doing nothing.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "core/Texts.h"

namespace {

// Replaces the window's shell-open hook with one that records the path and reports failure, then
// triggers three help actions and compares the box each one raises with the path it tried. The
// test parameter is the language index, which picks the expected heading and title.
class HelpWithoutViewerTest : public MainWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(HelpWithoutViewerTest, EveryHelpItemSaysWhatItCouldNotShow)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    ShippedTexts texts;
    const int language = GetParam();
    SetLanguageIndex(language);
    QStringList tried;
    TestViews().on.ShellOpen = [&](const QString& path) {
        tried << path;
        return false;  // no launcher on this machine
    };
    for (const QString& name : {QStringLiteral("Korvant.pdf"), QStringLiteral("NeueVersion.pdf"),
                                QStringLiteral("NewVersion.pdf")}) {
        QDir().mkpath(TheStartup().programDir);
        // The name is appended to programDir without a separator, so programDir has to end in one
        // for the file to land inside it.
        WriteWholeFile(TheStartup().programDir + name, "%PDF-1.4\n%%EOF\n");
    }
    const char* const items[] = {"Index1", "WasIstNeu", "Installationsverzeichnisanzeigen1"};
    const QString heading = language == 0 ? QStringLiteral("Kein Programm auf diesem Rechner öffnet diese Datei:")
                                          : QStringLiteral("No program on this computer opens this file:");
    for (const char* item : items) {
        SCOPED_TRACE(item);
        auto* action = form->findChild<QAction*>(QString::fromLatin1(item));
        ASSERT_NE(action, nullptr);
        // Emptied for each item, so the counts of one below and both [0] entries belong to this
        // trigger alone.
        boxes.asked.clear();
        tried.clear();
        action->trigger();
        ASSERT_EQ(tried.size(), 1);
        ASSERT_EQ(boxes.asked.size(), 1u);
        const OperatorRequest& box = boxes.asked[0];
        EXPECT_EQ(box.kind, OperatorBoxKind::Message);
        EXPECT_EQ(box.heading, heading);
        // The expected path comes from the hook, so the test does not fix which file belongs to
        // which item.
        EXPECT_EQ(box.text, QDir::toNativeSeparators(tried[0]));
        EXPECT_EQ(box.title, language == 0 ? QStringLiteral("Meldung") : QStringLiteral("Message"));
    }
    // The hook refers to the local list tried, which ends with this body.
    TestViews().on.ShellOpen = nullptr;
    SetLanguageIndex(0);
}

INSTANTIATE_TEST_SUITE_P(Languages, HelpWithoutViewerTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? std::string("German") : std::string("English"); });

} // namespace
