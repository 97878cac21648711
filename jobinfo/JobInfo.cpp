#include "JobInfo.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/ErrorTextLines.h"
#include "core/LanguageFileRead.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/Units.h"
#include "files/ParamRecords.h"
#include "job/FormatDetect.h"
#include "job/ImportContext.h"
#include "job/ImportHostPlain.h"
#include "job/JobFileRead.h"
#include "job/JobImport.h"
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

namespace {

// The whole file, or nothing when it cannot be read.
bool ReadWhole(const std::string& path, std::string& out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        out.append(block, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The file in `folder` whose name equals `name` (upper case) without regard
// to case, as the program finds its language files.
std::string FindFileNoCase(const std::string& folder, const char* name)
{
    std::vector<std::string> found;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            std::string entry = e->d_name;
            std::string upper = entry;
            for (char& c : upper)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            if (upper == name)
                found.push_back(folder + "/" + entry);
        }
        closedir(d);
    }
    std::sort(found.begin(), found.end());
    return found.empty() ? std::string() : found.front();
}

// The texts of the language the program shows before its parameters choose
// one: the first of the home folder's language files.
class FirstLanguageTexts : public LanguageFileReader {
public:
    std::string Text(int section, int id) const
    {
        const auto it = m_texts.find({section, id});
        if (it == m_texts.end())
            return std::string();
        // "\r" (backslash, r) is a line break, as the program shows it.
        std::string text = it->second;
        for (size_t at = 0; (at = text.find("\\r", at)) != std::string::npos; ++at)
            text.replace(at, 2, "\r");
        return text;
    }

protected:
    void Language8(int, const std::string&) override {}
    void Language16(int, int, const std::u16string&) override {}
    void Text8(int section, int id, int language, const std::string& text) override
    {
        if (language == 0)
            m_texts[{section, id}] = CodePageToUtf8(text);
    }
    void Text16(int section, int id, int language, const std::u16string& text) override
    {
        if (language == 0)
            m_texts[{section, id}] = Utf16ToUtf8(text);
    }
    void LastTextId(int, int) override {}

private:
    std::map<std::pair<int, int>, std::string> m_texts;
};

void LoadTexts(FirstLanguageTexts& texts)
{
    // The home folder, where the program keeps its own files.
    const std::string home = PlainHomeFolder();
    std::string data;
    const std::string lng = FindFileNoCase(home, "KORVANT.LNG");
    if (!lng.empty() && ReadWhole(lng, data))
        texts.Read8(data);
    const std::string lng2 = FindFileNoCase(home, "KORVANT.LNG2");
    if (!lng2.empty() && ReadWhole(lng2, data))
        texts.Read16(data);
}

// Local 8-bit (UTF-8) text as the program's strings take it: each byte that
// begins no valid sequence reads as U+FFFD.
std::string ValidUtf8(const std::string& s)
{
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        uint32_t c = 0;
        if (b < 0x80) {
            len = 1;
            c = b;
        } else if (b >= 0xC2 && b < 0xE0) {
            len = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b < 0xF0) {
            len = 3;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b < 0xF5) {
            len = 4;
            c = b & 0x07;
        }
        bool ok = len > 0 && i + len <= s.size();
        for (size_t k = 1; ok && k < len; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (cb & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are no text.
        if (ok && ((len == 3 && (c < 0x800 || (c >= 0xD800 && c < 0xE000))) ||
                   (len == 4 && (c < 0x10000 || c > 0x10FFFF))))
            ok = false;
        if (ok) {
            out.append(s, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

struct ImportErrorSeen {
    int code, a;
    std::string text;
};

void CollectError(void* owner, int code, int a, const std::string& text)
{
    static_cast<std::vector<ImportErrorSeen>*>(owner)->push_back({code, a, text});
}

// The file as the program names it: relative to the working folder, cleaned.
std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return PlainCleanPath(path);
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return PlainCleanPath(path);
    return PlainCleanPath(std::string(cwd) + "/" + path);
}

// The text id of error 100 with the link a tool without a controller has.
constexpr int kLinkLostTextId = 43;

// The folder a new home is seeded from, as the program finds it: KORVANT_DATA,
// else share/korvant beside the executables' folder.
std::string SeedFolder()
{
    const char* env = std::getenv("KORVANT_DATA");
    if (env && *env)
        return env;
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    std::string dir(exe, size_t(n));
    dir.erase(dir.rfind('/'));
    return dir + "/../share/korvant";
}

} // namespace

void LoadHomeParameters()
{
    // Read only: the start's own loading would also merge and remove a
    // pending update file and write the files back, which is the program's
    // business, not a reader's. A home that has neither file of a pair yet
    // reads as the program's first start would make it: from the shipped
    // template.
    ResetParamTable();
    for (const char* const* pair : {kMachineFiles, kToolFiles}) {
        std::string data;
        bool read = false;
        for (int i = 0; i < 2 && !read; ++i)
            read = ReadWhole(ProgramFilePath(pair[i]), data);
        if (!read) {
            const std::string seed = SeedFolder();
            read = !seed.empty() && ReadWhole(seed + "/korvant." + pair[1], data);
        }
        if (read)
            ParamRecordReader().Read(data, ParamSource::Machine, true);
    }
}

JobInfo ReadJobInfo(const std::string& path)
{
    JobInfo info;
    std::vector<ImportErrorSeen> errors;
    SetPlainImportErrorSink(CollectError, &errors);

    // The trace and the listing are the window's; reading only measures.
    ChangeSettings().Value(P_NCFENSTER, 0);
    const FormatSelector selector = SetFormatSelector(TakeFormatChoice);
    const std::string local = AbsolutePath(path);
    // The format is always taken from the file, whether or not the machine's
    // setting lets the program do so on its own.
    const int32_t detection = Param(P_AI);
    ChangeSettings().Value(P_AI, 1);
    DetectDataFormat(local.c_str());
    ChangeSettings().Value(P_AI, detection);
    // Detection can switch the trace back on through the format it chose.
    ChangeSettings().Value(P_NCFENSTER, 0);
    SetFormatSelector(selector);

    info.format = Param(P_SP);
    info.formatName = DataFormatCaption(info.format);
    const JobReadResult read = ReadJobInContext(local, CurrentImport());
    info.loaded = read.outcome == JOB_READ_LOADED;
    if (info.loaded) {
        info.elements = ThreadJob().elementCount;
        Measure(info);
    }
    SetPlainImportErrorSink(nullptr, nullptr);
    if (!errors.empty()) {
        FirstLanguageTexts texts;
        LoadTexts(texts);
        const auto text = [&texts](int section, int id) { return texts.Text(section, id); };
        for (const ImportErrorSeen& e : errors) {
            const ErrorTextLines lines =
                ErrorTextLinesFor(e.code, e.a, ValidUtf8(e.text), text, kLinkLostTextId);
            info.errors.push_back({e.code, lines.heading, lines.box});
        }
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
