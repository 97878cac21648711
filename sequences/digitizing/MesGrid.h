// The digitized surface: a grid of measured machine Z values over a rectangle,
// its measurement file (.MES), the program that traces it (.CNC) and the
// transforms (invert, mirror-duplicate to a side). Headless: the digitizing
// window and the sequence hold one grid and call these.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

enum MessGridState : int32_t {
    MESS_GRID_NONE = 0,
    MESS_GRID_MEASURING = 1,
    MESS_GRID_COMPLETE = 2,
};

// More points than this are refused: a digitizing run of a million points takes
// days, and a file announcing more is not one this program wrote.
constexpr int64_t MESS_MAX_POINTS = 1000000;

// Columns and rows always follow from the extents and the steps (X from the
// minimum in steps while it is at most the maximum), so the writer, the export
// and the progress count exactly the points the grid holds.
struct MessGrid {
    int32_t columns = 0, rows = 0;
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;   // micrometres, machine
    int32_t xDiff = 0, yDiff = 0;                     // steps, above 0
    int32_t zInit = 0;                                // start height of the probing
    MessGridState state = MESS_GRID_NONE;
    std::vector<int32_t> z;                           // row by row, `columns` per row

    int32_t& At(int column, int row) { return z[size_t(row) * size_t(columns) + size_t(column)]; }
    int32_t At(int column, int row) const { return z[size_t(row) * size_t(columns) + size_t(column)]; }
    bool Complete() const { return state == MESS_GRID_COMPLETE; }
};

// The number of grid lines from `min` to `max` in `step`s; 0 for a step of 0 or
// less or a maximum below the minimum.
int64_t MessLineCount(int32_t min, int32_t max, int32_t step);

// Whether the size and the extents agree and the grid holds its points: what a
// complete grid always is.
bool MessGridConsistent(const MessGrid& grid);

// The measurement file's text (CR LF lines); empty unless the grid is complete.
QByteArray FormatMesFile(const MessGrid& grid);
// Writes it through a temporary file. False, with nothing written, when the grid
// is not complete or the file cannot be written.
bool WriteMesFile(const MessGrid& grid, const QString& path);

enum MesReadResult {
    MES_READ_OK,
    MES_READ_BUSY,        // a run fills the grid: nothing read
    MES_READ_NO_FILE,     // cannot be opened
    MES_READ_BAD_HEADER,  // fewer than nine numbers, a count below 2, a step of 0 or less,
                          // counts that the extents and steps do not give, too many points
    MES_READ_SHORT,       // fewer point lines than announced, or one that does not read
};
// Parses a measurement file's text into `grid` (LF or CR LF). On any failure the
// grid is left as it was.
MesReadResult ParseMesFile(const QByteArray& text, MessGrid& grid);
MesReadResult ReadMesFile(const QString& path, MessGrid& grid);

// The program that traces the surface: along X over all rows (alternating
// directions when `forwardBackward`), then, when `crosswise`, along Y over all
// columns. Millimetres relative to the lower-left corner and the start height.
// Empty unless the grid is complete.
QByteArray FormatMesProgram(const MessGrid& grid, bool forwardBackward, bool crosswise);
// Writes it through a temporary file and then keeps both choices in the settings
// (codes 41 and 42). False, with nothing written or kept, on failure.
bool WriteMesProgram(const MessGrid& grid, const QString& path, bool forwardBackward, bool crosswise);

enum MessTransform {
    MESS_INVERT = 0,
    MESS_DUPLICATE_RIGHT = 1,
    MESS_DUPLICATE_LEFT = 2,
    MESS_DUPLICATE_TOP = 3,
    MESS_DUPLICATE_BOTTOM = 4,
};
// False, with the grid unchanged, for a grid of fewer than 2 columns or rows, an
// unknown kind, or a duplicate that would hold more than MESS_MAX_POINTS points
// or leave the 32-bit range.
bool TransformMesData(MessGrid& grid, int kind);
