// A whole machine setting as one file, and back.
//
// The machine setup file (.KVMS for controller family 0, .KMS otherwise) holds
// the machine's parameter, tool, macro, key and controller files verbatim; the
// template file (.KVMTS/.KMTS) only the parameters and signal assignments that
// belong to the loaded profile (their setup flag). Loading a setup replaces the
// files (each first kept once as "<file>.1st") and restarts the controller link;
// loading a template writes its values into the parameter table and has the
// controller brought up to date by a parameter sync.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

// What the setup files read and write besides the parameter table. The main
// window and the parameter dialog show these; the files own them.
struct MachineSetupState {
    QString templateDescription;   // the template's description line
    QString selectiveProfileName;  // a template's name line as read (line end included)
    // The template whose marks are in effect, by its bare name in the template
    // folder (what the next start looks up, LastUsedTemplate); empty: none.
    QString templateName;
    bool templateLoaded = false;   // the last load was a template (its values are in the table only)
    bool macroSectionInProfile = false;  // the loaded profile includes the macros
    bool jobFileOpened = false;    // a job file has been opened (keeps the job's own values)
    int machineFileMode = 0;       // 0: machine setup file; 1 and 2: template file
    uint8_t setupLoadFailed = 0;   // the last load failed
};
MachineSetupState& TheMachineSetup();

// The template a selective profile's name line stands for: the line without
// its line end, folder part and extension; empty when no bare file name is left.
QString TemplateNameOf(const QString& nameLine);

// The file name `path` takes for the controller family and file kind.
QString MachineSetupFilePath(const QString& path, bool templateFile);

// Writes a machine setup or template file (by machineFileMode) beside `path`,
// whose extension is replaced. `isBackup`: the backup mode calls, no box, and
// the setting shown and its template stay as they are.
void SaveMachineSetup(const QString& path, bool isBackup);
// Loads a machine setup or template file.
void LoadMachineSetup(const QString& path);
// What the next save writes: 0 the whole machine setup, 1 and 2 a template
// (the choice of the template dialog).
void ChooseMachineFileMode(int mode);
// Whether a job file is open as a setup is loaded (its own values then stay).
void NoteJobFileOpenForSetup(bool open);

// The running kernel's version as major * 10 + minor, the minor number
// clamped to 9; 0 when it cannot be read. `release` overrides uname for tests.
int GetWindowsVersion(const char* release = nullptr);
