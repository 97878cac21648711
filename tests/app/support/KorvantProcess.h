// The built program run as a process against the test's home folder, and the
// values of the remote-control interface through which another program sees
// and drives it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <climits>
#include <gtest/gtest.h>
#include <string>

class TestHome;

class KorvantProcess : public QProcess {
public:
    // On the offscreen platform unless another is named (e.g. "xcb" on a display).
    // Started in workingDir when one is given.
    explicit KorvantProcess(const QStringList& args, const QString& platform = QStringLiteral("offscreen"),
                            const QString& workingDir = QString());
    ~KorvantProcess() override;
    // Asks the program to end as a window manager would and waits for it.
    void Quit();
};

QString ProgramBinary();

// A value of the main group as the running program last left it; empty when
// it is missing.
QString StatusText(const char* name);
// The same as a number; `missing` when it is missing or not a number.
int StatusNumber(const char* name, int missing = INT_MIN);

// Writes one value as another program does: through the shipped writer.
void SetRemoteValue(const char* name, const QString& value);

using ParameterValues = QList<QPair<QByteArray, QByteArray>>;
// Writes a parameter file of the home from its shipped template (korvant.KTI
// for korvant.KVI, korvant.KTW for korvant.KVW), with the given values in
// place of the template's.
void WriteParameterFile(const TestHome& home, const QString& name, const ParameterValues& values);

// Starts the job named on the command line as far as an operator would see it
// loaded: the start-up check's error 9 (the built-in engine names itself with a
// letter the check does not know) acknowledged through ErrorQuit, then the job
// loaded in program mode 1 with no error open.
::testing::AssertionResult ReachJobLoaded(const KorvantProcess& program, const QString& job, int limitMs);

// The end of the protocol log, to explain a failure.
std::string ProtocolTail(const TestHome& home);
