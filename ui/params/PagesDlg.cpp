#include "PagesDlg.h"

TPagesDlg* PagesDlg = nullptr;

TPagesDlg::TPagesDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Parameter"));
}

TPagesDlg::~TPagesDlg()
{
    if (PagesDlg == this)
        PagesDlg = nullptr;
}
