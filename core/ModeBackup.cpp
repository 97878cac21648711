// Mode 25: the automatic backup of the machine setup, once per run, into
// Backup/<controller id> below the home folder. Old backups are removed one per
// start when there are more than MAXBACK; only files this backup wrote (named
// by their time stamp) are counted and removed, never anything else there.
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include "ProgramRoot.h"
#include "CoreModes.h"
#include "Views.h"
#include "Home.h"
#include "MachineStatusView.h"
#include "MachineState.h"
#include "ParamTable.h"
#include "ProgramMode.h"
#include "ProtocolLog.h"

namespace {

// The mode's own state, once per run.
struct BackupMode {
    bool versionChecked = false;
    bool modernWindows = false;
    bool backupDone = false;
};

BackupMode& Backup()
{
    return ProgramRoot::Current().Part<BackupMode>();
}

// The machine-setup extension of the controller family.
QString SetupExtension() { return TheMachineState().controllerFamily == 0 ? QStringLiteral(".KVMS") : QStringLiteral(".KMS"); }

// "20" + yyMMdd-HHmmss: names sort by their time.
QString TimeStamp() { return QDateTime::currentDateTime().toString(QStringLiteral("'20'yyMMdd-HHmmss")); }

QStringList OwnBackups(const QDir& folder)
{
    const QRegularExpression own(QStringLiteral("^20\\d{6}-\\d{6}") +
                                 QRegularExpression::escape(SetupExtension()) + '$');
    QStringList names;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        if (own.match(name).hasMatch())
            names.append(name);
    return names;
}

void CheckWindowsVersion()
{
    if (Backup().versionChecked)
        return;
    Backup().versionChecked = true;
    // The version is logged for the record only: the gate it once was (an
    // operating system too old for the backup) has no counterpart here, and
    // a kernel numbered below 6 must not switch the backups off.
    const int version = TheViews().GetWindowsVersion();
    ProtocolLog(QStringLiteral("Windows Version: %1.%2").arg(version / 10).arg(version % 10));
    Backup().modernWindows = true;
}

void MakeBackup()
{
    ProtocolLog(QStringLiteral("Backup wird erstellt"));
    const QString path = HomePath(QStringLiteral("Backup/%1").arg(TheMachineStatus().controllerIdNumber));
    const QString stamp = TimeStamp();
    QDir folder(path);
    if (!folder.exists()) {
        QDir().mkpath(path);
    } else {
        const QStringList backups = OwnBackups(folder);
        ProtocolLogF("%ld Backups", static_cast<long>(backups.size()));
        if (backups.size() > Param(P_MAXBACK)) {
            folder.remove(backups.first());
            ProtocolLog(QStringLiteral("Backup ") + backups.first() + QStringLiteral(" gelöscht"));
        }
    }
    TheViews().SaveMachineSetup(folder.filePath(stamp + SetupExtension()));
}

} // namespace

void ResetBackupMode()
{
    Backup() = BackupMode{};
}

bool BackupTick()
{
    CheckWindowsVersion();
    if (Param(P_BACKENA) == 1 && Backup().modernWindows && !Backup().backupDone) {
        MakeBackup();
        Backup().backupDone = true;
        return false;  // the next tick pops
    }
    Zustand(ZUSTAND_POP);
    return true;
}
