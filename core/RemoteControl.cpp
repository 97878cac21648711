#include "RemoteControl.h"

#include "FahrMeldung.h"
#include "OperatorSeam.h"
#include "ProgramMode.h"

void PollRegistryCommand() {}

void CloseErrorBox()
{
    if (Zustand(ZUSTAND_REQUEST) == MODE_ERROR_BOX && g_ErrorBox)
        g_ErrorBox->SetModalResult(OPERATOR_OK);
}
