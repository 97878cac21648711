// The operator seam of the program with windows: each box is shown as a modal
// window, a box with a model of its own (OperatorBox) in the window made for
// it, every other box in a generic window with its heading, text and buttons.
// The program installs it at start-up (InstallGuiOperatorSeam).
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <memory>
#include <utility>
#include <vector>

#include "components/DialogBox.h"
#include "core/OperatorSeam.h"

class GuiOperatorSeam : public OperatorSeam {
public:
    ~GuiOperatorSeam() override;
    int Ask(OperatorRequest& request) override;
    void Close(OperatorRequest& request, int result) override;
    void Show(OperatorBox& box) override;
    void Hide(OperatorBox& box) override;
    // The windows of modeless boxes, closed at once (the application ends).
    void DropModeless();
    // Has them closed when the event loop of `app` ends.
    void DropModelessAtQuit(QCoreApplication* app);

private:
    std::vector<std::pair<OperatorRequest*, QDialog*>> m_shown;  // innermost last
    std::vector<std::pair<OperatorBox*, std::unique_ptr<QDialog>>> m_modeless;
    QPointer<QCoreApplication> m_dropsAtQuit;
};

// Makes the GUI seam the one in use for the rest of the program.
void InstallGuiOperatorSeam();

// "-nomw": takes a shown modal box off the screen without ending its modal
// wait (hiding a dialog would end exec()); it is then answered remotely.
void HideModalBox(QDialog* box);

// The window of a box's own model (null for a box without one); the window
// belongs to the caller. Each is defined beside its window.
QDialog* NewOperatorForm(OperatorRequest& request);
QDialog* NewModelessForm(OperatorBox& box);

