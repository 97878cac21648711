// A window that is shown through the operator seam as it stands: the seam of
// the program with windows shows `dialog` itself; a seam without windows
// answers the request as it answers any other.
#pragma once

#include <QDialog>

#include "core/OperatorSeam.h"

class DialogBox : public OperatorBox {
public:
    explicit DialogBox(QDialog* dialog) : dialog(dialog) {}
    QDialog* dialog;
};
