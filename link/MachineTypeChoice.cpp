// State map of the steps (StepState):
//   0 waiting --OK--> 2 --preset--> 3 <-> 4 --queue sent--> 5 -> 6 -> 8 -> 9 -> 0
//                       \--no preset---------------------> 5
//   0 waiting --Cancel------------------------------------------> 8 -> 9 -> 0
//   3/4 --answer late, link offline or stop--> 9
// State 9 (the finish) waits while a box or a request sits on top of mode 17,
// so that it pops mode 17 and nothing else.
#include "MachineTypeChoice.h"
#include "ProgramRoot.h"

#include <QDir>
#include <QFile>

#include "CommandQueue.h"
#include "ControllerIdentity.h"
#include "LinkState.h"
#include "Views.h"
#include "Serial.h"
#include "core/ConnectionStatus.h"
#include "core/ErrorReporter.h"
#include "core/FahrMeldung.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/PathHelpers.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "files/ParamFiles.h"


namespace {

QString ListPath() { return ReplaceExtension(TheStartup().programPath, QStringLiteral("MAT")); }
QString RetiredListPath() { return ReplaceExtension(TheStartup().programPath, QStringLiteral("MA")); }
// Empty for a name that is not a bare file name: the list names files of the
// program folder only.
QString InProgramFolder(const QString& name) { return FileInFolder(QFileInfo(TheStartup().programPath).absolutePath(), name); }

bool SendPresetLine(const QByteArray& line)
{
    return Controller().Tell(line.constData());
}

} // namespace

MachineTypeChoice::MachineTypeChoice() = default;
MachineTypeChoice::~MachineTypeChoice() = default;

void MachineTypeChoice::Reset()
{
    CloseWaitWindow();
    m_Sender.reset();
    m_Entries.clear();
    m_HasList = false;
    m_Active = false;
    m_MayClose = false;
    m_State = kWaiting;
    m_Language = 0;
    m_Entry = 0;
    m_EntryText.clear();
    m_Type = MachineType();
    m_PortKept = false;
    m_Port = 0;
}

void MachineTypeChoice::Begin()
{
    Reset();
    m_Active = true;
    m_Entries << QStringLiteral("Wählen/Select");
    QFile list(ListPath());
    m_HasList = list.open(QIODevice::ReadOnly);
    if (!m_HasList)
        return;
    list.close();
    m_Entries << QStringLiteral("Standard");
    for (const MachineType& type : ReadMachineTypes(ListPath()))
        m_Entries << type.name;
}

void MachineTypeChoice::Choose(int language, int entry, const QString& entryText)
{
    if (m_State != kWaiting)
        return;
    m_Language = language;
    m_Entry = entry;
    m_EntryText = entryText;
    m_State = kChosen;
}

void MachineTypeChoice::Cancel()
{
    if (m_State == kWaiting)
        m_State = kPicture;
}

void MachineTypeChoice::Stop()
{
    if (m_State == kSend || m_State == kAwaitAnswer) {
        ProtocolLog(QStringLiteral("SelectMachineType stopped"));
        m_State = kFinish;
    }
}

void MachineTypeChoice::ReadChosenType()
{
    m_Type = MachineType();
    if (m_Entry < 2) {
        m_State = kParameters;
        return;
    }
    m_Wait = std::make_unique<TFahrMeldung>();
    m_Wait->BitBtn1.setVisible(false);
    m_Wait->Label1.setText(GetText(6, 19));
    m_Wait->ProgressBar1.setVisible(true);
    m_WaitToShow = true;
    m_Port = Param(P_CC);
    m_PortKept = true;

    const QList<MachineType> types = ReadMachineTypes(ListPath());
    const int index = m_Entry - 2;
    if (index >= types.size() || types[index].name != m_EntryText) {
        m_State = kParameters;
        return;
    }
    m_Type = types[index];
    ProtocolLog(QStringLiteral("SelectMachineType ") + m_Type.name);
    PresetQueue queue;
    const QString preset = InProgramFolder(m_Type.preset);
    if (preset.isEmpty() || !BuildPresetQueue(preset, TheMachineState().controllerFamily, &queue)) {
        m_State = kParameters;
        return;
    }
    m_Sender = std::make_unique<PresetSender>(std::move(queue), SendPresetLine);
    m_State = kSend;
}

