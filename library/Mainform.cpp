/*
 * Builds a fixed-size top-level window that one list fills completely, centred on the primary
 * screen when there is one.
 */
#include "Mainform.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>

// CustomizeWindowHint switches off the default title bar hints, so the user gets a title and a
// minimise button but no close button.
TMainform::TMainform()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("Mainform"));
    setWindowTitle(QStringLiteral("Velmont-Control"));
    setFixedSize(254, 232);
    setBackgroundRole(QPalette::Button);
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("List"));
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setUniformItemSizes(true);
    // Taking the focus would make its first line current again after a show.
    List->setFocusPolicy(Qt::NoFocus);
    List->setGeometry(rect());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}
