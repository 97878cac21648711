/*
 * Gives tests a private home folder, file reading and writing, a bounded wait and a file size
 * limit. The scoped classes change process-wide state in their constructors and put it back in
 * their destructors, so nested objects must end in reverse order. The folder lookups read the
 * environment at each call, falling back to paths fixed at build time.
 */
#include "TestHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

#include "Home.h"
#include "SettingsFile.h"
#include "Texts.h"

TestHome::TestHome(bool seed)
    : m_oldHome(qgetenv("KORVANT_HOME")), m_hadHome(qEnvironmentVariableIsSet("KORVANT_HOME"))
{
    qputenv("KORVANT_HOME", m_dir.path().toLocal8Bit());
    if (seed) {
        qputenv("KORVANT_DATA", (buildDir() + "/share/korvant").toLocal8Bit());
        EnsureKorvantHome();
    }
}

TestHome::~TestHome()
{
    // The values the test stored reach its home before the home goes.
    FlushSettings(3000);
    if (m_hadHome)
        qputenv("KORVANT_HOME", m_oldHome);
    else
        qunsetenv("KORVANT_HOME");
}

// A variable set to an empty value counts as unset.
static QString envOr(const char* name, const QString& fallback)
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? fallback : QString::fromLocal8Bit(v);
}

QString TestHome::sourceDir() { return envOr("KORVANT_SOURCE_DIR", KORVANT_SOURCE_DIR_DEFAULT); }
QString TestHome::buildDir() { return envOr("KORVANT_BUILD_DIR", KORVANT_BUILD_DIR_DEFAULT); }
QString TestHome::samplesDir()
{
    return envOr("KORVANT_SAMPLES", sourceDir() + "/../shared/samples");
}

ShippedTexts::ShippedTexts() { LoadLanguageFilesFrom(TestHome::sourceDir() + "/data"); }

ShippedTexts::~ShippedTexts()
{
    SetLanguageIndex(0);
    LoadLanguageFilesFrom(QString());
}

QString TestHome::sampleFile(const QString& relative)
{
    for (const QString& dir : {sourceDir() + "/tests/data/samples", samplesDir()}) {
        const QString path = dir + '/' + relative;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QByteArray ReadWholeFile(const QString& path)
{
    QFile f(path);
    // A file that can't be opened gives the same result as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteWholeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed assertion leaves only this function; the calling test runs on unless it checks for
    // fatal failures.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(data);
}

bool WaitUntil(const std::function<bool()>& done, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Lets events queued for this thread arrive, which `done` may depend on.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

QStringList ProtocolLogTexts(const QString& path)
{
    const QString all = QString::fromUtf8(ReadWholeFile(path));
    QStringList texts;
    for (const QString& line : all.split('\n', Qt::SkipEmptyParts)) {
        // The search starts past the first colon, so "7: 12:30:05:   Start" is cut at index 11 and
        // yields "Start".
        const int at = line.indexOf(QStringLiteral(":   "), line.indexOf(':') + 1);
        if (at >= 0)
            texts.append(line.mid(at + 4));
    }
    return texts;
}

QString Utf16Le(const QByteArray& bytes)
{
    QString text;
    // An odd last byte is dropped; uchar keeps bytes from 0x80 up from sign-extending into the
    // other half.
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8))));
    return text;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes)
{
    // With the signal's default action, a write past the limit would end the process instead of
    // failing.
    m_previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_savedCur = limit.rlim_cur;
    // Only the soft limit drops; the hard one stays, so the destructor may raise it again.
    limit.rlim_cur = bytes;
    m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = m_savedCur;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_previous);
}
