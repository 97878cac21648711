// A fresh temporary home folder for one test, removed afterwards.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

class TestHome {
public:
    // Points $KORVANT_HOME at a new empty folder; seeds it from data/ when asked.
    explicit TestHome(bool seed = false);
    ~TestHome();
    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.path() + '/' + relative; }
    static QString sourceDir();   // the repository
    static QString buildDir();    // the CMake build folder
    static QString samplesDir();  // the shared real-world sample files
    // A real-world sample file by its path below the samples folder: the copy
    // carried in tests/data/samples when there is one, else the shared one;
    // empty when neither exists (a test then skips, see KORVANT_SAMPLE).
    static QString sampleFile(const QString& relative);

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    bool m_hadHome;
};

// Fixture form: every test gets its own home.
class HomeTest : public ::testing::Test {
protected:
    TestHome home;
};

// The texts of the shipped language files (data/ of the repository) while it
// lives; an empty text table afterwards, as a test without texts expects.
class ShippedTexts {
public:
    ShippedTexts();
    ~ShippedTexts();
    ShippedTexts(const ShippedTexts&) = delete;
    ShippedTexts& operator=(const ShippedTexts&) = delete;
};

QByteArray ReadWholeFile(const QString& path);
void WriteWholeFile(const QString& path, const QByteArray& data);
// The text of UTF-16 little-endian bytes, a byte-order mark included as a character.
QString Utf16Le(const QByteArray& bytes);

// The texts of the lines of a protocol log file, without number and time.
QStringList ProtocolLogTexts(const QString& path);

// Processes events until `done` holds or `limitMs` passed; whether it holds.
// For things that happen on other threads or in other processes.
bool WaitUntil(const std::function<bool()>& done, int limitMs = 20000);

// Every file this process writes is cut at `bytes` while it lives: a write
// that fails half-way, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return m_ok; }

private:
    unsigned long m_savedCur = 0;
    void (*m_previous)(int) = nullptr;
    bool m_ok = false;
};

// Sets `var` to the sample file `relative`, or skips the test, naming the file,
// when this checkout has no copy of it.
#define KORVANT_SAMPLE(var, relative)                                                               \
    const QString var = TestHome::sampleFile(relative);                                             \
    if (var.isEmpty())                                                                              \
    GTEST_SKIP() << "sample file " << QString(relative).toStdString()                               \
                 << " is not here (tests/data/samples, or the samples folder in $KORVANT_SAMPLES)"
