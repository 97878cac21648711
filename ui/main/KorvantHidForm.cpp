// The main window's handwheel form: made at start-up when HANDRAD is set and
// again by the parameter dialog when the operator picks another model.
#include "Korvant.h"

#include <QLabel>
#include <QPointer>

#include "HidForm.h"

void CreateHidForm(TKorvant* form)
{
    // Two forms must never read the same handwheel.
    FreeHidForm(form);
    auto* hid = new THidForm(form->HidFormFromDialog, form);
    QPointer<QLabel> first = form->Label1;
    QPointer<QLabel> second = form->Label2;
    hid->ShowRawReport = [first, second](int label, const QString& text) {
        if (QLabel* shown = label == 1 ? first.data() : second.data())
            shown->setText(text);
    };
    form->HidForm = hid;
}

void FreeHidForm(TKorvant* form)
{
    delete form->HidForm;
    form->HidForm = nullptr;
}
