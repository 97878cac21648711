// The main window. For now it is an empty window with the program's caption
// that flushes the protocol log when it is destroyed.
#pragma once

#include <QMainWindow>

class TKorvant : public QMainWindow {
    Q_OBJECT
public:
    explicit TKorvant(QWidget* parent = nullptr);
    ~TKorvant() override;

    bool Closing = false; // set once the window is being destroyed
};

extern TKorvant* Korvant;
