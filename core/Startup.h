// Program start-up before any window exists: working-file names, the protocol
// log, command-line switches and the single running instance.
#pragma once

#include <QString>
#include <QStringList>

// The program's path: a path in the home folder named after the program, so
// that every working file is "<program>.<EXT>" there. Case is kept.
extern QString g_ProgramPath;
extern QString g_ImportLogPath;    // <program>.NCF, program listing
extern QString g_FilPath;          // <program>.FIL
extern QString g_LenPath;          // <program>.LEN, tool-length hand-over
extern QString g_RdyPath;          // <program>.RDY, ready signal file
extern QString g_TransferFilePath; // <program>.TMP, job hand-over file
extern QString g_DataPath;         // <program>.DATA
extern QString g_ErrPath;          // <program>.ERR, error file
extern QString g_LogoPicturePath;  // <program>.JPG, picture of the machine maker
extern QString g_KonPath;          // <program>.KON with the protocol switch, else empty
extern QString g_ProgramDir;       // the home folder followed by "/"
extern QString g_HelpDir;          // ... "pdf/"
extern QString g_TemplateDir;      // ... "TEMPLATE/"
extern QString g_CursorDir;        // ... "Cursors/"
extern QString g_ProfileDir;       // ... "PROFILE/"

extern QString g_JobFileName;      // job file named on the command line (absolute), empty: none
extern QString g_VersionText;      // built-in version: digit, point, two digits, slash, two digits

// Command-line switches.
extern bool g_StartMinimized;   // "-m"
extern bool g_NoMessageWindow;  // "-nomw": message boxes close themselves by timer
extern bool g_NoQuit;           // "-x"
extern bool g_ShowTextIdHints;  // "-hint"
extern bool g_LineSwitch;       // "-line"
extern bool g_PTestSwitch;      // "-ptest"
extern bool g_ScaleSwitch;      // form scaling, always on
extern bool g_HasProgramPicture;
extern int g_ShowOemPicture;    // settings value OEMPic of the last run
extern int g_InProcessLink;     // 1: the built-in controller engine, 0: a serial port

// Derives every working-file name and folder from `programPath`.
void SetWorkingPaths(const QString& programPath);

// What the command line asks for. Switches are whole arguments; everything
// else, joined by blanks, names the job file.
struct CommandLine {
    bool protocol = false;
    bool startMinimized = false;
    bool noMessageWindow = false;
    bool noQuit = false;
    bool showTextIdHints = false;
    bool lineSwitch = false;
    bool pTestSwitch = false;
    bool noRegistry = false;
    // "-serial DEVICE" or "-serial=DEVICE": the controller's serial device
    // ("engine": the built-in engine), empty: the machine's port decides.
    QString serialDevice;
    QString baudRate;      // "-baud RATE" or "-baud=RATE"; empty or 0: the machine's
    QString jobFile;
};
CommandLine ParseCommandLine(const QStringList& arguments);
// The command line ProgramStartup parsed (empty before it ran); the link
// choice takes its device and rate from here.
const CommandLine& StartupCommandLine();

// Keeps nine older generations "<protocol>1" .. "<protocol>9" of the protocol
// file: the oldest is deleted, the others move up by one.
void RotateProtocolGenerations(const QString& protocolPath);

// The named lock that only one running program holds ("Korvant3.lock" in the
// home folder). True when this process holds it now.
bool AcquireSingleInstance();

// Why the lock could not be taken: only a lock held by a running program means
// another instance; any other failure (a folder that cannot be written, a full
// disk) is an error of its own and must not pass for one.
enum class InstanceLock { Acquired, HeldByAnother, Failed };
InstanceLock AcquireSingleInstanceLock(QString* error = nullptr);
void ReleaseSingleInstance();
QString SingleInstanceLockPath();

enum class StartupResult {
    Run,            // first instance: create the windows and run
    SecondInstance, // the job was handed to the running program; exit with 0
    Failed,         // the lock could not be made: `error` says why; exit with an error
};

// Everything before the first window: paths, profile folder, switches, the
// single-instance check with the job hand-over, and the protocol log.
// `arguments` are the command-line arguments without the program itself.
StartupResult ProgramStartup(const QStringList& arguments, QString* error = nullptr);
