/*
 * Maps an operator box to a Qt window by trying its run-time type against each known form. Both
 * functions return the first match and nullptr otherwise, so a caller must handle a box that has
 * no window here.
 */
#include "OperatorForms.h"

#include "GuiOperatorSeam.h"
#include "core/FahrMeldung.h"
#include "core/Frage.h"
#include "core/MachineMessages.h"
#include "files/SettingsLock.h"
#include "link/WelcomeForm.h"

QDialog* NewOperatorForm(OperatorRequest& request)
{
    OperatorBox* box = request.box;
    // Only this form also gets the whole request. A null box fails each cast and ends at nullptr.
    if (auto* question = dynamic_cast<TFrage*>(box))
        return NewFrageForm(*question, request);
    if (auto* message = dynamic_cast<TFahrMeldung*>(box))
        return NewFahrMeldungForm(*message);
    if (auto* machineMessage = dynamic_cast<TEMeldForm*>(box))
        return NewEMeldForm(*machineMessage);
    if (auto* password = dynamic_cast<TPasswortpanel*>(box))
        return NewPasswortpanelForm(*password);
    if (auto* welcome = dynamic_cast<TWelcomeForm*>(box))
        return NewWelcomeForm(*welcome);
    return nullptr;
}

QDialog* NewModelessForm(OperatorBox& box)
{
    if (auto* message = dynamic_cast<TFahrMeldung*>(&box))
        return NewFahrMeldungForm(*message);
    if (auto* welcome = dynamic_cast<TWelcomeForm*>(&box))
        return NewWelcomeForm(*welcome);
    return nullptr;
}
