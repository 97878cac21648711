#include "FuzzSupport.h"

#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <unistd.h>

#include "core/OperatorSeam.h"
#include "core/Views.h"

namespace {
// Removed at exit, so that long runs leave no home folders behind.
struct HomeFolder {
    QString path;
    HomeFolder()
    {
        // The program syncs every file it replaces; in memory that costs nothing.
        const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm")
                                                                                 : QDir::tempPath();
        path = base + "/korvant_fuzz_home_" + QString::number(getpid());
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        qputenv("KORVANT_HOME", QFile::encodeName(path));
    }
    ~HomeFolder() { QDir(path).removeRecursively(); }
};
} // namespace

const QString& FuzzHome()
{
    static HomeFolder home;
    return home.path;
}

void FuzzEnvironment()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // A fuzzer has no windows; one that wants a view installs its own after this.
    static NoWindowViews views;
    InstallViews(&views);
    FuzzHome();
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
    // Error boxes (an empty job, a bad value, ...) are answered at once, without a display.
    if (!dynamic_cast<ScriptedOperatorSeam*>(&Operator())) {
        static ScriptedOperatorSeam answerAtOnce;
        answerAtOnce.keepAsked = false;
        SetOperatorSeam(&answerAtOnce);
    }
}

bool WriteFuzzFile(const QString& path, const uint8_t* data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 n = size ? f.write(reinterpret_cast<const char*>(data), qint64(size)) : 0;
    return n == qint64(size);
}
