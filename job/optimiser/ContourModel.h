// The contour optimiser's model: straight segments with integer and double
// end points, chained into closed contours and open paths per tool slot, the
// optimiser tool table, the geometry every stage shares and the run services
// (cancel, yielding to the message loop, the result lines). The model is
// headless; a window shows the result lines through OptimiserProgressSink.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

struct JobElement;

constexpr int OPT_SLOTS = 10;                        // tool slots 1..10
constexpr double OPT_VERTICAL_SLOPE = 99999999999.999;  // slope of a vertical segment
constexpr int32_t OPT_SENTINEL_COORD = 999999999;

struct ContourSegment {
    int32_t x1, y1, x2, y2;  // integer end points, data units
    double slope, intercept, length;
    double x1d, y1d, x2d, y2d;  // working doubles
    double slopeD, interceptD, lengthD;
    int32_t tool;
    int32_t seqNo;
    int32_t chainSeqNo;
    double angle;  // atan2 of the direction, (-pi, pi], 0 for a point
    int32_t state;
    int32_t level;
    int32_t parentId;
    int32_t parentSize;
    int32_t scratch;  // a stage's own index of the segment while it runs
    ContourSegment *next, *prev;            // the list the segment belongs to
    ContourSegment *chainNext, *chainPrev;  // the chain being built, or the offset path
};

struct ClosedContour {
    int32_t id, level, parentId;
    int32_t state;       // 0 not placed, 1 placed, 2 nested, -1 offset failed
    int32_t offsetSide;  // 1 outside, -1 inside, 0 none
    int32_t maxX, maxY, minX, minY;
    int32_t parentSize;
    ContourSegment* first;
    ClosedContour *next, *prev;
};

struct OpenPath {
    int32_t id, state, level, parentId, parentSize;
    int32_t maxX, maxY, minX, minY;
    ContourSegment* first;
    OpenPath *next, *prev;
};

struct WorkItem {
    ContourSegment* segment;
    ClosedContour* contour;
    OpenPath* path;
    WorkItem *next, *prev;
};

struct OptimiserTool {
    int32_t targetSlot;
    int32_t order;
    int32_t climb;
    double radius;  // micrometres, negative inside
    int32_t offset;  // signed radius in data units
    int32_t snapTolerance;
    double knifeAngle;
};

// The category-4 options one run works with, taken when the run starts.
struct OptimiserOptions {
    int32_t clean = 0;
    int32_t scale = 0, scaleX = 1000, scaleY = 1000;
    int32_t search = 0;
    int32_t snap = 0;  // KMFANG, micrometres
    int32_t nesting = 0;
    int32_t radii = 0;
    int32_t werk[OPT_SLOTS + 1] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    int32_t radius[OPT_SLOTS + 1] = {};  // micrometres
    int32_t inside[OPT_SLOTS + 1] = {};
    int32_t climb[OPT_SLOTS + 1] = {};
    int32_t approach = 0;     // KMANFAHR, micrometres; 0 no lead moves
    int32_t knife = 0;        // KMSCHLEPP
    int32_t knifeOffset = 0;  // KMSCHLEPPWEG, micrometres
    int32_t knifeAngle[OPT_SLOTS + 1] = {0, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30};  // WBDn, degrees
    int32_t idlePaths = 0;    // KMLEERWEGE
    int32_t partsOneByOne = 0;  // KMEFERTIG
    int32_t rank[OPT_SLOTS + 1] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // KMREIHEn, 0 not written
    int32_t drawnOutlines = 0;  // KMALTKONTUR
    double unitsPerMm = 1000.0;  // data units per millimetre (MA)
    int32_t oem = 0;
    int32_t stageLimit = 0;  // the dialog's stage limit at the start
    bool dump = false;       // stage dumps into the dump file (ContourDumpWanted)
    // From this many items a slot's cutting order looks its candidates up in
    // a grid instead of walking every one; the order is the same either way.
    int32_t indexFrom = 64;
};
OptimiserOptions OptimiserOptionsFromParams();

// What the optimiser keeps from one run to the next.
struct ContourOptimiserState {
    // The debug limit of the dialog's steps field: a value n skips every
    // offset sub-stage whose threshold is n or lower.
    int32_t stageLimit = 0;
    // The job of the last completed run (the job before its optimised result).
    QString preOptimiserJobFile;
    // A run is reading the loaded job. Its stages let the event loop in, and
    // the job it reads must not be replaced under it meanwhile.
    bool running = false;
};
ContourOptimiserState& TheContourOptimiser();
// The dialog's steps field as a run starts (see `stageLimit`).
void SetOptimiserStageLimit(int32_t limit);

// Where the nine result lines go (the optimiser dialog's results page).
class OptimiserProgressSink {
public:
    virtual ~OptimiserProgressSink() = default;
    // Shows `title` in the first text label and hides every other label.
    virtual void ResetLines(const QString& title) = 0;
    // Line 1..9: shows its text label with `text` and its value label.
    virtual void ShowLine(int line, const QString& text) = 0;
    virtual void ShowValue(int line, const QString& value) = 0;
};

