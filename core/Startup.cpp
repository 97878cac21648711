#include "Startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <memory>

#include "Home.h"
#include "ProtocolLog.h"
#include "Registry.h"
#include "SettingsFile.h"

QString g_ProgramPath;
QString g_ImportLogPath;
QString g_FilPath;
QString g_LenPath;
QString g_RdyPath;
QString g_TransferFilePath;
QString g_DataPath;
QString g_ErrPath;
QString g_LogoPicturePath;
QString g_KonPath;
QString g_ProgramDir;
QString g_HelpDir;
QString g_TemplateDir;
QString g_CursorDir;
QString g_ProfileDir;
QString g_JobFileName;
QString g_VersionText = QStringLiteral("3.00/01");

bool g_StartMinimized = false;
bool g_NoMessageWindow = false;
bool g_NoQuit = false;
bool g_ShowTextIdHints = false;
bool g_LineSwitch = false;
bool g_PTestSwitch = false;
bool g_ScaleSwitch = true;
bool g_HasProgramPicture = false;
int g_ShowOemPicture = 0;
int g_InProcessLink = 1;

namespace {

CommandLine s_CommandLine;

// The program file has no extension of its own, so "with the extension X"
// appends it; a dot in a folder name never counts.
QString WithExtension(const QString& path, const QString& ext)
{
    const int slash = path.lastIndexOf('/');
    const int dot = path.lastIndexOf('.');
    const QString base = dot > slash ? path.left(dot) : path;
    return base + '.' + ext;
}

// Switches as whole arguments, in the order their flags are tested. The
// protocol switch has four spellings.
struct SwitchRow {
    const char* words[4];
    bool CommandLine::*flag;
    const char* logLine; // nullptr: none
};

const SwitchRow kSwitches[] = {
    {{"pro", "-pro", "prot", "-prot"}, &CommandLine::protocol, nullptr},
    {{"-m"}, &CommandLine::startMinimized, "CommandStartMinimized"},
    {{"-nomw"}, &CommandLine::noMessageWindow, "NoMessageWindow"},
    {{"-x"}, &CommandLine::noQuit, "CommandNoQuit"},
    {{"-hint"}, &CommandLine::showTextIdHints, nullptr},
    {{"-line"}, &CommandLine::lineSwitch, nullptr},
    {{"-ptest"}, &CommandLine::pTestSwitch, nullptr},
    {{"-reg"}, &CommandLine::noRegistry, "CommandNoRegistry"},
};

// Switches that take the next argument (or the text after "=") as their value.
struct ValueSwitchRow {
    const char* word;
    QString CommandLine::*value;
};

const ValueSwitchRow kValueSwitches[] = {
    {"-serial", &CommandLine::serialDevice},
    {"-baud", &CommandLine::baudRate},
};

// The row of `arg` and, for "-word=value", the value.
const ValueSwitchRow* FindValueSwitch(const QString& arg, QString* inlineValue, bool* hasInline)
{
    for (const ValueSwitchRow& s : kValueSwitches) {
        const QLatin1String word(s.word);
        if (arg == word) {
            *hasInline = false;
            return &s;
        }
        if (arg.startsWith(word + '=')) {
            *inlineValue = arg.mid(word.size() + 1);
            *hasInline = true;
            return &s;
        }
    }
    return nullptr;
}

// Accepted so that they never become part of a job file name; scaling is on anyway.
const char* const kIgnoredSwitches[] = {"-test", "-scale"};

const SwitchRow* FindSwitch(const QString& arg)
{
    for (const SwitchRow& s : kSwitches)
        for (const char* w : s.words)
            if (w && arg == QLatin1String(w))
                return &s;
    return nullptr;
}

bool IsIgnoredSwitch(const QString& arg)
{
    for (const char* w : kIgnoredSwitches)
        if (arg == QLatin1String(w))
            return true;
    return false;
}

std::unique_ptr<QLockFile> g_InstanceLock;

// What a run killed half way left in the home folder: temporary files of the
// settings store and the marker with which the instance lock removes a stale
// lock. Only called by the instance that holds the lock.
void RemoveLeftovers()
{
    for (const QString& name : RemoveStaleSettingsTemporaries(1000))
        ProtocolLog(QStringLiteral("Removed %1, left by an earlier run").arg(name));
    const QString marker = SingleInstanceLockPath() + QStringLiteral(".rmlock");
    QFileInfo info(marker);
    if (!info.exists() || info.isSymLink())
        return;
    // Its owner holds it for an instant: one whose process has ended, or that
    // is older than half a minute, is left over.
    QLockFile rm(marker);
    rm.setStaleLockTime(30000);
    if (rm.tryLock(0)) {
        rm.unlock();
        ProtocolLog(QStringLiteral("Removed %1, left by an earlier run").arg(info.fileName()));
    }
}

} // namespace

void SetWorkingPaths(const QString& programPath)
{
    g_ProgramPath = programPath;
    g_ImportLogPath = WithExtension(programPath, "NCF");
    g_FilPath = WithExtension(programPath, "FIL");
    g_LenPath = WithExtension(programPath, "LEN");
    g_RdyPath = WithExtension(programPath, "RDY");
    g_TransferFilePath = WithExtension(programPath, "TMP");
    g_DataPath = WithExtension(programPath, "DATA");
    g_ErrPath = WithExtension(programPath, "ERR");
    g_LogoPicturePath = WithExtension(programPath, "JPG");

    const int slash = programPath.lastIndexOf('/');
    const QString dir = slash >= 0 ? programPath.left(slash + 1) : QString();
    g_ProgramDir = dir;
    g_HelpDir = dir + "pdf/";
    g_TemplateDir = dir + "TEMPLATE/";
    g_CursorDir = dir + "Cursors/";
    g_ProfileDir = slash >= 0 ? dir + "PROFILE/" : QString();
}

