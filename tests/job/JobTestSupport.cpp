/*
 * Puts the global parameter table, machine state and import state into a known condition around
 * every test, and turns a job into plain values that tests can compare. The views are copies, so
 * they outlive the list they were taken from.
 */
#include "JobTestSupport.h"
#include "job/ImportContext.h"

#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "job/JobImport.h"
#include "job/JobReader.h"

void JobTest::SetUp()
{
    ResetParamTable();
    TheMachineState().toolCount = 10;
    TheMachineState().controllerFamily = 0;
    CurrentImport().abort = 0;
    PrepareImport();
}

void JobTest::TearDown()
{
    CloseJobFile();
    ClearJobLists();
    CurrentImport().abort = 0;
}

std::string JobTest::WriteFile(const QString& name, const QByteArray& content)
{
    const QString path = home.file(name);
    WriteWholeFile(path, content);
    return path.toStdString();
}

std::string JobTest::ReadAllChars(int limit)
{
    std::string out;
    for (int i = 0; i < limit; ++i) {
        const char c = GetJobChar();
        out.push_back(c);
        // The closing 0 is stored before the loop ends, so callers see it as the last character;
        // without one, `limit` ends the loop.
        if (c == 0)
            break;
    }
    return out;
}

std::vector<ElementView> ListElements(const JobElement* head)
{
    std::vector<ElementView> v;
    for (const JobElement* e = head; e; e = e->next) {
        if (HasJobValues(e))
            v.push_back({e->kind, e->x, e->y, e->z, e->u, e->tool});
        else
            v.push_back({e->kind, 0, 0, 0, 0, e->tool});  // an arc's end: its values are zero
    }
    return v;
}
