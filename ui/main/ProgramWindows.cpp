// The windows that live as long as the program: made once the start-up has
// read the settings, freed after the last event.
#include "Korvant.h"

#include "ui/dialogs/UiForms.h"
#include "ui/machine/FProfilSelect.h"
#include "ui/params/PagesDlg.h"

TKorvant& MakeProgramWindows()
{
    TheForms().KorvantForm = new TKorvant;
    TheForms().PagesDlg = new TPagesDlg;
    InstallParamDialogMainWindow(TheForms().KorvantForm);
    TheForms().FProfilSelect = new TFProfilSelect;
    return *TheForms().KorvantForm;
}

void FreeProgramWindows()
{
    delete TheForms().FProfilSelect;
    delete TheForms().PagesDlg;
    delete TheForms().KorvantForm;
}
