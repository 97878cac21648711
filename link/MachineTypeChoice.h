// Program mode 17: the one-time choice of language and machine type that a
// supplier's <program>.MAT offers. The operator's choice arrives as plain
// values (the language index and the chosen entry of the list); from there the
// steps send the type's controller preset one line per answer, load its
// parameter file as the machine's values, install the language, save, put the
// type's picture in place and retire <program>.MAT, and the finish asks for a
// fresh start-up check. The window that asks the operator lives in ui/ and
// drives the steps from its own timer while it is modal; without a window the
// mode's ticks drive them.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "MachineTypes.h"

class TFahrMeldung;


class MachineTypeChoice {
public:
    enum StepState : int {
        kWaiting = 0,      // the operator chooses
        kChosen = 2,       // OK: read the type, build the queue
        kSend = 3,         // send the next preset line
        kAwaitAnswer = 4,  // wait for its answer
        kParameters = 5,   // the type's parameter file
        kLanguage = 6,     // language, save, hand-over file
        kPicture = 8,      // the type's picture, hand-over file
        kFinish = 9,
    };

    MachineTypeChoice();
    ~MachineTypeChoice();

    // Reads the list: the entries are "Wählen/Select", "Standard" and the
    // types' names, or only the first when there is no list.
    void Begin();
    const QStringList& Entries() const { return m_Entries; }
    bool HasList() const { return m_HasList; }
    // Whether OK may be pressed with `entry` selected.
    static bool MayConfirm(int entry) { return entry != 0; }

    // OK with language `language` and list entry `entry` (whose text was
    // `entryText`), or Cancel.
    void Choose(int language, int entry, const QString& entryText);
    void Cancel();
    // One step of the current state at `nowMs`, and the finish in state 9.
    void Step(uint32_t nowMs);
    // No further preset line: straight to the finish.
    void Stop();

    int State() const { return m_State; }
    // Between Begin and the end of the finish.
    bool Active() const { return m_Active; }
    // The window is up and drives the steps from its own timer.
    bool WindowUp() const { return m_WindowUp; }
    void SetWindowUp(bool up) { m_WindowUp = up; }
    // The finish has ended: the window may close.
    bool MayClose() const { return m_MayClose; }
    // The wait window with the sending's progress, or null.
    TFahrMeldung* WaitWindow() const { return m_Wait.get(); }
    // The type chosen (empty name for "Standard" or Cancel).
    const MachineType& Chosen() const { return m_Type; }

    // Back to a choice never begun (tests).
    void Reset();

private:
    void ReadChosenType();
    void SendStep(uint32_t nowMs);
    void Finish();
    void CloseWaitWindow();

    QStringList m_Entries;
    bool m_HasList = false;
    bool m_Active = false;
    bool m_WindowUp = false;
    bool m_MayClose = false;
    int m_State = kWaiting;
    int m_Language = 0;
    int m_Entry = 0;
    QString m_EntryText;
    MachineType m_Type;
    bool m_PortKept = false;
    int32_t m_Port = 0;
    std::unique_ptr<TFahrMeldung> m_Wait;
    bool m_WaitToShow = false;
    std::unique_ptr<PresetSender> m_Sender;
};

// The choice of this program.
MachineTypeChoice& TheMachineTypeChoice();

// Registers mode 17's record.
void RegisterMachineTypeMode();