// The result lines of one run.
class OptimiserProgress {
public:
    void SetSink(OptimiserProgressSink* sink) { m_sink = sink; }
    // (0, 0) starts over; a phase above 0 starts the next line; every call but
    // (0, 0) then shows `value` (-1: the "done" text) on the current line.
    void Show(int phase, int value);
    // The current line's count (-1: the "done" text). A count of 0 is a
    // count like any other, never the start-over of Show(0, 0).
    void ShowCount(int value) { ShowValueText(value == -1 ? DoneText() : QString::number(value)); }
    // The current line's value as a text of its own ("57 (2 failed)").
    void ShowValueText(const QString& text);
    int CurrentLine() const { return m_line; }

private:
    static QString DoneText();
    OptimiserProgressSink* m_sink = nullptr;
    int m_line = 0;
};

class ContourModel {
public:
    ContourModel();
    ~ContourModel();
    ContourModel(const ContourModel&) = delete;
    ContourModel& operator=(const ContourModel&) = delete;

    OptimiserOptions options;
    OptimiserProgress progress;
    OptimiserTool tools[OPT_SLOTS + 1];

    ContourSegment* allSegments = nullptr;  // circular, no sentinel, before distribution
    ContourSegment* segments[OPT_SLOTS + 1] = {};  // sentinel heads, slots 1..10
    ClosedContour* contours[OPT_SLOTS + 1] = {};
    OpenPath* paths[OPT_SLOTS + 1] = {};
    WorkItem* workOrder[OPT_SLOTS + 1] = {};

    int32_t currentX = 0, currentY = 0;
    double currentXd = 0, currentYd = 0;
    int32_t segmentsRead = 0;
    int32_t deletions = 0;
    int32_t contourCounter = 0;
    int32_t failedOffsets = 0;  // contours left without an offset path
    int64_t steps = 0;

    // One element visited: every 500th yields to the message loop. False once
    // the run has been cancelled.
    bool Step();
    static bool Aborted();

    // Records come zeroed, unlinked. Null (error 14 shown, the run cancelled)
    // when memory is exhausted.
    ContourSegment* NewSegment();
    ClosedContour* NewContour();
    OpenPath* NewPath();
    WorkItem* NewWorkItem();
    // Gives back an unlinked segment.
    void FreeSegment(ContourSegment* s);

    // Resets counters, current point and lists and allocates fresh heads.
    void Init();
    // Releases every record of every list.
    void Free();

    bool SlotEmpty(int t) const { return segments[t] == nullptr || segments[t]->next == segments[t]; }

private:
    template <typename T> struct Pool {
        std::vector<std::unique_ptr<T[]>> chunks;
        size_t used = 0;  // in the last chunk
        size_t chunkSize = 0;
        std::vector<T*> freeList;
        T* Take();
        void Clear();
    };
    Pool<ContourSegment> m_segmentPool;
    Pool<ClosedContour> m_contourPool;
    Pool<OpenPath> m_pathPool;
    Pool<WorkItem> m_itemPool;
    std::chrono::steady_clock::time_point m_lastYield = std::chrono::steady_clock::now();
    bool AllocationFailed();
};

// Geometry.
int32_t RoundToInt(double x);
double PointDistance(double xa, double xb, double ya, double yb);
double AngleDifference(double a, double b);
void UpdateSegmentGeometryInt(ContourSegment* s);
void UpdateSegmentGeometryDouble(ContourSegment* s);
// mode 0 integer, 1 double; every segment along next.
void UpdateChainGeometry(int mode, ContourSegment* first);
int TurnDirection(double p0x, double p0y, double p1x, double p1y, double p2x, double p2y);
// Proper crossing of the double segments; touching and overlap do not count.
int SegmentsCross(const ContourSegment* a, const ContourSegment* b);
// The same on the integer points.
int SegmentsCrossInt(const ContourSegment* a, const ContourSegment* b);
double Max4(double a, double b, double c, double d);
double Min4(double a, double b, double c, double d);
bool SegmentsMayMeet(const ContourSegment* a, const ContourSegment* b);
bool IsBetween(double v, double a, double b);
// 0 no common point, 1 outside a segment, 2 inside both (inclusive).
int LineIntersection(const ContourSegment* a, const ContourSegment* b, double& x, double& y);
void ExtendEnd(ContourSegment* s, double l);
void ExtendStart(ContourSegment* s, double l);
void ShortenEnd(ContourSegment* s, double l);
void ShortenStart(ContourSegment* s, double l);
ContourSegment* InsertSegmentAfter(ContourModel& m, ContourSegment* s);

// Segments (building, distribution, cleaning, scaling).
void BuildSegmentsFromJob(ContourModel& m, const JobElement* head);
void NumberSegments(ContourModel& m);
void AssignSegmentsToTools(ContourModel& m);
void DeleteZeroLengthSegments(ContourModel& m);
void DeleteDuplicateSegments(ContourModel& m);
void ScaleContourModel(ContourModel& m, int32_t sx, int32_t sy);

