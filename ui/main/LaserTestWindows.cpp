/*
 * Each dialog selects its test by writing its own number to g_SonderFunction on construction, so
 * the dialog built last decides. Showing it clears the main window's loading flag before QDialog
 * handles the event.
 */
#include "LaserTestWindows.h"

#include "Korvant.h"
#include "ui/tests/SonderFunctions.h"

TFormLaserTest* FormLaserTest = nullptr;
TFormLaserSchneidTest* FormLaserSchneidTest = nullptr;

namespace {
// The windows' change handlers ignore what happens while they are filled.
void LoadingDone()
{
    // A dialog can be shown without a main window; there is no flag to clear then.
    if (KorvantForm)
        KorvantForm->LaserTestFormLoading = false;
}
} // namespace

TFormLaserTest::TFormLaserTest(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FormLaserTest"));
    g_SonderFunction = 20;
}

void TFormLaserTest::showEvent(QShowEvent* event)
{
    LoadingDone();
    QDialog::showEvent(event);
}

TFormLaserSchneidTest::TFormLaserSchneidTest(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FormLaserSchneidTest"));
    g_SonderFunction = 21;
}

void TFormLaserSchneidTest::showEvent(QShowEvent* event)
{
    LoadingDone();
    QDialog::showEvent(event);
}
