#include "FileDialogFit.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

namespace {

// A size that shows the four columns of a folder of job files.
constexpr int kWidth = 820;
constexpr int kHeight = 520;

class FileDialogFit : public QObject {
public:
    explicit FileDialogFit(QObject* owner) : QObject(owner) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched); dialog && !dialog->property("fitted").toBool())
                Fit(dialog);
        return QObject::eventFilter(watched, event);
    }

private:
    static void Fit(QFileDialog* dialog)
    {
        dialog->setProperty("fitted", true);
        QSize size(qMax(dialog->width(), kWidth), qMax(dialog->height(), kHeight));
        if (QScreen* screen = dialog->screen())
            size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
        dialog->resize(size);
        // The name takes the room left; the size, the type and the date are
        // as wide as their longest entry and never cut.
        if (auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
            QHeaderView* header = details->header();
            header->setStretchLastSection(false);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
            for (int column = 1; column < header->count(); ++column)
                header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
};

} // namespace

void InstallFileDialogFit(QObject* owner) { new FileDialogFit(owner); }
