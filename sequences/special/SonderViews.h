// What the special functions' windows show and what their buttons call. The
// sequencer fills a plain model per window; a view (ui/tests) draws the model,
// is told when it changed, and passes the operator's actions to the setters
// below. Without views installed the sequencer runs the same with models only.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "sequences/special/Sonder.h"

// One window as the sequencer drives it.
class SonderWindow {
public:
    virtual ~SonderWindow() = default;
    // Shows the window modally; returns once it has closed.
    virtual void ShowModal() = 0;
    // Ends the modal loop with result 1 (nothing when it is not running).
    virtual void EndModal() = 0;
    // The model changed.
    virtual void Refresh() = 0;
};

// --- controller status window --------------------------------------------------

constexpr int kOperatingCounters = 8;  // 900..907

struct StatusWindowModel {
    QString Label6;   // firmware version
    QString Label7;   // firmware date
    QString Label8;   // controller number
    QString Label17;  // program version
    QString Label18;  // program date
    QString Label22;  // size of the operating log
    QString Label1;   // machine run time (hidden row)
    QString Label12;  // spindle run time (hidden row)
    QString Label13;  // buffer under-runs (hidden row)
    QString Label20;  // soft-PLC state (hidden row)
    // By counter: index n is total 900 + n and session 1900 + n.
    QString total[kOperatingCounters];
    QString session[kOperatingCounters];
    // The counter editors: shown while `editing`, for total 900 + editCounter.
    bool editing = false;
    int editCounter = 0;
    QString editHour, editMin, editSec;
};

// A duration in seconds as hours:minutes:seconds, each at least two digits.
QString FormatCounterDuration(uint32_t seconds);
// Opens the editors on total 900 + n (n 0..7).
void StatusBeginCounterEdit(int n);
// Stores the edited total: durations from all three numbers, counts from
// `seconds` alone; refills the counters and closes the editors.
void StatusCounterEditYes(int64_t hours, int64_t minutes, int64_t seconds);
void StatusCounterEditNo();
// The controller number was double-clicked: the controller is restarted
// through the command queue and the window closes.
void StatusRestartController();

// --- signal test ------------------------------------------------------------------

constexpr int kSignalRows = 30;

// One row of the signal-test window by its place in the layout (row 1 to 30:
// left column top to bottom 1 to 11, middle 12 to 22, right 23 to 30), which
// is also the row number of the file-driven test.
struct SignalRowDef {
    const char* led;    // the LED's control name
    const char* label;  // its caption's control name
    int tag;            // the caption's text (section * 10000 + id)
    bool output;        // blue/lime output LED, else black/red input LED
    int clickCode;      // what a click on it switches in the fixed test (0: nothing)
};
extern const SignalRowDef kSignalRowDefs[kSignalRows];

struct SignalRowState {
    bool on = false;
    bool output = false;        // its colours: output blue/lime, input black/red
    bool silver = false;        // unassigned: the off colour is silver
    bool visible = true;
    bool ownCaption = false;    // the file-driven test's row: `caption` replaces the tag's text
    QString caption;
};

struct SignalTestModel {
    SignalRowState rows[kSignalRows];  // index = row - 1
    bool analogVisible = true;   // ScrollBar1, Label28, Label29
    bool analogEnabled = true;
    int position = 0;            // ScrollBar1, tenths of a volt
    QString Label29 = QStringLiteral("0.0V");
};

// The window's handlers: a click on the LED of row 1..30, a move of the
// analog bar, the Ende button.
void SignalTestLedClick(int row);
void SignalTestScroll(int position);
void SignalTestFinish();
// What a click switches: 0 all off (the end), 1 spindle, 2 coolant, 10..12
// outputs 244..246, 13 collet, 30..37 outputs 100..107; in the file-driven
// test the row number, which it only records.
void SignalTestToggleOutput(int code);
void ShowAnalogOutput(int position);

// --- motor test --------------------------------------------------------------------

// The motor test's controls as the window shows and edits them; the
// sequencer reads them when a run starts.
struct MotorTestModel {
    int achse = 0;            // 0 X, 1 Y, 2 Z, 3 XY, 4 the fourth axis; -1 none chosen
    bool fourthAxis = false;  // the item "4" is offered
    double ges = 0;           // speed, mm/s
    int rampe = 0;            // ms
    double weg = 0;           // travel, mm
    int pause = 0;            // ms between moves
    bool rbneg = false;       // the next move runs negative
    bool fahrEnabled = true, endeEnabled = true, stopEnabled = false, haltEnabled = false;
    bool axisEnabled = true;  // the axis cannot change while a run is active
    bool busy = false;        // hourglass cursor
};

