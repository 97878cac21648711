#include "FilesFixture.h"
#include "FakeViews.h"

#include "files/KeyFiles.h"
#include "files/MacroFiles.h"
#include "files/ParamFiles.h"

#include "core/JobFile.h"
#include "core/SharedState.h"
#include "core/Startup.h"

#include <QBuffer>
#include <cstring>

namespace {
void ResetFileState()
{
    RestoreMachineParameters(); // forgets what a job's files set
    ResetParamTable();
    std::memset(TheSharedState().toolNames, 0, sizeof TheSharedState().toolNames);
    std::memset(TheSharedState().machineMessages, 0, sizeof TheSharedState().machineMessages);
    TheSharedState().externalEditorPath.clear();
    TheParamFiles().paramFilePath.clear();
    TheParamFiles().toolParamFilePath.clear();
    TheParamFiles().reloadQuiet = 0;
    TheSharedState().mainFormStarting = 0;
    TheParamFiles().valueErrors = 0;
    TheSharedState().macrosModified = 0;
    SetJobFilePath(QString());
    TheKeyAssignments().keyFileLoaded = 0;
    TestViews().on.MachineSettingChanged = nullptr;
    ClearAllMacros();
}
} // namespace

void FilesTest::SetUp() { ResetFileState(); }
void FilesTest::TearDown() { ResetFileState(); }

void FilesTest::Define(int index, int32_t min, int32_t max, ParamCategory category)
{
    ParamTable[index].minValue = min;
    ParamTable[index].maxValue = max;
    ParamTable[index].category = category;
}

bool HasLine(const QByteArray& text, const QByteArray& line)
{
    for (const QByteArray& l : text.split('\n'))
        if (l == line)
            return true;
    return false;
}

void ReadFromText(const QByteArray& text, void (*reader)(QIODevice&))
{
    QByteArray copy = text;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    reader(buffer);
}
