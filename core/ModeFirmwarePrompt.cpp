// Mode 26: asks the operator to update the controller's firmware.
#include "CoreModes.h"
#include "Frage.h"
#include "ProgramMode.h"
#include "ProtocolLog.h"

bool FirmwarePromptTick()
{
    constexpr int kFirmwareQuestion = 27;
    ProtocolLog(QStringLiteral("Aufforderung FirmwareUpdate"));
    auto* box = new TFrage(nullptr);
    TheQuestionBoxes().frage = box;
    box->Frage(kFirmwareQuestion);
    delete box;
    TheQuestionBoxes().frage = nullptr;
    Zustand(ZUSTAND_POP);
    return true;
}
