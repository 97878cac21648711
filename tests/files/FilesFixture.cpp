/*
 * Puts the program's global file state back to a known start before and after a test, because the
 * table, macros, key assignments and paths outlive the fixture object. The helpers set a record's
 * limits, look for a whole line in a text and feed a text to a stream reader.
 */
#include "FilesFixture.h"
#include "FakeViews.h"

#include "files/KeyFiles.h"
#include "files/MacroFiles.h"
#include "files/ParamFiles.h"

#include "core/JobFile.h"
#include "core/Startup.h"
#include "core/MachineMessages.h"

#include <QBuffer>
#include <cstring>

namespace {
void ResetFileState()
{
    RestoreMachineParameters(); // forgets what a job's files set
    ResetParamTable();
    std::memset(TheParamFiles().toolNames, 0, sizeof TheParamFiles().toolNames);
    std::memset(TheMachineMessageBoxes().machineMessages, 0, sizeof TheMachineMessageBoxes().machineMessages);
    TheParamFiles().externalEditorPath.clear();
    TheParamFiles().paramFilePath.clear();
    TheParamFiles().toolParamFilePath.clear();
    TheParamFiles().reloadQuiet = 0;
    TheStartup().mainFormStarting = 0;
    TheParamFiles().valueErrors = 0;
    TheMacros().modified = 0;
    SetJobFilePath(QString());
    TheKeyAssignments().keyFileLoaded = 0;
    TestViews().on.MachineSettingChanged = nullptr;
    ClearAllMacros();
}
} // namespace

void FilesTest::SetUp() { ResetFileState(); }
void FilesTest::TearDown() { ResetFileState(); }

// Leaves the record's value and working value alone, even when they lie outside the new limits.
void FilesTest::Define(int index, int32_t min, int32_t max, ParamCategory category)
{
    ParamTable[index].minValue = min;
    ParamTable[index].maxValue = max;
    ParamTable[index].category = category;
}

bool HasLine(const QByteArray& text, const QByteArray& line)
{
    // Comparing whole lines keeps N3X=500 from being found in N3X=5000.
    for (const QByteArray& l : text.split('\n'))
        if (l == line)
            return true;
    return false;
}

void ReadFromText(const QByteArray& text, void (*reader)(QIODevice&))
{
    // QBuffer works on the array it is given by pointer, so the copy has to be writable and
    // outlive the reader's call.
    QByteArray copy = text;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    reader(buffer);
}
