// The settings lock: when it asks, which words it accepts, how long an entry
// stays valid, and that no typed word ever reaches the protocol or the store.
#include "FilesFixture.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

#include "core/OperatorSeam.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/SettingsFile.h"
#include "files/SettingsLock.h"

namespace {

// The words machines leave the factory with; only the tests of the shipped
// defaults name them.
const char* const kFactoryWords[LOCK_WORD_COUNT] = {"tomfrabel", "pindrosame", "wexcanto",
                                                    "filmor", "brandimusek"};
const char* const kFactoryServiceWord = "krunal";

// Runs both locks against a scripted operator and a clock the tests move by hand. An acceptTick of
// 0 means that no entry is valid, so tests set it to 0 to force the next question; the clock
// starts at 1000, which keeps its readings apart from that 0. The protocol runs from SetUp on, so
// whatever a lock logs ends up below the home directory.
class SettingsLockTest : public FilesTest {
protected:
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam{&boxes};
    int asks = 0;

    void SetUp() override
    {
        FilesTest::SetUp();
        TheSettingsLock().acceptTick = 0;
        TheProtocolLog().msClock = 1000;
        ProtocolStart(home.file("KORVANT.PRO"), QStringLiteral("test"));
    }
    void TearDown() override
    {
        ProtocolStart(QString(), QString());
        FilesTest::TearDown();
    }

    // The operator types `word` and presses OK (or cancels when `ok` is false).
    void Type(const QString& word, bool ok = true)
    {
        // The handler stays in place and answers each later question the same way until Type is
        // called again; `asks` counts the questions. The word is captured by value because the
        // handler outlives this call. A box of another kind fails the test without being
        // dereferenced.
        boxes.onAsk = [this, word, ok](OperatorRequest& r) {
            ++asks;
            auto* panel = dynamic_cast<TPasswortpanel*>(r.box);
            EXPECT_NE(panel, nullptr);
            if (panel)
                panel->SetEntry(word);
            return ok ? OPERATOR_OK : OPERATOR_CANCEL;
        };
    }
};

TEST_F(SettingsLockTest, AsksOnlyWhenSwitchedOnOrInOemSix)
{
    struct Case { int pwak, oem; bool asks; };
    // PWAK at 1 asks with either OEM value tried here; at 0 only OEM 6 asks. The typed word is
    // wrong, so ParameterLock returns true exactly where it did not ask.
    const Case cases[] = {{0, 0, false}, {0, 3, false}, {0, 6, true}, {1, 0, true}, {1, 3, true}};
    for (const Case& c : cases) {
        ParamTable[P_PWAK].value = c.pwak;
        ParamTable[P_OEM].value = c.oem;
        TheSettingsLock().acceptTick = 0;
        asks = 0;
        Type(QStringLiteral("wrong"));
        const bool result = ParameterLock();
        EXPECT_EQ(asks != 0, c.asks) << c.pwak << "/" << c.oem;
        EXPECT_EQ(result, !c.asks) << c.pwak << "/" << c.oem;
    }
}

TEST_F(SettingsLockTest, AcceptsTheSelectedWordAndTheFirstOneWithCase)
{
    ParamTable[P_PWAK].value = 1;
    for (int selected = 0; selected < LOCK_WORD_COUNT; ++selected) {
        ParamTable[P_PWNO].value = selected;
        for (int word = 0; word < LOCK_WORD_COUNT; ++word) {
            // Without this an accepted word would stay valid and the next one would pass without
            // being looked at.
            TheSettingsLock().acceptTick = 0;
            Type(QString::fromLatin1(kFactoryWords[word]));
            // PWNO counts from 0. With PWNO 2 the words 0 and 2 open the lock and the other three
            // do not; with PWNO 0 only word 0 does.
            const bool expected = word == 0 || word == selected;
            EXPECT_EQ(ParameterLock(), expected) << "PWNO " << selected << " word " << word;
        }
    }
    ParamTable[P_PWNO].value = 2;
    TheSettingsLock().acceptTick = 0;
    // Differs from the selected word only in its capital letter and must be refused.
    Type(QStringLiteral("Wexcanto"));
    EXPECT_FALSE(ParameterLock());
    Type(QString::fromLatin1(kFactoryServiceWord));
    EXPECT_FALSE(ParameterLock()) << "the service word does not open the parameter lock";
    Type(QString::fromLatin1(kFactoryWords[2]), false);
    EXPECT_FALSE(ParameterLock()) << "Abbruch refuses whatever was typed";
}

TEST_F(SettingsLockTest, AcceptedEntryStaysValidForPwdaMinutes)
{
    ParamTable[P_PWAK].value = 1;
    // Five minutes are 300000 ms. After 180000 ms the entry still holds and no box appears; after
    // 360000 ms it has run out. The use at three minutes does not renew it, or only 180000 ms
    // would have passed at the second check.
    ParamTable[P_PWDA].value = 5;
    Type(QString::fromLatin1(kFactoryWords[0]));
    ASSERT_TRUE(ParameterLock());
    asks = 0;
    TheProtocolLog().msClock += 3 * 60000;
    EXPECT_TRUE(ParameterLock());
    EXPECT_EQ(asks, 0);
    TheProtocolLog().msClock += 3 * 60000;
    Type(QStringLiteral("nope"));
    EXPECT_FALSE(ParameterLock());
    EXPECT_EQ(asks, 1);
    // A refusal leaves no valid time behind, so the next call asks again.
    EXPECT_EQ(TheSettingsLock().acceptTick, 0);
}

TEST_F(SettingsLockTest, ServiceWordOpensBothAndARefusalClosesBoth)
{
    ParamTable[P_PWAK].value = 1;
    ParamTable[P_PWDA].value = 10;
    Type(QString::fromLatin1(kFactoryWords[0]));
    EXPECT_FALSE(SystemLock()) << "only the service word opens the service controls";
    Type(QString::fromLatin1(kFactoryServiceWord));
    ASSERT_TRUE(SystemLock());
    asks = 0;
    // Both locks share one valid time. The service word typed into the parameter lock is refused,
    // but once it has opened the service controls, the parameter lock lets the operator through
    // without a question.
    EXPECT_TRUE(ParameterLock());
    EXPECT_EQ(asks, 0);
    TheSettingsLock().acceptTick = 0;
    Type(QStringLiteral("wrong"));
    EXPECT_FALSE(SystemLock());
    asks = 0;
    Type(QString::fromLatin1(kFactoryWords[0]));
    EXPECT_TRUE(ParameterLock());
    EXPECT_EQ(asks, 1) << "the refusal ended the valid time";
}

TEST_F(SettingsLockTest, WordsNeverReachTheProtocolOrTheStore)
{
    // The steps below take an accepted word, a refused one and a changed one through the lock, so
    // that each of them had a chance to leave a trace in a file.
    ParamTable[P_PWAK].value = 1;
    ParamTable[P_PWNO].value = 3;
    Type(QString::fromLatin1(kFactoryWords[3]));
    ASSERT_TRUE(ParameterLock());
    TheSettingsLock().acceptTick = 0;
    Type(QStringLiteral("guessedword"));
    ASSERT_FALSE(ParameterLock());
    // SetLockWord and LockWordSetting count words from 1, PWNO from 0: word 4 is the one that PWNO
    // 3 selects.
    ASSERT_TRUE(SetLockWord(4, QStringLiteral("newmachineword")));
    TheSettingsLock().acceptTick = 0;
    ParamTable[P_PWNO].value = 3;
    Type(QStringLiteral("newmachineword"));
    EXPECT_TRUE(ParameterLock());
    TheSettingsLock().acceptTick = 0;
    Type(QString::fromLatin1(kFactoryWords[3]));
    EXPECT_FALSE(ParameterLock()) << "the new word replaced the factory one";
    // Protocol and settings are both written out before the search, since text still held in
    // memory would escape it.
    ProtocolFlush();
    ASSERT_TRUE(FlushSettings()); // the settings file as it is once written

    QStringList typed = {QStringLiteral("guessedword"), QStringLiteral("newmachineword")};
    for (const char* w : kFactoryWords)
        typed << QString::fromLatin1(w);
    QDirIterator it(home.path(), QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray content = ReadWholeFile(path);
        ++files;
        for (const QString& word : typed)
            EXPECT_FALSE(content.contains(word.toUtf8())) << path.toStdString();
    }
    // Guards against an empty search: with no files found, the loop above would pass without
    // checking anything.
    EXPECT_GE(files, 2) << "protocol and settings file were written";
    QString stored;
    ASSERT_TRUE(SettingsReadText(LockWordSetting(4), &stored));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("pbkdf2-sha256$")));
}

