// Teach-in, program mode 16: the operator jogs the machine to each point
// through manual mode and the program writes one line per point in one of
// three job-file formats. This side holds the sequence and the program; the
// form (ui/) shows the program, and its buttons call the functions below.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// The sequence's states; other values do nothing.
//   CREATE -> SHOW -> LIMIT_CHECK -> IDLE        (SHOW -> IDLE with the link down)
//   IDLE -> ZERO_JOG -> ZERO_DONE -> IDLE        the zero-point jog
//   IDLE -> POINT_JOG -> POINT_DONE -> IDLE      a point, a chain of points or arcs
//   END pops the mode once the form has closed.
enum TeachinState : int32_t {
    TEACHIN_CREATE = 0,
    TEACHIN_SHOW = 1,
    TEACHIN_LIMIT_CHECK = 2,
    TEACHIN_IDLE = 10,
    TEACHIN_END = 20,
    TEACHIN_ZERO_JOG = 30,
    TEACHIN_ZERO_DONE = 31,
    TEACHIN_POINT_JOG = 40,
    TEACHIN_POINT_DONE = 41,
};

// Why manual mode was pushed; manual mode shows it in its panel's caption.
enum TeachinJogPurpose : int32_t {
    TEACHIN_JOG_NONE = 0,
    TEACHIN_JOG_ZERO = 1,
    TEACHIN_JOG_LINE_POINT = 2,
    TEACHIN_JOG_ARC_MIDDLE = 3,
    TEACHIN_JOG_ARC_END = 4,
};

enum class TeachinFormat { Hpgl, Drill, DinIso };

// A machine position in micrometres: X, Y, Z and the fourth axis.
struct TeachinPoint {
    int32_t v[4] = {0, 0, 0, 0};
    int32_t x() const { return v[0]; }
    int32_t y() const { return v[1]; }
    int32_t z() const { return v[2]; }
    bool operator==(const TeachinPoint& o) const
    {
        return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2] && v[3] == o.v[3];
    }
    bool SameXY(const TeachinPoint& o) const { return v[0] == o.v[0] && v[1] == o.v[1]; }
};

// What the line builders need besides the points.
struct TeachinLineContext {
    TeachinFormat format = TeachinFormat::DinIso;
    bool lowered = false;     // "Senken": feed, pen down
    bool firnalo = false;     // parameter FIRNALO: HP-GL points as PA
    bool has4thAxis = false;
    int32_t x4prog = 0;       // parameter X4PROG: the fourth axis's letter
    TeachinPoint origin;      // the program's zero point
};

// One DIN/ISO word for value - origin: letter, sign, millimetres with three
// decimals, a blank ("X10.050 ", "Y-0.002 ").
QString FormatTeachinWord(char letter, int32_t value, int32_t origin);
char TeachinFourthAxisLetter(int32_t x4prog);

QStringList TeachinStartLines(TeachinFormat format);
QStringList TeachinToolLines(TeachinFormat format, int tool);
QStringList TeachinEndLines(TeachinFormat format);
QString TeachinFeedLine(double feed);
QString TeachinFileName(TeachinFormat format);
// A jogged point; `last` is where the jog started.
QString TeachinLinePoint(const TeachinLineContext& c, const TeachinPoint& p, const TeachinPoint& last);
// The present position taken over (all axes).
QString TeachinPresentPosition(const TeachinLineContext& c, const TeachinPoint& p);
// The arc from `start` through `middle` to `end`; `last` is where the end
// point's jog started.
QString TeachinArcLine(const TeachinLineContext& c, const TeachinPoint& start, const TeachinPoint& middle,
                       const TeachinPoint& end, const TeachinPoint& last);

// The program: its lines end with a marker line of three blanks; new lines go
// in before the selected line, and the selection stays on the line it was on.
class TeachinProgram {
public:
    static const QString kMarker;
    void Start();                 // only the marker, selected
    void Clear();
    void Add(const QString& line);
    bool DeleteSelected();        // false for the marker (or nothing selected)
    void Select(int index);
    int Selected() const { return m_selected; }
    const QStringList& Lines() const { return m_lines; }
    // Every line followed by CR LF, the marker included.
    QByteArray FileContent() const;

private:
    QStringList m_lines;
    int m_selected = -1;
};

// The form's choices the sequence reads.
struct TeachinChoices {
    TeachinFormat format = TeachinFormat::DinIso;
    bool lowered = false;
    bool recording = false;  // "Teachin starten" was clicked
};

// Program mode 16's state; a fresh object is the mode as a fresh program has it.
struct TeachinMode {
    int32_t state = TEACHIN_CREATE;
    bool showPending = false;
    int32_t arcPhase = 0;
    bool saved = true;
    TeachinPoint origin;
    TeachinPoint last;
    TeachinPoint arcStart, arcMiddle, arcEnd;
    // Read by manual mode for its panel's caption (TeachinJogPurpose).
    int32_t jogPurpose = TEACHIN_JOG_NONE;
    // The form's measuring device is on: the manual panel opened for a jog
    // shows it and stores zero points by its offset.
    bool measuringDevice = false;
    TeachinProgram program;
    TeachinChoices choices;
};

// The program's teach-in.
TeachinMode& TheTeachin();


// The mode-16 handler, one state step per call.
void TeachinZustand();
void InstallTeachin();

// The form's timer: true (once) when the form is to be shown now.
bool TeachinTakeShowRequest();
// The form was closed: the next step pops the mode.
void TeachinFormClosed();

// The form's buttons.
void TeachinStartRecording(TeachinFormat format);  // "Teachin starten"
void TeachinJogToZero();                           // "Nullpunkt anfahren"
void TeachinJogLine();                             // "Linie fahren"
void TeachinJogArc();                              // "Kreisbogen"
void TeachinTakePosition();                        // "übernehmen"
void TeachinDeleteSelected();                      // "löschen"
void TeachinProgramEnd();                          // "Programmende"
void TeachinChooseTool(int tool);
void TeachinChooseLowered(bool lowered);           // "Senken" / "Heben"
void TeachinSpindle(bool on);
void TeachinCoolant(bool on);
void TeachinFeed(double feed);
void TeachinSelectLine(int index);                 // the list's selection
// The form's measuring-device box (off while the form is made).
void TeachinUseMeasuringDevice(bool on);
// "Speichern": the save dialog even when the program is saved.
void TeachinSave();
void AddTeachinLine(const QString& text);
// Saves the program through the save dialog until it is saved or the
// operator gave up (question 4 before overwriting, error 41 when the file
// cannot be written).
void SaveTeachinProgram();
// The idle state's controller keys.
void PollTeachinKeys();
