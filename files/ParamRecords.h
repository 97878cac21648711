// The parameter file family's records in plain C++: how a line reads, which
// records a file may set, and the reading of a whole file into the parameter
// table. The program's reader (ParamFiles.h) and the tools that start without
// Qt read through the same code; what only the program does with a record
// (its logs, the tool and message texts it keeps, the change marks) goes to
// the virtual functions of ParamRecordReader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Who wrote a parameter file. The machine's own files may set every record; a
// job's project files (<job>.KVI/.KVW and their templates) only the records
// that belong to a job, the work and tool records. Anything else in them (the
// machine's speeds and travel, programs, paths and devices) is ignored with a
// line in the protocol log: a job folder shared with others must not change
// the machine or what it runs. A supplier's file (a machine type's parameter
// file) sets the machine's values but, like every file from elsewhere, none
// that names a program, a path or a device (core/MachineBoundParams.h).
enum class ParamSource { Machine, Job, Supplier };

// Records whose value lives outside the table, or that follow a rule of their own.
enum class ParamValueKind {
    Number,
    ToolName,
    MessageText,
    MessagePicture,
    MessageStop,
    MessageQuit,
    ExternalEditor,
    ToolLength,
};
// The kind of record `index`; `member` its place in its group.
ParamValueKind ParamKindOf(int index, int* member);

// Whether a job's project file may set record `index`.
bool JobMaySetParameter(int index);
// Whether a file from `source` may set record `index`.
bool SourceMaySetParameter(ParamSource source, int index);

// Every line of `data`, each with its own line end as found. A last line
// without a line end is a line too.
std::vector<std::string_view> SplitRawLines(std::string_view data);

// Read like the controller's number reader: optional blanks, an optional sign,
// then digits up to the first other character; 0 without digits. Saturates at
// the 32-bit limits.
int32_t ParseLongText(const char* text);

// One key/value line of the parameter file family.
struct ParamLineText {
    bool comment = true;    // empty first token or "*": nothing to do
    std::string key;        // first token, upper case
    bool hasValue = false;  // a separator followed the key
    std::string value;      // next token after the separators (numeric values)
    std::string text;       // everything after the separator that ended the key
};
ParamLineText ParseParamLineText(std::string_view rawLine);

// Reads the records of one file into the parameter table (numbers through the
// settings model; the records kept elsewhere go to OwnText and OwnNumber).
class ParamRecordReader {
public:
    virtual ~ParamRecordReader() = default;
    // `clampAfter`: every record is brought into its limits after the file.
    void Read(std::string_view data, ParamSource source, bool clampAfter);

protected:
    // A record the file may not set.
    virtual void Ignored(const std::string& key, ParamSource source) {}
    // A job's file sets record `index` (before its value is taken).
    virtual void JobRecord(int index) {}
    // A record kept outside the table: a tool name, a machine message's
    // text or picture, the operator's editor (`text`), a machine message's
    // stop or acknowledge flag (`n`). `member`: its place in its group.
    virtual void OwnText(ParamValueKind kind, int member, const std::string& text) {}
    virtual void OwnNumber(ParamValueKind kind, int member, int32_t n) {}
    // A record's value is missing or no number.
    virtual void BadValue(const std::string& key) {}
    // A tool length left as it is (the machine keeps its tool lengths).
    virtual void ToolLengthKept(int index) {}
    // Record `index` takes `n` from the file (before the table changes).
    virtual void Taking(int index, int32_t n) {}
    // Record `index` was brought into its limits.
    virtual void Clamped(int index) {}
    // WTAST was among the records.
    virtual void WtastSeen() {}
};
