#include "DataFormats.h"

#include <algorithm>
#include <vector>

#include "FormatDetect.h"
#include "JobImport.h"
#include "core/ParamTable.h"
#include "core/Settings.h"

namespace {

// The open dialog's groups of the built-in formats. Text 119 and the others
// are the dialog's labels in the language files.
constexpr FileDialogGroup kHpglGroup{119, " (*.PLT,*.OPT)", "*.PLT;*.OPT"};
constexpr FileDialogGroup kDrillGroup{124, " (*.SMM *.EXC *.DRL)", "*.SMM;*.EXC;*.DRL"};

// Indexed by number. Detection ranks: the own data format is the surest, the
// drill formats take what nothing else claimed (rank 90 and above).
const DataFormatRecord kBuiltIn[] = {
    {DATA_FORMAT_HPGL, "HPGL", {InterpretHpgl, InitHpglImport}, DetectHpgl, 50, -1, kHpglGroup,
     FORMAT_ROTATABLE | FORMAT_DROP_ORIGIN_MOVES | FORMAT_OPTIMISABLE},
    {DATA_FORMAT_DRILL_LZ, "Bohren 1", {InterpretDrillFile, InitDrillImport}, DetectDrillLeadingZeros,
     90, -1, kDrillGroup, FORMAT_OPTIMISABLE | FORMAT_HOLES},
    {DATA_FORMAT_DRILL, "Bohren 2", {InterpretDrillFile, InitDrillImport}, DetectDrill, 91, -1,
     kDrillGroup, FORMAT_OPTIMISABLE | FORMAT_HOLES},
    {DATA_FORMAT_NC, "DIN/ISO", {InterpretNcProgram, InitNcImport}, DetectNc, 60, 3,
     {125, " (*.NC,*.CNC,*.TAP,*.GC,*.GCODE,*.DIN,*.LAS)", "*.NC;*.CNC;*.TAP;*.GC;*.GCODE;*.DIN;*.LAS"},
     FORMAT_3D | FORMAT_JOB_SPEEDS | FORMAT_POWER_CURVE | FORMAT_ROTATABLE |
         FORMAT_DROP_ORIGIN_MOVES | FORMAT_EXTENTS_AFTER_PARSE | FORMAT_OWN_Z},
    {DATA_FORMAT_HPGL_Z3, "MultiCAM (3D)", {InterpretHpglZ, InitHpglZImport}, DetectHpglZ3, 51, -1,
     kHpglGroup, FORMAT_Z_PATH | FORMAT_Z_LIFTS | FORMAT_JOB_SPEEDS | FORMAT_DROP_ORIGIN_MOVES},
    {DATA_FORMAT_HPGL_ZDU, "MultiCAM (2D)  ", {InterpretHpglZ, InitHpglZImport}, DetectHpglZdu, 52,
     -1, kHpglGroup,
     FORMAT_Z_LIFTS | FORMAT_JOB_SPEEDS | FORMAT_DROP_ORIGIN_MOVES | FORMAT_OPTIMISABLE},
    {DATA_FORMAT_KEYWORD_NC, "ISEL NCP", {InterpretKeywordNc, InitKeywordNcImport}, DetectKeywordNc,
     30, -1, {122, " (*.NCP,*.KNC)", "*.NCP;*.KNC"},
     FORMAT_3D | FORMAT_JOB_SPEEDS | FORMAT_POWER_CURVE},
    {DATA_FORMAT_VECTOR, "PostScript (EPS, AI)", {InterpretVectorFile, InitVectorImport},
     DetectVector, 40, -1, {121, " (*.EPS,*.AI)", "*.EPS;*.AI"},
     FORMAT_JOB_SPEEDS | FORMAT_ROTATABLE | FORMAT_OPTIMISABLE | FORMAT_ORIGIN_XY},
    {DATA_FORMAT_DXF, "DXF (2D)", {ReadDxf, InitDxfImport}, DetectDxf, 20, -1,
     {123, " (*.DXF)", "*.DXF"},
     FORMAT_ROTATABLE | FORMAT_DROP_ORIGIN_MOVES | FORMAT_OPTIMISABLE},
    {DATA_FORMAT_DATAFILE, "Korvant Data", {InterpretDataFile, InitDataFileImport}, DetectDataFile,
     10, -1, {390, " (*.KDT,*.OPT)", "*.KDT;*.OPT"},
     FORMAT_ROTATABLE | FORMAT_DROP_ORIGIN_MOVES | FORMAT_OPTIMISABLE},
};

bool Complete(const DataFormatRecord& r)
{
    return r.number >= 0 && r.caption && r.importer.parse && r.importer.init && r.detect &&
           r.fileGroup.label && r.fileGroup.patterns && *r.fileGroup.patterns;
}

// SP may hold every format there is: a parameter file or the range check of
// the main tick must not turn a later format back into an earlier one.
void FitParameterRange(const std::vector<DataFormatRecord>& formats)
{
    const int32_t highest = formats.empty() ? 0 : formats.back().number;
    SetDataFormatLimit(highest);
    ChangeSettings().Maximum(P_SP, highest);
}

std::vector<DataFormatRecord>& Formats()
{
    static std::vector<DataFormatRecord> formats = [] {
        std::vector<DataFormatRecord> v(std::begin(kBuiltIn), std::end(kBuiltIn));
        FitParameterRange(v);
        return v;
    }();
    return formats;
}

// The table is complete from the start (and SP's range with it).
const bool kFormatsReady = !Formats().empty();

} // namespace

std::span<const DataFormatRecord> DataFormats() { return Formats(); }

const DataFormatRecord* FindDataFormat(int format)
{
    // The preview asks once per element: numbers without gaps are their index.
    const std::vector<DataFormatRecord>& formats = Formats();
    if (format >= 0 && size_t(format) < formats.size() && formats[size_t(format)].number == format)
        return &formats[size_t(format)];
    for (const DataFormatRecord& r : formats)
        if (r.number == format)
            return &r;
    return nullptr;
}

const DataFormatRecord& ImportFormatFor(int format)
{
    const DataFormatRecord* r = FindDataFormat(format);
    return r ? *r : *FindDataFormat(DATA_FORMAT_HPGL);
}

bool DataFormatHas(int format, uint32_t traits)
{
    const DataFormatRecord* r = FindDataFormat(format);
    return r && (r->traits & traits) != 0;
}

bool DataFormatDrawsHoles(int format)
{
    const DataFormatRecord* r = FindDataFormat(format);
    return r ? (r->traits & FORMAT_HOLES) != 0 : format > 0;
}

bool RegisterDataFormat(const DataFormatRecord& record)
{
    if (!Complete(record))
        return false;
    std::vector<DataFormatRecord>& formats = Formats();
    auto at = std::lower_bound(formats.begin(), formats.end(), record.number,
                               [](const DataFormatRecord& r, int n) { return r.number < n; });
    if (at != formats.end() && at->number == record.number)
        *at = record;
    else
        formats.insert(at, record);
    FitParameterRange(formats);
    return true;
}

void UnregisterDataFormat(int format)
{
    std::vector<DataFormatRecord>& formats = Formats();
    std::erase_if(formats, [format](const DataFormatRecord& r) { return r.number == format; });
    // A built-in format comes back as it was.
    for (const DataFormatRecord& r : kBuiltIn)
        if (r.number == format)
            RegisterDataFormat(r);
    FitParameterRange(formats);
}
