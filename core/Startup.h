// Program start-up before any window exists: working-file names, the protocol
// log, command-line switches and the single running instance.
#pragma once

#include <QString>
#include <QStringList>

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

// What the program's start decided: working-file names, folders and
// command-line switches. One per process, made on first use by TheStartup().
struct StartupState {
    // The program's path: a path in the home folder named after the program, so
    // that every working file is "<program>.<EXT>" there. Case is kept.
    QString programPath;
    QString importLogPath;    // <program>.NCF, program listing
    QString filPath;          // <program>.FIL
    QString lenPath;          // <program>.LEN, tool-length hand-over
    QString rdyPath;          // <program>.RDY, ready signal file
    QString transferFilePath; // <program>.TMP, job hand-over file
    QString dataPath;         // <program>.DATA
    QString errPath;          // <program>.ERR, error file
    QString logoPicturePath;  // <program>.JPG, picture of the machine maker
    QString konPath;          // <program>.KON with the protocol switch, else empty
    QString programDir;       // the home folder followed by "/"
    QString helpDir;          // ... "pdf/"
    QString templateDir;      // ... "TEMPLATE/"
    QString cursorDir;        // ... "Cursors/"
    QString profileDir;       // ... "PROFILE/"

    // built-in version: digit, point, two digits, slash, two digits
    QString versionText = QStringLiteral("3.00/01");

    // Command-line switches.
    bool startMinimized = false;   // "-m"
    bool noMessageWindow = false;  // "-nomw": message boxes close themselves by timer
    bool noQuit = false;           // "-x"
    bool showTextIdHints = false;  // "-hint"
    bool lineSwitch = false;       // "-line"
    bool pTestSwitch = false;      // "-ptest"
    bool scaleSwitch = true;       // form scaling, always on
    bool hasProgramPicture = false;
    int showOemPicture = 0;        // settings value OEMPic of the last run
    int inProcessLink = 1;         // 1: the built-in controller engine, 0: a serial port
    // Set while the main window is being created; cleared after its first show.
    uint8_t mainFormStarting = 0;

    CommandLine commandLine;       // what ProgramStartup parsed
};
// The program's start-up state (windows, links and modes read it; only the
// start-up, the link choice and tests write it).
StartupState& TheStartup();
// The main window marks its creation (true) and its first show (false).
void NoteMainFormStarting(bool starting);
// The link chosen for the controller: the built-in engine or a serial port.
void NoteInProcessLink(bool engine);

// Derives every working-file name and folder from `programPath`.
void SetWorkingPaths(const QString& programPath);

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
