// The manual panel's handwheel page: the engine shows the handwheel's
// selectors on it and opens, closes and reads it through ManualView.
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>

#include "ManuellPanel.h"
#include "sequences/manual/Manual.h"

namespace {

constexpr int kHandwheelPage = 2;
const char* const kAxisButtons[4] = {"BtnAx1", "BtnAx2", "BtnAx3", "BtnAx4"};
const char* const kStepButtons[4] = {"RBDist001", "RBDist01", "RBDist1", "RBDistX"};

} // namespace

void TManuellPanel::HandradBtnClick() { HandwheelButtonClick(*this); }

bool TManuellPanel::HandwheelPageShown() const { return VisiblePage() == kHandwheelPage; }

void TManuellPanel::ShowHandwheelPage() { ShowFunctionPage(kHandwheelPage); }

// With false the handwheel page is only hidden and no page is chosen in its place, so a caller
// that wants the jog buttons back has to pass true.
void TManuellPanel::HideHandwheelPage(bool jogPage)
{
    if (jogPage)
        ShowFunctionPage(0);
    else if (QWidget* page = m_pages[kHandwheelPage])
        page->hide();
}

void TManuellPanel::ShowHandwheelMode(int mode)
{
    if (auto* b = ControlAs<QRadioButton>(QString::fromLatin1(mode == 1 ? "RBCont" : "RBStep")))
        b->setChecked(true);
}

void TManuellPanel::ShowHandwheelStep(int step)
{
    // Everything outside 0..2 selects the last button, so 7 and -1 both give item 3 and the index
    // stays inside the table.
    const int item = step >= 0 && step <= 2 ? step : 3;
    if (auto* b = ControlAs<QRadioButton>(QString::fromLatin1(kStepButtons[item])))
        b->setChecked(true);
}

void TManuellPanel::ShowHandwheelAxis(int axis)
{
    for (int i = 0; i < 4; ++i) {
        auto* b = ControlAs<QPushButton>(QString::fromLatin1(kAxisButtons[i]));
        if (!b)
            continue;
        // This is a copy of the button's palette; the black text takes effect only once it is set
        // back.
        QPalette palette = b->palette();
        palette.setColor(QPalette::ButtonText, Qt::black);
        b->setPalette(palette);
        // All four buttons get the black text, but the focus alone marks the chosen axis. An axis
        // outside 0..3 moves no focus.
        if (i == axis)
            b->setFocus();
    }
}

void TManuellPanel::EndActivePageFunction()
{
    // Each function page switches its function off through its own button.
    if (TheManualPanel().softstickPageOn)
        SoftstickBtnClick();
    // The button handlers are toggles, so the flag has to be tested first: a call with the flag
    // clear would open the page instead of ending it.
    if (TheManualPanel().targetedMovePageOn)
        GezFahrBtnClick();
    if (TheManualPanel().edgeFinderPageOn)
        KantenTasterBtnClick();
}
