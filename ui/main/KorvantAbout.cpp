// The About command: fills the About box and shows it modally.
#include "Korvant.h"

#include <QFileInfo>
#include <QLabel>
#include <QToolButton>

#include "MachineState.h"
#include "ParamTable.h"
#include "PathHelpers.h"
#include "Startup.h"
#include "Texts.h"
#include "ui/about/AboutBox.h"
#include "core/MachineStatusView.h"

void TKorvant::UeberKorvant1Click()
{
    // The view's orbit mode would keep the mouse while the box is up.
    if (sbOrbit->isChecked()) {
        sbOrbitClick();
        sbOrbit->setChecked(false);
    }
    TheForms().AboutBox = new TAboutBox(this);
    // A machine builder's own picture, when the program folder has one.
    const QString picture = ReplaceExtension(TheStartup().programPath, QStringLiteral("BMP"));
    if (QFileInfo(picture).isReadable())
        TheForms().AboutBox->LoadPicture(picture);
    TheForms().AboutBox->Label1->setText(AboutTitle(TheMachineState().controllerFamily, TheMachineStatus().controllerUsb != 0, Param(P_OEM)));
    TheForms().AboutBox->Label10->setText(GetText(TEXT_VERSION, 1));
    TheForms().AboutBox->Label11->setText(GetText(TEXT_VERSION, 2));
    TheForms().AboutBox->exec();
    delete TheForms().AboutBox;
    TheForms().AboutBox = nullptr;
}