// Contour search and start points.
void SearchContours(ContourModel& m);
ContourSegment* StartAtLongestSegment(ContourModel& m, ContourSegment* first);
void StartContoursAtLongest(ContourModel& m);
void MergeNearCollinearAll(ContourModel& m);
void StartContoursAtCrossings(ContourModel& m);
void RemoveBowTiesAll(ContourModel& m);
void NumberContoursAndPaths(ContourModel& m);

// Orientation and nesting.
void DetectNesting(ContourModel& m);
bool IsClockwise(ContourSegment* first, int mode);
void SetContourDirection(bool wantClockwise, ContourSegment* first, int mode);
void ReverseContour(ContourSegment* first);
void ReverseOpenPath(OpenPath* path);
void ReverseSegment(ContourSegment* s);
void OrientContours(ContourModel& m, bool allClockwise, int mode);

// Tool-radius offsets.
void ComputeOffsetPaths(ContourModel& m);
void SimplifyContour(ContourModel& m, ContourSegment* first);
void ResetChainDoubles(ContourSegment* first);
void OffsetChain(ContourSegment* first, int32_t d);
void OffsetSegment(ContourSegment* s, double d);
ContourSegment* JoinOffsetCorners(ContourModel& m, ContourSegment* first);
ContourSegment* RemoveOffsetLoops(ContourModel& m, ContourSegment* first);
int RemoveOffsetSpikes(ContourModel& m, ContourSegment* first);
void NumberContourSegments(ContourSegment* first);
bool CheckOffsetResult(ContourSegment* first, int32_t d);
ContourSegment* RestoreContourFromInts(ContourModel& m, ContourSegment* first);
ContourSegment* ShiftContourStart(ContourModel& m, ContourSegment* first, int attempt);

// Lead moves and the drag knife, on the doubles along chainNext.
void AddApproachMoves(ContourModel& m);
ContourSegment* AddLeadInOut(ContourModel& m, ContourSegment* first, double l);
ContourSegment* ApproachAtCorner(ContourModel& m, ContourSegment* first, int direction, double l);
void ApplyDragKnife(ContourModel& m);
// `knifeAngle` in radians, `o` the knife offset in data units.
ContourSegment* DragKnifeContour(ContourModel& m, ContourSegment* first, double o, double knifeAngle);

// The cutting order of every slot into its work order, from (0, 0).
void OptimiseIdlePaths(ContourModel& m);
// Moves the placed items of `level` under `parentId` to the front of the
// slot's work order, each contour after what is nested in it; true when any
// item moved.
bool ReorderByNesting(ContourModel& m, int slot, int32_t level, int32_t parentId);

// The model as a job file of the program's own data format, lines ending in
// CR LF, coordinates in micrometres; `now` is the time in its header.
// `drillFormat`: holes only, one "D" line per segment.
QByteArray FormatOptimisedData(ContourModel& m, bool drillFormat, const QDateTime& now);
// Writes it to `path` through a temporary file. A cancelled run leaves no file
// there; a file that cannot be written shows error 41. False unless written.
bool WriteOptimisedDataFile(ContourModel& m, const QString& path, bool drillFormat);

// The debug dump: the dump file is named (protocol switch) and the service
// field is shown, which the parameter dialog's service page decides.
bool ContourDumpWanted();
// One block listing every slot that holds anything after `stage` (1..12).
QByteArray FormatContourDump(const ContourModel& m, int stage);
// Appends that block to the dump file, or starts the file anew with it, when
// the run asked for dumps. Nothing happens when the file cannot be written.
void DumpContourModel(const ContourModel& m, bool newFile, int stage);

// The geometric part of a run on `head` (a job list), in the run's order:
// segments, distribution, cleaning (not for the drill formats), search with
// start points, crossed corners, numbering and nesting, scaling, offsets and
// their orientation, lead moves or the knife, and the cutting order (for
// every format). Each stage is skipped once the run is cancelled.
// `drillFormat`: the data format is one of the two drill formats.
void RunContourStages(ContourModel& m, const JobElement* head, bool drillFormat);

// The run's names for the model's own operations.
inline void InitContourModel(ContourModel& m)
{
    m.Init();
}
inline void FreeContourModel(ContourModel& m)
{
    m.Free();
}
inline void ShowOptimiserProgress(ContourModel& m, int phase, int value)
{
    m.progress.Show(phase, value);
}

// The whole run on the loaded job with the options of the parameter table:
// the stages, <job>.OPT beside the job and, unless cancelled, its full path
// handed over through NewFile; a cancelled run removes an earlier <job>.OPT. The result lines go to `sink`, without one to
// the protocol log. Nothing happens unless one of the main options is set.
void RunContourOptimiser(OptimiserProgressSink* sink);

// Ends a run at the stages' next poll; the result is neither written nor
// handed over.
void CancelContourOptimiser();
// c · a / b.
double ScaleByRatio(double a, double b, double c);
// Names the job of before the last completed run as the current job again and
// hands it over to be loaded. False, and nothing changed, when no run has
// completed yet.
bool ReturnToPreOptimiserJob();
