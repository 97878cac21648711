// Manual mode's keyboard: which key does what, by keypad type (USBKEYPAD),
// screen orientation (TO) and the keypad's shift latch. A key-down passes the
// layout stage (before the focused control sees it), then the key-down stage;
// a release passes the release stage. The layouts are data; the stages only
// walk them. What the actions do is left to a ManualKeyActions, so that the
// panel can run them and tests can record them.
#pragma once

#include <QString>
#include <cstdint>

// What one row of a layout does.
enum class KeyOp : uint8_t {
    None,              // handled, nothing happens
    Latch,             // sets the shift latch
    Jog,               // screen direction arg: 0 right, 1 up, 2 left, 3 down
    JogDiagonal,       // screen diagonal arg: 0 up-right, 1 up-left, 2 down-left, 3 down-right
    Jog4,              // fourth axis, arg 1 positive, 0 negative
    JogZ,              // Z, arg 1 positive, 0 negative (ZAXDIS swaps)
    MoveTo,            // MoveTo(arg)
    SetZero,           // SetZeropoint(arg)
    SetZeroZ,          // SetZeropoint(4) with HRTOOLLIFT, else 24 (without the tool lift)
    Spindle,           // spindle toggle
    Coolant,           // coolant toggle
    StopIfManualBusy,  // StopManKey while the machine moves in manual mode
    StopOrExit,        // StopManKey while the machine moves, else leave the panel
    ExitIfIdle,        // leave the panel while the machine is idle
    JobStart,          // hand a job start to the main window
    Homing,            // hand a homing run to the main window
    MoveToZOrXy,       // MoveTo(4) at work X = Y = 0, else MoveTo(1)
    ParkAndUnlatch,    // SetZeropoint(5), then the latch is cleared
    Same,              // with the latch: as without it
};

// What the row leaves behind for the key's release.
enum class KeyRelease : uint8_t {
    Neither,          // no key action
    Stop,             // the release calls StopMan
    NoStop,           // the action runs to its end
    StopUnlessTlift,  // NoStop when the zero setting lifts the tool (TLIFT not 0)
};

struct KeyStep {
    KeyOp op = KeyOp::None;
    int8_t arg = 0;
    const char* text = nullptr;  // log text; null: the jog's own text, or none
    KeyRelease release = KeyRelease::Neither;
    bool followUp = false;       // a zero setting that the selected work offset follows
    bool loggedAtOnce = false;   // the log line is also written before the action
};

struct KeyRow {
    uint16_t keys[5];  // 0-terminated
    KeyStep plain;
    KeyStep latched;
};

enum class KeyLayout { Fallback, Brannow, Numeric, Taldex };
// The layout of keypad type `keypad`: 1, 3 and 4 have one, other types only
// the fallback.
KeyLayout LayoutOfKeypad(int keypad);
// Name that starts a layout's log line ("Taldex Keypad " …), empty for the fallback.
const char* LayoutName(KeyLayout layout);
// The row of `key` in `layout`, or null.
const KeyRow* FindKeyRow(KeyLayout layout, uint16_t key);

// The machine direction of a screen direction (straight 0..3 or diagonal
// 0..3) under orientation `to`: (s - to) mod 4.
int RotateByOrientation(int screen, int to);
// Straight machine direction 0..3 as axis (0 X, 1 Y) and sign.
void StraightAxis(int machine, int& axis, int& positive);

// Keys that write a step width into its box ("1 mm", "0,5 inch"): letters,
// digits, the blank, the separators and the correcting keys.
bool TypedIntoStepBox(uint16_t key);

// The step-width box's entry after Space: `entry` is the selected entry 0..9,
// or -1 for a typed width; `rastEdit` is RASTEDIT.
int NextStepEntry(int entry, int rastEdit);

// What the stages read besides the key: parameters and machine state
// (Read fills these) and the panel's state (the panel fills the rest).
struct ManualKeyContext {
    int keypad = 0;           // USBKEYPAD
    int to = 0;               // TO
    bool zaxdis = false;      // ZAXDIS
    int32_t tlift = 0;        // TLIFT
    bool hrToolLift = false;  // HRTOOLLIFT
    int rastEdit = 0;         // RASTEDIT
    bool gallHood = false;    // GALL set and the guard hood open
    bool machineBusy = false, manualMode = false, has4th = false;
    bool workXyAtZero = false;  // work X and Y both exactly 0 (USEMULTIPLE0 picks the zero)

