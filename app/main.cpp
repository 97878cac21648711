#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#include "core/JobFile.h"
#include "components/DispatchTrace.h"
#include "components/OpenGl.h"
#include "GuiOperatorSeam.h"
#include "Home.h"
#include "Korvant.h"
#include "MainViews.h"
#include "components/ScreenMetrics.h"
#include "ProgramRoot.h"
#include "engine/EngineCore.h"
#include "ProtocolLog.h"
#include "Registry.h"
#include "SettingsFile.h"
#include "Startup.h"

namespace {

// How long the values that say the program has ended wait for a settings file
// that another program holds, after everything else was given up.
constexpr int kEndValuesPatienceMs = 30000;

int g_SignalPipe[2] = {-1, -1};
// A request to end that came before the main window existed.
bool g_QuitRequested = false;

void OnQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_SignalPipe[0], &byte, 1);
}

// SIGTERM and SIGINT close the main window as the operator would, so the
// program ends through its normal shutdown (protocol flushed, lock released).
void QuitOnSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_SignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_SignalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(g_SignalPipe[1], &byte, 1);
        // An open box first, so that the loop it runs gives way; the window
        // closes once control is back in the main loop.
        // A box that only its own buttons may close (the error box) ends too.
        for (int i = 0; i < 20; ++i) {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                break;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(QDialog::Rejected);
            else if (!modal->close())
                break;
        }
        g_QuitRequested = true;
        QTimer::singleShot(0, qApp, [] {
            // Other windows (a welcome screen, a panel) do not keep the
            // program once the main window agreed to close.
            if (TheForms().KorvantForm && TheForms().KorvantForm->close())
                QCoreApplication::exit(0);
        });
    });
    struct sigaction sa = {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

// A start that cannot go on says why: on stderr always, and in a box when
// there is a screen to show it on.
void ReportStartFailure(const QString& text)
{
    std::fprintf(stderr, "korvant: %s\n", qPrintable(text));
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::critical(nullptr, QStringLiteral("Korvant"), text);
}

int RunWindows()
{
    MakeProgramWindows();
    // A job named on the command line waits for the main tick.
    if (!JobFilePath().isEmpty())
        TheForms().KorvantForm->PendingFileLoad = true;
    if (g_QuitRequested) {
        // Asked to end during the start-up: the window goes without being shown.
        TheForms().KorvantForm->close();
    } else if (TheStartup().startMinimized) {
        TheForms().KorvantForm->showMinimized();
    } else {
        TheForms().KorvantForm->show();
    }
    if (g_QuitRequested)
        QTimer::singleShot(0, TheForms().KorvantForm, [] { TheForms().KorvantForm->close(); });
    const int rc = TheForms().KorvantForm->isVisible() ? QApplication::exec() : 0;
    FreeProgramWindows();
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    // The program's parts: built here, handed out through their accessors, and
    // gone after the application object.
    ScopedProgramRoot root;
    QApplication app(argc, argv);
    // The driver loads while the windows are built; the view takes the answer.
    OpenGlCheckInBackground openGlCheck;
    // Boxes of every layer are shown as windows from here on.
    InstallGuiOperatorSeam();
    // What the headless layers call of the windows, up to the program's very end.
    static MainViews views;
    InstallViews(&views);
    // From the very start, so that a request to end is never lost: it is
    // carried out once the windows run.
    QuitOnSignals();
    QString error;
    QString warning;
    if (!EnsureKorvantHome(&error, &warning)) {
        ReportStartFailure(error);
        return 1;
    }
    // The built-in engine keeps its files in the home folder, fixed now: loading
    // a job changes the current folder.
    SetEngineWorkDir(QDir(KorvantHome()).absolutePath().toStdString());
    if (!warning.isEmpty())
        std::fprintf(stderr, "korvant: %s\n", qPrintable(warning));
    // Before any window exists: the start-up reads stored window positions
    // against these figures, and without them every position would be dropped.
    StoreScreenMetrics();
    switch (ProgramStartup(app.arguments().mid(1), &error)) {
    case StartupResult::Run:
        break;
    case StartupResult::SecondInstance:
        // The hand-over must be in the file before this process is gone.
        FinishSettingsWrites(5000, false);
        return 0;
    case StartupResult::Failed:
        ReportStartFailure(error);
        return 1;
    }
    int rc = 0;
    // For the window benchmarks only: what the event loop spends its CPU on.
    std::unique_ptr<DispatchTrace> trace(DispatchTrace::FromEnvironment(nullptr));
    try {
        rc = RunWindows();
    } catch (const std::exception& e) {
        ProtocolLog(QStringLiteral("Exception: %1").arg(QString::fromLocal8Bit(e.what())));
        ProtocolFlush();
        std::fprintf(stderr, "korvant: %s\n", e.what());
        rc = 1;
    } catch (...) {
        ProtocolLog(QStringLiteral("Exception"));
        ProtocolFlush();
        std::fprintf(stderr, "korvant: unexpected exception\n");
        rc = 1;
    }
    // What the store still holds reaches the file before the lock is released;
    // the values that say the program has ended wait longest for it.
    if (!FinishRegistryWrites(5000, kEndValuesPatienceMs))
        ProtocolFlush();
    ReleaseSingleInstance();
    return rc;
}