const CommandLine& StartupCommandLine() { return s_CommandLine; }

CommandLine ParseCommandLine(const QStringList& arguments)
{
    CommandLine cl;
    QStringList rest;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        QString value;
        bool hasInline = false;
        if (const SwitchRow* s = FindSwitch(arg)) {
            cl.*(s->flag) = true;
        } else if (const ValueSwitchRow* v = FindValueSwitch(arg, &value, &hasInline)) {
            if (!hasInline && i + 1 < arguments.size())
                value = arguments[++i];
            cl.*(v->value) = value;
        } else if (!IsIgnoredSwitch(arg)) {
            rest << arg;
        }
    }
    // A path with blanks given unquoted arrives as several arguments.
    QString job = rest.join(' ');
    int start = 0;
    while (start < job.size() && (job[start] == ' ' || job[start] == '-'))
        ++start;
    job = job.mid(start);
    while (job.endsWith(' '))
        job.chop(1);
    cl.jobFile = job;
    return cl;
}

void RotateProtocolGenerations(const QString& protocolPath)
{
    auto generation = [&](int n) { return protocolPath + QString::number(n); };
    QFile::remove(generation(9));
    for (int n = 8; n >= 1; --n)
        if (QFile::exists(generation(n)))
            QFile::rename(generation(n), generation(n + 1));
    if (QFile::exists(protocolPath))
        QFile::rename(protocolPath, generation(1));
}

QString SingleInstanceLockPath() { return HomePath("Korvant3.lock"); }

InstanceLock AcquireSingleInstanceLock(QString* error)
{
    if (g_InstanceLock && g_InstanceLock->isLocked())
        return InstanceLock::Acquired;
    const QString path = SingleInstanceLockPath();
    auto lock = std::make_unique<QLockFile>(path);
    // A running program holds the lock for hours: only a lock whose process
    // has ended counts as stale, never one that is merely old.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        g_InstanceLock = std::move(lock);
        return InstanceLock::Acquired;
    }
    if (lock->error() == QLockFile::LockFailedError)
        return InstanceLock::HeldByAnother;
    if (error) {
        const QString why = lock->error() == QLockFile::PermissionError
                                ? QStringLiteral("no right to create it")
                                : QStringLiteral("the file could not be written (disk full or "
                                                 "no regular file there)");
        *error = QStringLiteral("Cannot create the lock file %1: %2.").arg(path, why);
    }
    return InstanceLock::Failed;
}

bool AcquireSingleInstance() { return AcquireSingleInstanceLock() == InstanceLock::Acquired; }

void ReleaseSingleInstance() { g_InstanceLock.reset(); }

StartupResult ProgramStartup(const QStringList& arguments, QString* error)
{
    g_InProcessLink = 1;
    SetWorkingPaths(HomePath("korvant"));
    if (!g_ProfileDir.isEmpty() && !QFileInfo(g_ProfileDir).isDir())
        QDir().mkdir(g_ProfileDir);
    {
        QFile logo(g_LogoPicturePath);
        g_HasProgramPicture = logo.open(QIODevice::ReadOnly);
    }

    const CommandLine cl = ParseCommandLine(arguments);
    g_StartMinimized = cl.startMinimized;
    g_NoMessageWindow = cl.noMessageWindow;
    g_NoQuit = cl.noQuit;
    g_ShowTextIdHints = cl.showTextIdHints;
    g_LineSwitch = cl.lineSwitch;
    g_PTestSwitch = cl.pTestSwitch;
    g_NoRegistry = cl.noRegistry;
    g_ScaleSwitch = true;
    s_CommandLine = cl;
    // The running program opens the file by its path from its own folder.
    g_JobFileName = cl.jobFile.isEmpty() ? QString() : QFileInfo(cl.jobFile).absoluteFilePath();

    // The instance check comes before the protocol rotation: a second start
    // must not move the running program's protocol file away under it.
    const InstanceLock instance = AcquireSingleInstanceLock(error);
    if (instance == InstanceLock::Failed)
        return StartupResult::Failed;
    if (instance == InstanceLock::HeldByAnother) {
        const QString handOver = g_JobFileName.isEmpty() ? QStringLiteral("nul") : g_JobFileName;
        RegistryWrite(REG_NEW_FILE, 0, 0, handOver);
        return StartupResult::SecondInstance;
    }

    if (cl.protocol) {
        const QString protocolPath = WithExtension(g_ProgramPath, "PRO");
        g_KonPath = WithExtension(g_ProgramPath, "KON");
        RotateProtocolGenerations(protocolPath);
        if (!ProtocolStart(protocolPath, g_VersionText)) {
            // Without its header the log still takes lines.
            g_ProtocolFileName = protocolPath;
            g_ProtocolSeq = 0;
        }
    } else {
        g_KonPath.clear();
        ProtocolStart(QString(), g_VersionText);
    }

    for (const SwitchRow& s : kSwitches)
        if (s.logLine && cl.*(s.flag))
            ProtocolLog(QString::fromLatin1(s.logLine));
    RemoveLeftovers();
    if (!g_NoRegistry)
        RegistryWrite(REG_EXE_PATH, 0, 0, g_ProgramPath);

    int32_t oem = 0;
    if (RegistryRead(REG_OEM_PIC, &oem))
        g_ShowOemPicture = oem;

    ProtocolLog(QStringLiteral("First Instance"));
    return StartupResult::Run;
}
