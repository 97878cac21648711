// The profile window the operator opens with the tool bar's Profil button in
// a fresh home, where no machine setup was saved yet: its empty list says,
// in the interface's language, how one is made, and a list with a setup in
// it shows only the setup.
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>

#include "MainWindowFixture.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "TestHome.h"
#include "ui/machine/ProfilForm.h"

namespace {

class ProfileListHint : public MainWindowTest {
protected:
    // The pixels of the empty list's face in the hint's colour.
    static int HintPixels(QListWidget* list)
    {
        QImage image(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        list->viewport()->render(&image);
        const QColor base = list->palette().color(QPalette::Base);
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += QColor(image.pixel(x, y)) != base ? 1 : 0;
        return painted;
    }

    // Opens the window with the button; `look` sees its list.
    void LookAtTheList(const std::function<void(QListWidget*)>& look)
    {
        bool looked = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* window = dynamic_cast<TProfilform*>(QApplication::activeModalWidget());
            if (!window || looked)
                return;
            looked = true;
            look(window->findChild<QListWidget*>(QStringLiteral("FileListBox1")));
            window->reject();
        });
        poll.start();
        form->ProfilBtn->click();
        EXPECT_TRUE(looked);
    }
};

TEST_F(ProfileListHint, AnEmptyListSaysHowASetupIsMade)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    ShippedTexts texts;
    for (int language : {0, 1}) {
        SCOPED_TRACE(language == 0 ? "German" : "English");
        SetLanguageIndex(language);
        const QString hint = GetText(5, 34);
        EXPECT_TRUE(hint.contains(language == 0 ? QStringLiteral("Maschinen-Setup sichern") : QStringLiteral("Save machine setup")))
            << hint.toStdString();
        LookAtTheList([&](QListWidget* list) {
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->count(), 0);
            EXPECT_GT(HintPixels(list), 20) << "the empty list stands blank";
        });
    }
    SetLanguageIndex(0);
    // A saved setup: the list shows it, and nothing else.
    ASSERT_TRUE(QDir().mkpath(TheStartup().profileDir));
    QFile setup(QDir(TheStartup().profileDir).filePath(QStringLiteral("Fraese.KMS")));
    ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
    setup.close();
    QFile setup0(QDir(TheStartup().profileDir).filePath(QStringLiteral("Fraese.KVMS")));
    ASSERT_TRUE(setup0.open(QIODevice::WriteOnly));
    setup0.close();
    LookAtTheList([&](QListWidget* list) {
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 1);
        list->clearSelection();
        QImage image(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        list->viewport()->render(&image);
        // Below the one entry the face is blank.
        const QColor base = list->palette().color(QPalette::Base);
        const int below = list->visualItemRect(list->item(0)).bottom() + 4;
        int painted = 0;
        for (int y = below; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                painted += QColor(image.pixel(x, y)) != base ? 1 : 0;
        EXPECT_EQ(painted, 0);
    });
}

} // namespace
