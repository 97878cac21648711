// What the machine is and offers beyond its numbered parameters: the machine
// type and accessory choices, the technology switches, and which choices and
// commands the controller's configuration offers the operator. The link, the
// sequences and the start-up set these; the parameter dialog and the main
// window show them and write the operator's changes back. The model holds each
// value whether or not a window shows it, so reading one never depends on a
// window having been built.
//
// Numbered machine parameters stay in ParamTable; this model holds only what
// has no parameter of its own.
#pragma once

#include <functional>
#include <map>

enum class Setting : int {
    // Machine page of the parameter dialog: choices with an on state.
    WaitForStart,             // wait for the start input before a job
    Repeat,                   // run the job again after the start input
    WaitForZ,                 // wait for the Z-ready input
    WaitForSpindle,           // wait for the spindle-ready input
    WaitForClamping,          // wait for the clamping input
    WaitForZUp,               // wait for the Z-up input
    Probe,                    // a probe is fitted
    ProbePlate,               // a probing plate is fitted
    ToolChanger,              // an automatic tool changer is fitted
    ToolChangerOnFourthAxis,  // the changer's magazine moves on the fourth axis
    Macros,                   // the controller takes macros
    ColletClosedByDefault,    // the collet counts as closed when its output is off
    LengthSensor,             // a tool-length sensor is fitted
    FourthAxis,               // a fourth axis is fitted
    RotaryEngraving,          // rotary engraving on the fourth axis
    Tangential,               // tangential knife on the fourth axis
    SensorAutomatic,          // the sensor input of the automatic mode
    SensorHoming,             // the sensor input used while homing
    DoubleHead,               // a second head is fitted
    Digitizing,               // surface digitizing is offered
    InputMessages,            // machine messages raised by inputs
    Plasma,                   // plasma technology
    TorchHeightOffset,        // offset of the torch-height control
    TwoRamps,                 // two acceleration ramps
    IoCard,                   // the I/O card on ports 300h/301h/305h
    // The torch-height control, one of four (setting one on clears the others).
    TorchHeightNone,
    TorchHeightAnalog,
    TorchHeightBrannow,
    TorchHeightBrannowPro,
    // Groups of dialog controls that are enabled or shown together.
    ParallelPort,               // address and step port of the parallel interface
    ParallelPortNote,           // the note beside them
    OwnInterfacePorts,          // serial and keypad interface of the older families
    FourthAxisReference,        // homing settings of the fourth axis
    SurfaceProbe,               // surface probe block and its measure
    Dosing,                     // the dosing group
    TangentialSettings,         // the two tangential-knife groups
    ChangerFourthAxisPosition,  // magazine position on the fourth axis
    PathFactor,                 // the path factor and its label
    HeightCorrection,           // the height correction and its label
    DialogSave,                 // the dialog's button that takes the parameters
    MacroPage,                  // the macro page of the dialog
    MessagePage,                // the machine-messages page of the dialog
    ChangerToolChoice,          // the automatic changer among the tool-change choices
    MessageRow1,                // rows of the machine-messages page, 1 to 10
    MessageRow10 = MessageRow1 + 9,
    // Commands of the main window.
    HomingCommand,
    RehomingCommand,
    DigitizingCommand,
    FactoryResetCommand,
    ColletCommand,
    LogoPanel,
    MacroCommand,
    ParameterFileCommands,  // load, save, save as
    ControllerCommands,     // the commands that only work with the controller
    PositionPickCommands,   // pick a position in the view, move there
    WorkOffsetCommand,      // next work offset
    // What the OEM modes take away and the service access gives back.
    ParameterMenu,          // the main window's parameter menu
    ParameterButton,        // its tool-bar button
    MachineMenu,            // the machine item of the parameter menu
    SystemPage,             // the dialog's service page; hidden until service access
    MachinePage,            // the dialog's machine page
    MachineMonitoringPage,  // the dialog's machine-monitoring page
    // Dialog settings that other windows act on.
    DefineLimits,            // the view shows and checks the work-area limits
    NoGraphicsAcceleration,  // the 3D view is made without graphics acceleration
    CloseConfirm,            // closing the program asks first
    CloseAndSave,            // closing the program saves the parameters
    MultipleZeroPoints,      // several work zero points (G54 to G59) are in use
    Camera,                  // a camera is fitted
    MeasuringLaser,          // a measuring laser is fitted
    Count
};

// Row k (0..9) of the machine-messages page.
inline Setting MessageRowSetting(int k) { return static_cast<Setting>(static_cast<int>(Setting::MessageRow1) + k); }

enum class SettingAspect { On, Enabled, Shown };

class MachineSettings {
public:
    MachineSettings() { Reset(); }

    // Before anything sets them: off, enabled, shown (as a window's controls
    // start), but for the service page, which is hidden.
    bool On(Setting s) const { return Get(s, SettingAspect::On); }
    bool Enabled(Setting s) const { return Get(s, SettingAspect::Enabled); }
    bool Shown(Setting s) const { return Get(s, SettingAspect::Shown); }

    // Every call is announced, also one that repeats the value: a window may
    // have changed its control on its own meanwhile, and the last word counts.
    void Set(Setting s, SettingAspect aspect, bool value);
    void SetOn(Setting s, bool on) { Set(s, SettingAspect::On, on); }
    void SetEnabled(Setting s, bool enabled) { Set(s, SettingAspect::Enabled, enabled); }
    void SetShown(Setting s, bool shown) { Set(s, SettingAspect::Shown, shown); }

    // Whether the aspect was set since the last reset. A window built later
    // takes over only these and keeps its own start state for the rest.
    bool Assigned(Setting s, SettingAspect aspect) const;

    using Listener = std::function<void(Setting, SettingAspect)>;
    int Subscribe(Listener listener);
    void Unsubscribe(int id);

    // Everything back to unset; subscribers stay.
    void Reset();

private:
    struct State {
        bool value[3] = {false, true, true};
        bool assigned[3] = {false, false, false};
    };
    bool Get(Setting s, SettingAspect aspect) const;
    void Store(Setting s, SettingAspect aspect, bool value);

    State m_states[static_cast<int>(Setting::Count)];
    std::map<int, Listener> m_listeners;
    int m_nextId = 1;
};

// The one model of the running program.
MachineSettings& TheMachineSettings();
