/*
 * Passes a typed number on to be stored and shows in the edit the value that comes back.
 */
#include "EditFieldTakers.h"

#include "files/ParamFiles.h"

#include "components/VarEdit.h"
#include "core/ParamTable.h"

void TakeEdit(EditKind kind, TVarEdit* edit, int index)
{
    const QVariant typed = edit->GetErgebnis();
    bool isNumber = false;
    const double value = typed.toDouble(&isNumber);
    QVariant shown;
    if (isNumber) {
        shown = TakeEditValue(kind, index, value);
    } else {
        ReportParamValueError(ParamTable[index].key);
        shown = ShownEditValue(kind, index);
    }
    // Runs in both cases, so text that is no number does not stay in the edit.
    edit->SetInitialWert(shown);
    edit->update();
}