void MachineTypeChoice::SendStep(uint32_t nowMs)
{
    const PresetSender::State result = m_Sender->Step(nowMs);
    if (m_Wait) {
        m_Wait->ProgressBar1.setValue(m_Sender->Progress());
        m_Wait->Changed();
    }
    switch (result) {
    case PresetSender::State::Sending:
        m_State = m_Sender->LinesSent() > 0 ? kAwaitAnswer : kSend;
        break;
    case PresetSender::State::Done:
        if (m_Wait)
            m_Wait->ProgressBar1.setValue(100);
        m_State = kParameters;
        break;
    case PresetSender::State::Stopped:
        // Nothing the type brings is applied on a preset sent in part, and
        // <program>.MAT stays so that the choice comes again.
        m_State = kFinish;
        if (!TheConnectionStatus().linkOffline)
            ShowErrorMessage(100, 0, 0);
        break;
    }
}

void MachineTypeChoice::Step(uint32_t nowMs)
{
    if (!m_Active)
        return;
    if (m_WaitToShow && m_Wait) {
        m_WaitToShow = false;
        Operator().Show(*m_Wait);
    }
    // A box or a request on top of the mode has the controller and the
    // operator until it ends.
    if (TheModes().currentMode != MODE_MACHINE_TYPE && ModeOnStack(MODE_MACHINE_TYPE))
        return;
    switch (m_State) {
    case kChosen: ReadChosenType(); break;
    case kSend:
    case kAwaitAnswer: SendStep(nowMs); break;
    case kParameters:
        if (const QString file = InProgramFolder(m_Type.paramFile); !file.isEmpty())
            LoadMachineParameterFile(file);
        if (m_PortKept)
            ChangeSettings().Value(P_CC, m_Port);
        m_State = kLanguage;
        break;
    case kLanguage:
        ChangeSettings().Value(P_TX, m_Language);
        SetLanguageIndex(m_Language);
        TheViews().LoadTexte();
        SaveParameterFiles();
        RequestParameterStore();
        RetireHandOverFile(ListPath(), RetiredListPath());
        m_State = kPicture;
        break;
    case kPicture:
        if (!m_Type.picture.isEmpty() &&
            !InstallTypePicture(QFileInfo(TheStartup().programPath).absolutePath(), m_Type.picture, TheStartup().logoPicturePath))
            ProtocolLog(QStringLiteral("Machine type picture not installed: ") + m_Type.picture);
        RetireHandOverFile(ListPath(), RetiredListPath());
        m_State = kFinish;
        break;
    default: break;
    }
    if (m_State == kFinish)
        Finish();
}

void MachineTypeChoice::CloseWaitWindow()
{
    if (!m_Wait)
        return;
    Operator().Hide(*m_Wait);
    m_Wait.reset();
    m_WaitToShow = false;
}

void MachineTypeChoice::Finish()
{
    if (TheModes().currentMode != MODE_MACHINE_TYPE && ModeOnStack(MODE_MACHINE_TYPE))
        return;  // again when what sits on top has ended
    CloseWaitWindow();
    m_Sender.reset();
    ProtocolLog(QStringLiteral("SelectMachineType End"));
    m_State = kWaiting;
    if (TheModes().currentMode == MODE_MACHINE_TYPE)
        Zustand(ZUSTAND_POP);
    // The check runs again with the new settings, whoever pushed the mode.
    RequestCommand(CMD_CHECK);
    const QString name = QStringLiteral("default");
    TheViews().MachineSettingNamed(name);
    RegistryWrite(REG_LAST_OPENED_PROFILE, 0, 0, name);
    m_Active = false;
    m_MayClose = true;
}

MachineTypeChoice& TheMachineTypeChoice()
{
    return ProgramRoot::Current().Part<MachineTypeChoice>();
}

namespace {

void MachineTypeTick()
{
    MachineTypeChoice& choice = TheMachineTypeChoice();
    // The window's timer runs the main tick, and with it this handler, while
    // the window is up: it drives the steps itself then.
    if (choice.WindowUp())
        return;
    choice.SetWindowUp(true);
    const bool shown = TheViews().ShowMachineTypeChoice();
    choice.SetWindowUp(false);
    if (shown)
        return;
    if (!choice.Active())
        choice.Begin();
    choice.Step(uint32_t(TheProtocolLog().msClock));
}

} // namespace

void RegisterMachineTypeMode()
{
    // Only a stop the link reports reaches the choice: Escape, the hidden Stop
    // of the wait window and a remote stop leave it to its end.
    ModeRecord record(MODE_MACHINE_TYPE, "machine type", ModeFlags{}, ModeHandler(MachineTypeTick),
                      [](StopCause cause) {
                          if (cause == StopCause::LinkStop)
                              TheMachineTypeChoice().Stop();
                      });
    RegisterMode(std::move(record));
}
