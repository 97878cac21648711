/*
 * A titled, otherwise empty dialog whose destructor clears the global pointer naming it.
 */
#include "FProfilSelect.h"

TFProfilSelect* FProfilSelect = nullptr;

TFProfilSelect::TFProfilSelect(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Profil"));
}

TFProfilSelect::~TFProfilSelect()
{
    if (FProfilSelect == this)
        FProfilSelect = nullptr;
}