TEST_F(SettingsLockTest, MalformedStoredHashMatchesNothing)
{
    const QByteArray salt("0123456789abcdef");
    // The count given here becomes the field between the dollar signs, which the last malformed
    // case below replaces with a letter.
    const QString good = HashLockWord(QStringLiteral("abc"), salt, 10);
    EXPECT_TRUE(LockWordMatches(QStringLiteral("abc"), good));
    EXPECT_FALSE(LockWordMatches(QStringLiteral("abd"), good));
    // Covers a null string, the bare word without a hash, another algorithm name, a count of 0 and
    // a count that is no number. The bare word equals the typed one, so a plain comparison of the
    // two would be caught.
    for (const QString& bad : {QString(), QStringLiteral("abc"), QStringLiteral("md5$1$x$y"),
                               QStringLiteral("pbkdf2-sha256$0$MDEy$MDEy"),
                               QString(good).replace(QStringLiteral("$10$"), QStringLiteral("$x$"))})
        EXPECT_FALSE(LockWordMatches(QStringLiteral("abc"), bad)) << bad.toStdString();
    // An emptied setting falls back to the factory word rather than opening the lock.
    ParamTable[P_PWAK].value = 1;
    // Setting and entry are both empty here, and two empty strings being equal must not open the
    // lock.
    SettingsWriteText(LockWordSetting(1), QString());
    Type(QString());
    EXPECT_FALSE(ParameterLock());
}

} // namespace
