#include "JobInfo.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>

#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/Registry.h"
#include "core/Texts.h"
#include "core/Units.h"
#include "files/ParamFiles.h"
#include "job/FormatDetect.h"
#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"

void JobBox::Widen(const double p[3])
{
    for (int a = 0; a < 3; ++a) {
        if (empty || p[a] < min[a])
            min[a] = p[a];
        if (empty || p[a] > max[a])
            max[a] = p[a];
    }
    empty = false;
}

namespace {

// Each the file in use and the template that stands in while it is missing.
const char* const kMachineFiles[2] = {"KVI", "KTI"};
const char* const kToolFiles[2] = {"KVW", "KTW"};

// Detection chooses the format through the format selector; without the
// parameter dialog a selector that takes the choice stands in for it.
void TakeFormatChoice(int) {}

// Follows the job as the run would (subprograms expanded, coordinate modes
// applied) and measures it in millimetres.
void Measure(JobInfo& info)
{
    const bool threeD = IsDataFormat3D(info.format);
    const bool drill = DataFormatHas(info.format, FORMAT_HOLES);
    const bool perAxis = Param(P_PRELLO) != 0;
    const double perMm = DataUnitsPerMm();
    static const int32_t kIncrBit[3] = {COORD_INCR_X, COORD_INCR_Y, COORD_INCR_Z};
    bool absolute = true;
    int32_t incrementalAxes = 0;
    bool inArc = false;
    // The 3-D formats stamp each element with the line it came from: the
    // segments of one helix (and the moves of one block) are one motion.
    int32_t motionLine = 0;
    double pos[3] = {0, 0, 0};
    ResetSubprogramWalk();
    const int32_t recording = ThreadJob().recordingSubprogram;
    ThreadJob().recordingSubprogram = 0;
    JobElement* e = JobList;
    while (e || ThreadJob().subprogramDepth > 0) {
        if (!e) {
            e = LeaveSubprogram();
            motionLine = 0;
            continue;
        }
        switch (e->type()) {
        case ELEM_COORD_MODE:
            absolute = e->x == 1.0;
            incrementalAxes = TruncToInt32(e->x);
            break;
        case ELEM_CALL_SUB: {
            bool overflow = false;
            motionLine = 0;
            JobElement* head = EnterSubprogram(e, overflow);
            if (overflow) {
                e = nullptr;
                ResetSubprogramWalk();
                continue;
            }
            e = head;
            continue;
        }
        case ELEM_ARC:
            inArc = true;
            ++info.moves;
            motionLine = 0;
            break;
        case ELEM_ARC_END:
            inArc = false;
            break;
        case ELEM_MOVE_XY:
        case ELEM_MOVE_AXES: {
            // The 3-D formats name the axes a move moves; a move of the 2-D
            // formats is a whole point.
            const uint32_t mask = threeD ? e->axes() : 7u;
            const double v[3] = {e->x, e->y, e->type() == ELEM_MOVE_XY ? 0.0 : e->z};
            const double before[3] = {pos[0], pos[1], pos[2]};
            for (int a = 0; a < 3; ++a) {
                if (!(mask & (1u << a)))
                    continue;
                const bool incremental =
                    perAxis ? (incrementalAxes & kIncrBit[a]) != 0 : !absolute;
                pos[a] = incremental ? pos[a] + v[a] : v[a];
            }
            if (threeD && mask == 0)
                break;  // a pen change where the tool stands
            const double mm[3] = {pos[0] / perMm, pos[1] / perMm, pos[2] / perMm};
            info.box.Widen(mm);
            if (!e->penUp()) {
                // A cut runs from where the tool stood to where the move ends.
                const double from[3] = {before[0] / perMm, before[1] / perMm, before[2] / perMm};
                info.boxDown.Widen(from);
                info.boxDown.Widen(mm);
            }
            const bool sameBlock = threeD && e->sourceLine > 0 && e->sourceLine == motionLine;
            if (!inArc && !sameBlock)
                ++info.moves;
            motionLine = threeD ? e->sourceLine : 0;
            if (drill && !e->penUp() && before[0] == pos[0] && before[1] == pos[1])
                ++info.holes;
            for (int a = 0; a < 3; ++a)
                info.last[a] = mm[a];
            break;
        }
        default:
            break;
        }
        e = e->next;
    }
    ResetSubprogramWalk();
    ThreadJob().recordingSubprogram = recording;
}

std::string Escaped(const std::string& s)
{
    std::string out;
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Number(double v)
{
    if (!std::isfinite(v))
        return "null";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.4f", v);
    std::string s = buffer;
    // Trailing zeros say nothing.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string BoxJson(const JobBox& b)
{
    if (b.empty)
        return "null";
    std::string s = "[";
    for (int a = 0; a < 3; ++a) {
        if (a)
            s += ", ";
        s += Number(b.min[a]) + ", " + Number(b.max[a]);
    }
    return s + "]";
}

} // namespace

void LoadHomeParameters()
{
    // Read only: the start's own loading would also merge and remove a
    // pending update file and write the files back, which is the program's
    // business, not a reader's.
    ResetParamTable();
    for (const char* const* pair : {kMachineFiles, kToolFiles}) {
        for (int i = 0; i < 2; ++i) {
            QFile file(QString::fromStdString(ProgramFilePath(pair[i])));
            if (file.open(QIODevice::ReadOnly)) {
                ReadParameterFile(file);
                break;
            }
        }
    }
}

JobInfo ReadJobInfo(const QString& path)
{
    JobInfo info;
    ScriptedOperatorSeam boxes;
    boxes.fallback = OPERATOR_OK;
    ScopedOperatorSeam seam(&boxes);

    if (GetText(TEXT_ERRORS, 0).isEmpty())
        LoadLanguageFiles();
    // The settings store is the running program's: its error and state values
    // must not change because a file was looked at.
    const bool storeOff = g_NoRegistry;
    g_NoRegistry = true;
    // The trace and the listing are the window's; reading only measures.
    ChangeSettings().Value(P_NCFENSTER, 0);
    void (*const selector)(int) = TheDataFormatSelection().selectButton;
    TheDataFormatSelection().selectButton = TakeFormatChoice;
    const QByteArray local = QFileInfo(path).absoluteFilePath().toLocal8Bit();
    // The format is always taken from the file, whether or not the machine's
    // setting lets the program do so on its own.
    const int32_t detection = Param(P_AI);
    ChangeSettings().Value(P_AI, 1);
    DetectDataFormat(local.constData());
    ChangeSettings().Value(P_AI, detection);
    // Detection can switch the trace back on through the format it chose.
    ChangeSettings().Value(P_NCFENSTER, 0);
    TheDataFormatSelection().selectButton = selector;

    info.format = Param(P_SP);
    info.formatName = DataFormatCaption(info.format);
    info.loaded = ReadJobFile(local.toStdString()) == JOB_READ_LOADED;
    if (info.loaded) {
        info.elements = ThreadJob().elementCount;
        Measure(info);
    }
    g_NoRegistry = storeOff;
    for (const OperatorRequest& r : boxes.asked) {
        if (r.kind != OperatorBoxKind::Error)
            continue;
        info.errors.push_back({r.number, r.heading.toStdString(), r.text.toStdString()});
    }
    return info;
}

std::string JobInfoJson(const JobInfo& info)
{
    std::string s = "{";
    s += "\"format\": \"" + Escaped(info.formatName) + "\"";
    s += ", \"elements\": " + std::to_string(info.elements);
    s += ", \"moves\": " + std::to_string(info.moves);
    if (DataFormatHas(info.format, FORMAT_HOLES))
        s += ", \"holes\": " + std::to_string(info.holes);
    s += ", \"box_mm\": " + BoxJson(info.box);
    s += ", \"box_down_mm\": " + BoxJson(info.boxDown);
    s += ", \"last_mm\": ";
    s += info.box.empty ? std::string("null")
                        : "[" + Number(info.last[0]) + ", " + Number(info.last[1]) + ", " +
                              Number(info.last[2]) + "]";
    s += ", \"errors\": [";
    for (size_t i = 0; i < info.errors.size(); ++i) {
        const JobInfoError& e = info.errors[i];
        if (i)
            s += ", ";
        s += "{\"number\": " + std::to_string(e.number) + ", \"heading\": \"" +
             Escaped(e.heading) + "\", \"text\": \"" + Escaped(e.text) + "\"}";
    }
    s += "]}";
    return s;
}
