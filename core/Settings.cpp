/*
 * Each commit step acts at once on ParamTable or on the marks held by the current ProgramRoot,
 * then returns the same object for the next step. Steps that assign a table field raise no mark,
 * so the caller adds Changed, SetupChanged or Resend to the chain.
 */
#include "Settings.h"
#include "ProgramRoot.h"

#include "ParamTable.h"

namespace {
// Local to this file, so other code reaches the marks through the commit steps and readers below.
struct Marks {
    uint8_t paramsChanged = 0;
    uint8_t setupChanged = 0;
    bool controllerSetup = false;
    bool accessories = false;
    // Sized by the last enumerator: ToolWbd is 6, giving 7 slots, so a new group must go before
    // it.
    uint8_t resend[int(Resend::ToolWbd) + 1] = {};
};

Marks& TheMarks()
{
    return ProgramRoot::Current().Part<Marks>();
}
} // namespace

SettingsCommit& SettingsCommit::Value(int index, int32_t value)
{
    ParamTable[index].value = value;
    return *this;
}

SettingsCommit& SettingsCommit::Working(int index, int32_t value)
{
    ParamTable[index].working = value;
    return *this;
}

SettingsCommit& SettingsCommit::TakeQuietly(int index)
{
    // Leaves lastSent and sendFlag as they were.
    ParamTable[index].value = ParamTable[index].working;
    return *this;
}

SettingsCommit& SettingsCommit::Send(int index, bool on)
{
    ParamTable[index].sendFlag = on ? 1 : 0;
    return *this;
}

SettingsCommit& SettingsCommit::LastSent(int index, int32_t value)
{
    ParamTable[index].lastSent = value;
    return *this;
}

SettingsCommit& SettingsCommit::Sent(int index)
{
    ParamMarkSent(index);
    return *this;
}

SettingsCommit& SettingsCommit::Maximum(int index, int32_t value)
{
    ParamTable[index].maxValue = value;
    return *this;
}

SettingsCommit& SettingsCommit::Category(int index, uint8_t category)
{
    ParamTable[index].category = category;
    return *this;
}

SettingsCommit& SettingsCommit::SetupRecord(int index, uint8_t mark)
{
    ParamTable[index].setupFlag = mark;
    return *this;
}

SettingsCommit& SettingsCommit::Changed(bool on)
{
    TheMarks().paramsChanged = on ? 1 : 0;
    return *this;
}

SettingsCommit& SettingsCommit::SetupChanged(bool on)
{
    TheMarks().setupChanged = on ? 1 : 0;
    return *this;
}

SettingsCommit& SettingsCommit::ControllerSetup(bool on)
{
    TheMarks().controllerSetup = on;
    return *this;
}

SettingsCommit& SettingsCommit::Accessories(bool on)
{
    TheMarks().accessories = on;
    return *this;
}

// The leading :: names the enum, because inside the class Resend means this method.
SettingsCommit& SettingsCommit::Resend(::Resend group, bool on)
{
    TheMarks().resend[int(group)] = on ? 1 : 0;
    return *this;
}

// Reading a mark leaves it set; a commit step given false clears it.
uint8_t ParamsChanged() { return TheMarks().paramsChanged; }
uint8_t SetupChanged() { return TheMarks().setupChanged; }
bool ControllerSetupChanged() { return TheMarks().controllerSetup; }
bool AccessoriesChanged() { return TheMarks().accessories; }
uint8_t ResendPending(Resend group) { return TheMarks().resend[int(group)]; }
