// The library's log window: every line the engine logs, in call order.
#pragma once

#include <QWidget>

class QListWidget;

class TMainform : public QWidget {
    Q_OBJECT
public:
    TMainform();

    QListWidget* List = nullptr;
};
