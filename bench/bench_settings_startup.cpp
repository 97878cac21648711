// The whole program started side by side on a plain home and on one whose
// korvant.ini other programs grew to 60 000 values, each time up to its
// start-up check (the check's error 9 seen in korvant.ini, as a supervising
// program sees it), in alternating runs. Prints each side's median and their
// ratio; exits nonzero when the large file starts slower than 1.5 times the
// plain one, or when a start does not reach the check.
//
//   bench_settings_startup [runs] [program]      (7 runs of each; build/bin/korvant)
#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kForeignValues = 60000;
constexpr double kAllowedRatio = 1.5;

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// A start that another program watches: milliseconds from the start of the
// process until korvant.ini says the start-up check has reached its box; -1 when
// it did not within a minute. The program is ended as a window manager would.
double TimeToStartupCheck(const QString& program, const QString& home)
{
    const QString ini = home + "/korvant.ini";
    // A previous run that ended inside the box must not count for this one.
    QByteArray before = ReadAll(ini);
    if (before.contains("\nErrorNo=9\n")) {
        before.replace("\nErrorNo=9\n", "\nErrorNo=0\n");
        WriteAll(ini, before);
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORVANT_HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(program, {"-m"});
    if (!p.waitForStarted(10000))
        return -1;
    double ms = -1;
    QDateTime seen;
    qint64 seenSize = -1;
    while (clock.elapsed() < 60000 && p.state() == QProcess::Running) {
        const QFileInfo info(ini);
        if (info.exists() && (info.lastModified() != seen || info.size() != seenSize)) {
            seen = info.lastModified();
            seenSize = info.size();
            if (ReadAll(ini).contains("\nErrorNo=9\n")) {
                ms = clock.nsecsElapsed() / 1e6;
                break;
            }
        }
        QThread::msleep(2);
    }
    p.terminate();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return ms;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                     : QStringLiteral(KORVANT_BUILD_DIR_DEFAULT "/bin/korvant");
    QTemporaryDir plain, large;
    QByteArray grown = "[Korvant]\n";
    for (int i = 0; i < kForeignValues; ++i)
        grown += "Foreign" + QByteArray::number(i) + "=value number " + QByteArray::number(i) + "\n";
    WriteAll(large.path() + "/korvant.ini", grown);
    QFile::setPermissions(large.path() + "/korvant.ini", QFile::ReadOwner | QFile::WriteOwner);

    // One start of each first: it seeds the home folders and warms the caches.
    TimeToStartupCheck(program, plain.path());
    TimeToStartupCheck(program, large.path());
    std::vector<double> plainMs, largeMs;
    for (int i = 0; i < runs; ++i) {
        const double a = TimeToStartupCheck(program, plain.path());
        const double b = TimeToStartupCheck(program, large.path());
        std::printf("run %d: plain %.0f ms, %d values %.0f ms\n", i + 1, a, kForeignValues, b);
        std::fflush(stdout);
        if (a < 0 || b < 0) {
            std::printf("a start did not reach its start-up check\n");
            return 1;
        }
        plainMs.push_back(a);
        largeMs.push_back(b);
    }
    const double ratio = Median(largeMs) / Median(plainMs);
    std::printf("korvant.ini of %d values: median %.0f ms to the start-up check, plain %.0f ms: %.2f times "
                "(allowed %.1f); file %lld bytes\n",
                kForeignValues, Median(largeMs), Median(plainMs), ratio, kAllowedRatio,
                static_cast<long long>(QFileInfo(large.path() + "/korvant.ini").size()));
    const bool kept = ReadAll(large.path() + "/korvant.ini").contains("\nForeign59999=value number 59999\n");
    if (!kept)
        std::printf("the other programs' values were lost\n");
    return ratio <= kAllowedRatio && kept ? 0 : 1;
}
