#include "ErrorReporter.h"
#include "ProgramRoot.h"
#include "ErrorTextLines.h"

#include <QFile>
#include <QTimer>

#include "ConnectionStatus.h"
#include "Views.h"
#include "FahrMeldung.h"
#include "MachineStatusView.h"
#include "MachineState.h"
#include "ParamChangeLog.h"
#include "ParamTable.h"
#include "ProgramMode.h"
#include "ProtocolLog.h"
#include "Registry.h"
#include "SafeWrite.h"
#include "Texts.h"
#include "Startup.h"

LinkLoss& TheLinkLoss()
{
    return ProgramRoot::Current().Part<LinkLoss>();
}

void LatchLinkLoss() { TheLinkLoss().latched = true; }

void ReleaseLinkLoss() { TheLinkLoss().latched = false; }

namespace {

// Error 100: the text says where the controller was expected to answer.
int LinkLostTextId()
{
    if (TheMachineState().controllerFamily != 0 && TheMachineStatus().controllerUsb)
        return 61;
    if (!TheStartup().inProcessLink)
        return 8;
    if (TheMachineStatus().statusDrivesFlag)
        return 47;
    return 43;
}

// The supervisor reads this file while the box is open: it gets the whole text
// or the file before it, and a link planted in its place leads nowhere else.
void WriteErrorFile(int code, const QString& logText)
{
    if (TheStartup().errPath.isEmpty())
        return;
    WriteCompanionFile(TheStartup().errPath, QStringLiteral("%1  %2\n").arg(code).arg(logText).toLocal8Bit());
}

// Pushes the box's mode unless the stack is full: a push there would report
// error 3 again through this very box, and the later pop would take away a mode
// the box never pushed.
bool PushErrorBoxMode()
{
    if (TheModes().stackDepth >= MODE_STACK_SIZE)
        return false;
    Zustand(ZUSTAND_PUSH, MODE_ERROR_BOX);
    return true;
}

} // namespace

ErrorTexts ErrorTextsFor(int code, int a, const QString& b)
{
    const ErrorTextLines lines = ErrorTextLinesFor(
        code, a, b.toStdString(),
        [](int section, int id) { return GetText(section, id).toStdString(); },
        code == 100 ? LinkLostTextId() : 0);
    ErrorTexts t;
    t.log = QString::fromStdString(lines.log);
    t.heading = QString::fromStdString(lines.heading);
    t.box = QString::fromStdString(lines.box);
    t.protocol = QString::fromStdString(lines.protocol);
    return t;
}

void ShowErrorMessage(int code, int a, const QString& b)
{
    const ErrorTexts texts = ErrorTextsFor(code, a, b);
    if (Param(P_LOG) && !texts.log.isEmpty())
        WriteLogLine(texts.log);
    const bool errorFile = Param(P_OEM) == 6;
    if (errorFile)
        WriteErrorFile(code, texts.log);
    RegistryWrite(REG_ERROR_NO, code);
    RegistryWrite(REG_ERROR_QUIT, 0);
    const bool pushed = PushErrorBoxMode();

    auto* box = new TFahrMeldung;
    TheMessageWindows().errorBox = box;
    box->kind = OperatorBoxKind::Error;
    box->number = code;
    box->argument = a;
    box->BitBtn1.hide();
    box->BitBtn2.show();
    box->BitBtn2.setText(GetText(TEXT_FORM_LABELS, 0));
    box->Label1.setText(texts.heading);
    box->Image1.show();
    box->Label2.setText(texts.box);
    if (code == 100) {
        LatchLinkLoss();
        SetConnectionOffline();
    }
    box->Ms100Timer.start();
    RegistryWrite(REG_IS_LIVE, 0);
    box->ShowModal();

    delete box;
    TheMessageWindows().errorBox = nullptr;
    RegistryWrite(REG_ERROR_NO, 0);
    if (pushed)
        Zustand(ZUSTAND_POP);
    if (!texts.protocol.isEmpty())
        ProtocolLog(texts.protocol);
    if (code == 14)
        TheViews().CloseMainWindow();
    if (errorFile && QFile::exists(TheStartup().errPath))
        QFile::remove(TheStartup().errPath);
}