    bool stepBoxFocused = false;     // the step-width box has the focus
    bool approachEnabled = true;     // AnfahrenButton
    bool handwheelPageVisible = false;
    bool softstickPage = false, targetedMovePage = false, edgeFinderPage = false, touchPlatePage = false;
    int stepEntry = 0;               // -1 for a typed width
    bool ctrl = false, shift = false, alt = false;  // real modifier keys held

    static ManualKeyContext Read();
};

class ManualKeyActions {
public:
    virtual ~ManualKeyActions() = default;
    virtual void Jog(int axis, int positive, bool fast) = 0;
    virtual void JogDiagonal(int quadrant, bool fast) = 0;
    virtual void MoveTo(int code) = 0;
    virtual void SetZeropoint(int code) = 0;
    // The zero-setting follow-up: the selected work offset takes the new zero.
    virtual void ZeroFollowUp() = 0;
    virtual void StopMan() = 0;
    virtual void StopManKey() = 0;
    virtual void ToggleSpindle() = 0;
    virtual void ToggleCoolant() = 0;
    virtual void ExitPanel() = 0;
    // Whether the main window would start a job now (its start button).
    virtual bool JobStartPossible() = 0;
    virtual void HandOverJobStart() = 0;
    virtual void HandOverHoming() = 0;
    virtual void SetStepEntry(int entry) = 0;
    // Opens the panel's help page with `letter` (empty for the panel's own page).
    virtual void OpenHelp(const QString& letter) = 0;
    virtual void Log(const QString& line) = 0;
};

// The stages and their memories. The latch and the no-stop flag belong to
// the panel (its buttons set the no-stop flag too) and are held by reference.
class ManualKeyStages {
public:
    ManualKeyStages(ManualKeyActions& actions, bool& latch, bool& noStopOnRelease)
        : m_act(actions), m_latch(latch), m_noStop(noStopOnRelease)
    {
    }

    // The layout stage: true when the key was handled (it goes no further).
    bool LayoutStage(uint16_t key, const ManualKeyContext& c);
    // The key-down stage for a key the layout stage left; sets `key` to 0 to
    // keep it from the focused control.
    void KeyDownStage(uint16_t& key, const ManualKeyContext& c);
    // A jog button's own key-down for Space: a jog in the button's screen
    // direction (straight 0..3, rotated by TO) or of Z.
    void JogButtonSpace(int screenDirection, bool fast, const ManualKeyContext& c);
    void JogButtonSpaceZ(bool plus, bool fast, const ManualKeyContext& c);
    // The release stage (the panel's), then a jog button's own release.
    void KeyUpStage(uint16_t key, const ManualKeyContext& c);
    void JogButtonKeyUp();

    bool KeyActionActive() const { return m_keyAction; }
    uint16_t LastChildKey() const { return m_lastChildKey; }
    uint16_t LastKeyDown() const { return m_lastKeyDown; }

private:
    QString Run(KeyLayout layout, uint16_t key, const KeyStep& step, const ManualKeyContext& c, bool& atOnce);
    QString JogText(KeyLayout layout, uint16_t key, const KeyStep& step, const ManualKeyContext& c) const;
    void JogStraight(int screen, bool fast, const ManualKeyContext& c);
    void ApplyRelease(KeyRelease release, const ManualKeyContext& c);
    void KeypadJogGroup(uint16_t key, const ManualKeyContext& c);

    ManualKeyActions& m_act;
    bool& m_latch;
    bool& m_noStop;
    bool m_keyAction = false;
    uint16_t m_lastChildKey = 0;
    uint16_t m_lastKeyDown = 0;
    // A key the layout stage handled: its repeats go nowhere until released.
    uint16_t m_layoutHandled = 0;
};

// Runs the actions on manual mode's engine; what belongs to the panel is
// left to a subclass.
class EngineKeyActions : public ManualKeyActions {
public:
    void Jog(int axis, int positive, bool fast) override;
    void JogDiagonal(int quadrant, bool fast) override;
    void MoveTo(int code) override;
    void SetZeropoint(int code) override;
    void StopMan() override;
    void StopManKey() override;
    void Log(const QString& line) override;
};
