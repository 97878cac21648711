// The steps of a settings change that write the parameter log: apart from
// Settings.cpp, so that a tool that only imports changes values without
// linking the log and the program's files behind it.
#include "Settings.h"

#include "ParamChangeLog.h"
#include "ParamTable.h"

SettingsCommit& SettingsCommit::LoggedValue(int index, int32_t value)
{
    ParamEntry& e = ParamTable[index];
    if (e.value != value)
        LogParameterChange(index, e.value, value);
    e.value = value;
    return *this;
}

SettingsCommit& SettingsCommit::Take(int index, uint8_t* changedFlag, bool refresh)
{
    CommitParam(index, changedFlag, refresh);
    return *this;
}
