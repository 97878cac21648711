/*
 * Runs the built program as a child process and talks to it through the settings, which both sides
 * share. A test writes its parameter files first, then constructs the process, which flushes the
 * settings and starts at once. ReachJobLoaded polls the status values until start-up error 9
 * appears, acknowledges it and waits for the job; Quit ends the run. A failed assertion in one of
 * the void helpers returns from that helper alone, so the calling test goes on.
 */
#include "KorvantProcess.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include "SettingsFile.h"
#include "TestHome.h"

QString ProgramBinary() { return TestHome::buildDir() + "/bin/korvant"; }

KorvantProcess::KorvantProcess(const QStringList& args, const QString& platform, const QString& workingDir)
{
    if (!workingDir.isEmpty())
        setWorkingDirectory(workingDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", platform);
    setProcessEnvironment(env);
    setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test killed by its time limit takes the program with it: a program in
    // a job run refuses a plain request to end.
    setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // What the test stored is in the file when the program starts.
    FlushSettings();
    start(ProgramBinary(), args);
}

KorvantProcess::~KorvantProcess()
{
    // Reached with a live program when a test stops before Quit or Quit times out. A kill cannot
    // be refused, and the wait collects the ended process.
    if (state() != QProcess::NotRunning) {
        kill();
        waitForFinished(5000);
    }
}

void KorvantProcess::Quit()
{
    terminate();
    ASSERT_TRUE(waitForFinished(30000));
}

QString StatusText(const char* name)
{
    // The shared pointer keeps the document alive while value points into it; the text is copied
    // out before the pointer goes.
    const std::shared_ptr<const SettingsDocument> doc = CurrentSettings();
    const QString* value = doc ? doc->Value(kSettingsMainGroup, QString::fromLatin1(name)) : nullptr;
    return value ? *value : QString();
}

int StatusNumber(const char* name, int missing)
{
    bool ok = false;
    // Empty text does not convert either, so a missing value and a non-number both end as
    // `missing`.
    const int n = StatusText(name).toInt(&ok);
    return ok ? n : missing;
}

void SetRemoteValue(const char* name, const QString& value)
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(TestHome::sourceDir() + "/scripts/korvant-set", {QString::fromLatin1(name), value});
    ASSERT_TRUE(writer.waitForFinished(30000)) << "korvant-set " << name;
    ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(writer.exitCode(), 0) << "korvant-set " << name;
}

void WriteParameterFile(const TestHome& home, const QString& name, const ParameterValues& values)
{
    QString templateName = name;
    templateName[templateName.size() - 2] = 'T';  // KVI -> KTI, KVW -> KTW
    const QByteArray shipped = ReadWholeFile(TestHome::sourceDir() + "/data/" + templateName);
    ASSERT_FALSE(shipped.isEmpty()) << templateName.toStdString();
    QList<QByteArray> lines = shipped.split('\n');
    for (const auto& [key, value] : values) {
        bool found = false;
        for (QByteArray& line : lines) {
            // The '=' belongs to the match: without it WF1 would also overwrite WF10 to WF19.
            if (line.startsWith(key + '=')) {
                line = key + '=' + value;
                found = true;
            }
        }
        // An unknown key ends the function before anything is written, so no half-changed file
        // appears.
        ASSERT_TRUE(found) << key.constData() << " is not in " << templateName.toStdString();
    }
    WriteWholeFile(home.file(name), lines.join('\n'));
}

::testing::AssertionResult ReachJobLoaded(const KorvantProcess& program, const QString& job, int limitMs)
{
    const auto alive = [&] { return program.state() == QProcess::Running; };
    // The wait also ends when the program dies, hence the second look at alive() to tell that from
    // success.
    if (!WaitUntil([&] { return StatusNumber("ErrorNo") == 9 || !alive(); }, limitMs) || !alive())
        return ::testing::AssertionFailure() << "no start-up error 9; State " << StatusNumber("State");
    SetRemoteValue("ErrorQuit", "1");
    const auto loaded = [&] {
        // All three must hold together: mode 1 or a cleared error alone does not show that this
        // job is the one loaded.
        return StatusNumber("State") == 1 && StatusNumber("ErrorNo") == 0 && StatusText("CurrentNCFile") == job;
    };
    if (!WaitUntil([&] { return loaded() || !alive(); }, limitMs) || !alive())
        return ::testing::AssertionFailure() << "job not loaded: State " << StatusNumber("State") << ", ErrorNo "
                                             << StatusNumber("ErrorNo") << ", CurrentNCFile "
                                             << StatusText("CurrentNCFile").toStdString();
    return ::testing::AssertionSuccess();
}

std::string ProtocolTail(const TestHome& home)
{
    return ReadWholeFile(home.file("korvant.PRO")).right(3000).toStdString();
}