// The window's buttons: Fahren starts a run, Pause finishes it after the
// current move, Stop breaks the move, Ende closes the test.
void MotorTestStart();
void MotorTestHalt();
void MotorTestBreak();
void MotorTestStop();

// --- I/O board test ---------------------------------------------------------------

// The LED tables are the mode's (IoTestTables, Sonder.h).

// Fresh tables: inputs off, outputs unknown, nothing painted, no click
// pending. The signal page's show handler gives the same start.
void IoTestResetTables();
// The window painted entry n of the outputs or of the inputs as the tables
// hold it now.
void NoteIoTestOutputShown(int n);
void NoteIoTestInputShown(int n);

// The I/O configuration as the parameter dialog holds it (working copy of
// EAKARTE): the CPU alone, with the extension board, with a second parallel
// port, or with a bidirectional second port.
enum class IoConfig { Cpu, ExtensionBoard, Lpt2, Lpt2Bidi };
IoConfig IoTestConfiguration();
// The port addresses the test assigns (working copies; 1 and 2 on USB).
uint32_t IoTestLpt1Address();
uint32_t IoTestLpt2Address();

// The three test windows: families 1..4, family 0 with the CPU or the
// extension board, family 0 with a second parallel port.
enum class IoTestWindowKind { ZT, QN, QN2 };
IoTestWindowKind IoTestWindowFor(int32_t family, int32_t eaKarte);

// What the I/O test button calls: nothing while the link is offline; else
// starts the test and shows its window modally (returns once it closed).
void IoTestStart();
// The window's Fertig: the LEDs go dark and the end list goes out. Ignored
// while the sequencer ends; closes the window when the test no longer runs.
void IoTestFinish();
// A click on the LED of `output`; `allowed` is the condition of its row.
// With the drives not ready the click stops the test instead.
void IoTestOutputClick(int output, bool allowed);
// Sends the pending click of output n: 1 when none was pending, 0 when a
// line went out.
int ToggleTestOutput(int n);

// --- laser tests -------------------------------------------------------------------

// The laser test windows' edits as shown (speeds and lengths in the display
// unit) and the enables the sequence gives their buttons. The window writes
// the edits as the operator changes them; the sequence reads them when a
// test is set up or a run starts.
struct LaserTestModel {
    double vTestGMin = 0, vTestGMax = 0;                  // speeds
    double vWeg = 0, vFokusDurchmesser = 0;               // lengths
    double vFreiFahrWegX = 0, vFreiFahrWegY = 0;          // lengths, signed
    int vGeschwindigkeitTest2 = 0;                        // line number / best cut
    double vGeschwindigkeitTest2a = 0;                    // speed
    int vWeiss = 0, vGrau = 0, vSchwarz = 0;              // percent
    double vAbstandschnitte = 0;                          // length
    int vAnzahlFahrtProSchnitt = 1;
    bool SpeedTestPrepared = false;
    bool GreyTestPrepared = false;
    bool ManuellBtn = true, FahrBtn = true, HaltBtn = false, StopBtn = false, EndeBtn = true;
    bool bbUebernehmen = true, bZNull = true, gbGraustufen = true, PanelTest1 = true, PanelTest2 = true;
};
LaserTestModel& LaserModel();
// The window that shows LaserModel() registers itself while it exists; the
// sequence touches the buttons only then and tells it when they changed.
void SetLaserTestView(SonderWindow* view);

// The output value 0..255 of grey level `level` (percent) between the white,
// grey and black percentages.
int GreyTestValue(int level, int white, int grey, int black);
// The same from the window's three edits, with its protocol line.
int ComputeGreyTestValues(int level);

// The windows' buttons. Halt codes: 1 stop (breaks the move), 2 pause.
void LaserSpeedTestStart();
void LaserSpeedTestContinue();
void LaserSpeedTestHalt(int32_t code);
void LaserGreyTestPrepare();
void LaserGreyTestStart();
void LaserGreyTestHalt(int32_t code);
void LaserTestEnd();
void LaserMeasureZ();
void LaserCutTestPrepare();
void LaserCutTestStart();
void LaserCutTestEnd();
void LaserCutTestHalt(int32_t code);

// --- installing the views --------------------------------------------------------

struct SonderViews {
    std::function<std::unique_ptr<SonderWindow>(StatusWindowModel&)> status;
    std::function<std::unique_ptr<SonderWindow>(SignalTestModel&)> signalTest;
    std::function<std::unique_ptr<SonderWindow>(MotorTestModel&)> motorTest;
    std::function<std::unique_ptr<SonderWindow>(IoTestWindowKind)> ioTest;
};
void SetSonderViews(SonderViews views);
