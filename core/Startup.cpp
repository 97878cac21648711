#include "JobFile.h"
#include "Startup.h"
#include "ProgramRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <memory>

#include "Home.h"
#include "ProtocolLog.h"
#include "Registry.h"
#include "SettingsFile.h"

StartupState& TheStartup()
{
    return ProgramRoot::Current().Part<StartupState>();
}

namespace {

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

// The lock belongs to the process, not to a start-up state a test may replace:
// only the process that made it may let it go.
std::unique_ptr<QLockFile>& HeldInstanceLock()
{
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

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
    TheStartup().programPath = programPath;
    TheStartup().importLogPath = WithExtension(programPath, "NCF");
    TheStartup().filPath = WithExtension(programPath, "FIL");
    TheStartup().lenPath = WithExtension(programPath, "LEN");
    TheStartup().rdyPath = WithExtension(programPath, "RDY");
    TheStartup().transferFilePath = WithExtension(programPath, "TMP");
    TheStartup().dataPath = WithExtension(programPath, "DATA");
    TheStartup().errPath = WithExtension(programPath, "ERR");
    TheStartup().logoPicturePath = WithExtension(programPath, "JPG");

    const int slash = programPath.lastIndexOf('/');
    const QString dir = slash >= 0 ? programPath.left(slash + 1) : QString();
    TheStartup().programDir = dir;
    TheStartup().helpDir = dir + "pdf/";
    TheStartup().templateDir = dir + "TEMPLATE/";
    TheStartup().cursorDir = dir + "Cursors/";
    TheStartup().profileDir = slash >= 0 ? dir + "PROFILE/" : QString();
}

const CommandLine& StartupCommandLine() { return TheStartup().commandLine; }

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
    if (HeldInstanceLock() && HeldInstanceLock()->isLocked())
        return InstanceLock::Acquired;
    const QString path = SingleInstanceLockPath();
    auto lock = std::make_unique<QLockFile>(path);
    // A running program holds the lock for hours: only a lock whose process
    // has ended counts as stale, never one that is merely old.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        HeldInstanceLock() = std::move(lock);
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

void NoteMainFormStarting(bool starting) { TheStartup().mainFormStarting = starting ? 1 : 0; }

void NoteInProcessLink(bool engine) { TheStartup().inProcessLink = engine ? 1 : 0; }

bool AcquireSingleInstance() { return AcquireSingleInstanceLock() == InstanceLock::Acquired; }

void ReleaseSingleInstance() { HeldInstanceLock().reset(); }

StartupResult ProgramStartup(const QStringList& arguments, QString* error)
{
    TheStartup().inProcessLink = 1;
    SetWorkingPaths(HomePath("korvant"));
    if (!TheStartup().profileDir.isEmpty() && !QFileInfo(TheStartup().profileDir).isDir())
        QDir().mkdir(TheStartup().profileDir);
    {
        QFile logo(TheStartup().logoPicturePath);
        TheStartup().hasProgramPicture = logo.open(QIODevice::ReadOnly);
    }

    const CommandLine cl = ParseCommandLine(arguments);
    TheStartup().startMinimized = cl.startMinimized;
    TheStartup().noMessageWindow = cl.noMessageWindow;
    TheStartup().noQuit = cl.noQuit;
    TheStartup().showTextIdHints = cl.showTextIdHints;
    TheStartup().lineSwitch = cl.lineSwitch;
    TheStartup().pTestSwitch = cl.pTestSwitch;
    TheRegistry().noRegistry = cl.noRegistry;
    TheStartup().scaleSwitch = true;
    TheStartup().commandLine = cl;
    // The running program opens the file by its path from its own folder.
    SetJobFilePath(cl.jobFile.isEmpty() ? QString() : QFileInfo(cl.jobFile).absoluteFilePath());

    // The instance check comes before the protocol rotation: a second start
    // must not move the running program's protocol file away under it.
    const InstanceLock instance = AcquireSingleInstanceLock(error);
    if (instance == InstanceLock::Failed)
        return StartupResult::Failed;
    if (instance == InstanceLock::HeldByAnother) {
        const QString handOver = JobFilePath().isEmpty() ? QStringLiteral("nul") : JobFilePath();
        RegistryWrite(REG_NEW_FILE, 0, 0, handOver);
        return StartupResult::SecondInstance;
    }

    if (cl.protocol) {
        const QString protocolPath = WithExtension(TheStartup().programPath, "PRO");
        TheStartup().konPath = WithExtension(TheStartup().programPath, "KON");
        RotateProtocolGenerations(protocolPath);
        if (!ProtocolStart(protocolPath, TheStartup().versionText)) {
            // Without its header the log still takes lines.
            TheProtocolLog().fileName = protocolPath;
            TheProtocolLog().seq = 0;
        }
    } else {
        TheStartup().konPath.clear();
        ProtocolStart(QString(), TheStartup().versionText);
    }

    for (const SwitchRow& s : kSwitches)
        if (s.logLine && cl.*(s.flag))
            ProtocolLog(QString::fromLatin1(s.logLine));
    RemoveLeftovers();
    if (!TheRegistry().noRegistry)
        RegistryWrite(REG_EXE_PATH, 0, 0, TheStartup().programPath);

    int32_t oem = 0;
    if (RegistryRead(REG_OEM_PIC, &oem))
        TheStartup().showOemPicture = oem;

    ProtocolLog(QStringLiteral("First Instance"));
    return StartupResult::Run;
}
