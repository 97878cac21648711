// The file dialog the operator gets from File ▸ Open in a fresh home, in the
// large font of the full-screen setting: the name, size, type and date of
// every file are readable, each column at least as wide as its heading and
// its longest entry and all of them in sight.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include "Korvant.h"
#include "MainWindowFixture.h"
#include "core/Home.h"

namespace {

class FileDialogColumns : public MainWindowTest {};

TEST_F(FileDialogColumns, TheOpenDialogShowsSizeTypeAndDateWhole)
{
    ASSERT_TRUE(EnsureKorvantHome(nullptr, nullptr));
    // A folder of jobs of some size, as a machine's jobs are.
    const QString jobs = home.file(QStringLiteral("jobs"));
    ASSERT_TRUE(QDir().mkpath(jobs));
    for (const char* name : {"GEHAEUSE_DECKEL_LINKS.NC", "FRONTPLATTE.DXF", "SCHILD_GRAVUR.PLT"}) {
        QFile file(jobs + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(40000, ' '));
    }
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    // The font the full-screen setting gives a screen 1000 high.
    const QFont font = QApplication::font();
    QFont large = font;
    large.setPointSize(font.pointSize() * 3 / 2);
    QApplication::setFont(large);
    form->OpenDialog.InitialDir = jobs + QLatin1Char('/');
    bool looked = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || looked)
            return;
        looked = true;
        poll.stop();
        // The detail view, as the operator switches to it.
        if (auto* detail = dialog->findChild<QAbstractButton*>(QStringLiteral("detailModeButton")))
            QTest::mouseClick(detail, Qt::LeftButton);
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        auto* model = qobject_cast<QFileSystemModel*>(view->model());
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) > 0; }, 5000));
        QTest::qWait(100);
        QApplication::processEvents();
        QHeaderView* header = view->header();
        const QFontMetrics metrics = view->fontMetrics();
        for (int column = 1; column < 4; ++column) {
            const QString heading = model->headerData(column, Qt::Horizontal).toString();
            int widest = header->fontMetrics().horizontalAdvance(heading);
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
                widest = qMax(widest, metrics.horizontalAdvance(model->index(row, column, view->rootIndex()).data().toString()));
            EXPECT_GE(header->sectionSize(column), widest) << heading.toStdString();
            // What the view needs to draw its entries whole, margins included.
            EXPECT_GE(header->sectionSize(column), static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column)) << heading.toStdString();
            EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column), view->viewport()->width())
                << heading.toStdString() << " in sight";
        }
        EXPECT_GE(header->sectionSize(0), metrics.horizontalAdvance(QStringLiteral("GEHAEUSE_DECKEL_LINKS.NC")))
            << "the names keep room";
        dialog->reject();
    });
    poll.start();
    form->Oeffnen1Click();
    QApplication::setFont(font);
    EXPECT_TRUE(looked);
}

// A file dialog writes its own state (with a sync to the disk) as it goes:
// the one just closed stays hidden until the next one opens, so the command
// that follows Return does not wait for the disk, and each opening still
// finds what the one before it left.
TEST(FileDialogState, TheClosedDialogSavesItsStateWhenTheNextOneOpens)
{
    QTemporaryDir folders;
    ASSERT_TRUE(folders.isValid());
    const QString first = QDir::cleanPath(folders.filePath(QStringLiteral("first")));
    const QString second = QDir::cleanPath(folders.filePath(QStringLiteral("second")));
    ASSERT_TRUE(QDir().mkpath(first));
    ASSERT_TRUE(QDir().mkpath(second));
    auto lastVisited = [] {
        QSettings state(QSettings::UserScope, QStringLiteral("QtProject"));
        return QDir::cleanPath(QUrl(state.value(QStringLiteral("FileDialog/lastVisited")).toString()).toLocalFile());
    };
    QWidget parent;
    TOpenDialog open;
    QString seenByTheNext;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            seenByTheNext = lastVisited();
            dialog->reject();
        }
    });
    poll.start();
    open.InitialDir = first;
    EXPECT_FALSE(open.Execute(&parent));
    ASSERT_TRUE(open.Closed);
    EXPECT_FALSE(qobject_cast<QWidget*>(open.Closed.data())->isVisible());
    EXPECT_NE(lastVisited(), first) << "written on the way out";
    const QPointer<QObject> closedFirst = open.Closed;
    open.InitialDir = second;
    EXPECT_FALSE(open.Execute(&parent));
    EXPECT_TRUE(closedFirst.isNull());
    EXPECT_EQ(seenByTheNext, first);
}

} // namespace
