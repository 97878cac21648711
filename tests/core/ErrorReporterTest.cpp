/*
 * Checks how an error code becomes the texts for the log, the box and the protocol, and what
 * ShowErrorMessage does around the box it raises. Short texts are planted in the global text
 * table, so the expected strings follow from the text ids set here. Whatever must hold while a box
 * is open is sampled in boxes.onAsk, which runs in the middle of ShowErrorMessage; checks after
 * the call see the state left by the acknowledgement. Texts, parameters and link status are
 * globals, so a test's changes have to be undone.
 */
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "CoreFixture.h"
#include "FahrMeldung.h"
#include "MachineState.h"
#include "ParamChangeLog.h"
#include "link/MachineStatus.h"
#include "Startup.h"

namespace {

class ErrorReporterTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // The table is indexed by section, text id and language. One language at index 0 is enough
        // here, and id 0 of section 2 becomes the box heading.
        TheTexts().lastLanguageIndex = 0;
        TheTexts().table[2][0][0] = "Fehler";
        TheTexts().table[3][0][0] = "OK";
        const struct {
            int id;
            const char* text;
        } texts[] = {{17, "Fehler Nr."}, {49, "Ungültiger Wert in Zeile"}, {6, "Parameterwert"},
                     {26, "Kommando"},   {29, "Modus"},                      {21, "Modus ungültig"},
                     {64, "Include: "},  {43, "keine Antwort"},               {61, "USB"},
                     {8, "seriell"},     {47, "Endstufen"},                   {42, "Speicher"}};
        for (const auto& t : texts)
            TheTexts().table[2][t.id][0] = QString::fromUtf8(t.text);
    }
    void TearDown() override
    {
        // These globals outlive the test object, so they go back to neutral values here, while the
        // base class is still set up.
        LoadLanguageFilesFrom(QString());
        TheMachineState().controllerFamily = 0;
        LinkMachineStatus().controllerUsb = false;
        TheStartup().inProcessLink = true;
        LinkMachineStatus().statusDrivesFlag = false;
        CoreTest::TearDown();
    }
};

TEST_F(ErrorReporterTest, TextsOfTheCodes)
{
    struct Case {
        int code, a;
        const char* b;
        const char* log;
        const char* box;
        const char* protocol;
    };
    // Error codes are not text ids: code 58 uses text 49, and code 6 has no text of its own
    // although text 6 exists, so it falls back to "Fehler Nr." like 300 and -4. For 58 the number
    // 17 goes into the box and protocol but not into the log. For 228, 231 and 64 the protocol
    // repeats the log line with its prefix; in the other rows it equals the box text.
    const Case cases[] = {
        {58, 17, "", "*** ERROR *** Ungültiger Wert in Zeile", "Ungültiger Wert in Zeile - 17",
         "Ungültiger Wert in Zeile - 17"},
        {7, 0, "GMX", "*** ERROR *** Parameterwert", "Parameterwert - GMX", "Parameterwert - GMX"},
        {228, 0, "", "*** ERROR *** Modus", "Kommando", "*** ERROR *** Modus"},
        {231, 0, "", "*** ERROR *** Kommando", "Modus ungültig", "*** ERROR *** Kommando"},
        {64, 0, "inc.nc", "*** ERROR *** Include: inc.nc", "inc.nc", "*** ERROR *** Include: inc.nc"},
        {300, 0, "", "*** ERROR *** Fehler Nr.300", "Fehler Nr. - 300", "Fehler Nr. - 300"},
        {-4, 0, "", "*** ERROR *** Fehler Nr.-4", "Fehler Nr. - -4", "Fehler Nr. - -4"},
        {6, 0, "", "*** ERROR *** Fehler Nr.6", "Fehler Nr. - 6", "Fehler Nr. - 6"},
    };
    for (const Case& c : cases) {
        const ErrorTexts t = ErrorTextsFor(c.code, c.a, QString::fromUtf8(c.b));
        EXPECT_EQ(t.log, QString::fromUtf8(c.log)) << c.code;
        EXPECT_EQ(t.box, QString::fromUtf8(c.box)) << c.code;
        EXPECT_EQ(t.protocol, QString::fromUtf8(c.protocol)) << c.code;
    }
    // Code 64 brings its own heading, which is why its box text is the bare file name.
    EXPECT_EQ(ErrorTextsFor(64, 0, "x").heading, "Include: ");
}

TEST_F(ErrorReporterTest, Error100TextFollowsTheLink)
{
    // The states build on each other, so the order of these steps matters. The drives flag stays
    // set when inProcessLink goes false, yet the text changes from "Endstufen" to "seriell": the
    // kind of link is decided first. The drives flag counts only with the in-process link.
    EXPECT_EQ(ErrorTextsFor(100, 0, {}).box, "keine Antwort");
    LinkMachineStatus().statusDrivesFlag = true;
    EXPECT_EQ(ErrorTextsFor(100, 0, {}).box, "Endstufen");
    TheStartup().inProcessLink = false;
    EXPECT_EQ(ErrorTextsFor(100, 0, {}).box, "seriell");
    TheMachineState().controllerFamily = 2;
    LinkMachineStatus().controllerUsb = true;
    EXPECT_EQ(ErrorTextsFor(100, 0, {}).box, "USB");
}

TEST_F(ErrorReporterTest, Error58ShowsTheLineAndLogsWithoutPrefixAfterTheBox)
{
    QStringList logWhileOpen;
    int modeWhileOpen = -1, errorNoWhileOpen = -1;
    // Runs while the box is open. Mode and error number must be sampled here, because both are
    // back at their resting values once ShowErrorMessage returns.
    boxes.onAsk = [&](OperatorRequest&) {
        modeWhileOpen = TheModes().currentMode;
        errorNoWhileOpen = ReadInt(REG_ERROR_NO);
        logWhileOpen = ProtocolTexts();
        return OPERATOR_OK;
    };
    ShowErrorMessage(58, 17, QString());
    ASSERT_EQ(boxes.asked.size(), 1u);
    const OperatorRequest& box = boxes.asked[0];
    EXPECT_EQ(box.kind, OperatorBoxKind::Error);
    EXPECT_EQ(box.heading, "Fehler");
    EXPECT_EQ(box.text, QString::fromUtf8("Ungültiger Wert in Zeile - 17"));
    ASSERT_NE(box.button(OPERATOR_OK), nullptr);
    EXPECT_TRUE(box.button(OPERATOR_OK)->visible);
    EXPECT_FALSE(box.button(OPERATOR_CANCEL)->visible);
    EXPECT_EQ(modeWhileOpen, MODE_ERROR_BOX);
    EXPECT_EQ(errorNoWhileOpen, 58);
    // The protocol line comes after the acknowledgement, so it must still be absent here and
    // present below, in parentheses and without the "*** ERROR ***" prefix.
    EXPECT_FALSE(logWhileOpen.contains(QString::fromUtf8("(Ungültiger Wert in Zeile - 17)")));

    EXPECT_EQ(ReadInt(REG_ERROR_NO), 0);
    EXPECT_EQ(ReadInt(REG_IS_LIVE), 0);
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    EXPECT_EQ(TheMessageWindows().errorBox, nullptr);
    EXPECT_TRUE(ProtocolTexts().contains(QString::fromUtf8("(Ungültiger Wert in Zeile - 17)")));
}

TEST_F(ErrorReporterTest, IntegrationVariant6KeepsTheErrorFileWhileTheBoxIsOpen)
{
    const QString errFile = TheStartup().errPath;
    QByteArray whileOpen;
    boxes.onAsk = [&](OperatorRequest&) {
        whileOpen = ReadWholeFile(errFile);
        return OPERATOR_OK;
    };
    // With P_OEM at 6 the error file exists just as long as the box is open. Its line is the code,
    // two spaces and the log text, which for code 42 is the bare prefix because none of the texts
    // planted in SetUp belongs to it.
    ParamTable[P_OEM].value = 6;
    ShowErrorMessage(42, 0, 0);
    EXPECT_EQ(whileOpen, QByteArray("42  *** ERROR *** \n"));
    EXPECT_FALSE(QFile::exists(errFile));

    // With another variant the reporter neither needs nor owns the file, so one that is already
    // there must survive the acknowledgement.
    ParamTable[P_OEM].value = 0;
    WriteWholeFile(errFile, "left by someone");
    ShowErrorMessage(42, 0, 0);
    EXPECT_TRUE(QFile::exists(errFile));
}

// A link planted where the error file goes is replaced, not written through:
// the file it names outside the home keeps its bytes.
TEST_F(ErrorReporterTest, Variant6ErrorFileReplacesALinkInsteadOfWritingWhereItLeads)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString outside = elsewhere.filePath("victim.txt");
    WriteWholeFile(outside, "keep me");
    const QString errFile = TheStartup().errPath;
    ASSERT_TRUE(QFile::link(outside, errFile));
    QByteArray whileOpen;
    // Starts as false so that the test also fails if the box is never raised.
    bool regularWhileOpen = false;
    boxes.onAsk = [&](OperatorRequest&) {
        whileOpen = ReadWholeFile(errFile);
        regularWhileOpen = !QFileInfo(errFile).isSymLink();
        return OPERATOR_OK;
    };
    ParamTable[P_OEM].value = 6;
    ShowErrorMessage(42, 0, 0);
    EXPECT_EQ(whileOpen, QByteArray("42  *** ERROR *** \n"));
    EXPECT_TRUE(regularWhileOpen);
    EXPECT_EQ(ReadWholeFile(outside), QByteArray("keep me"));
    // The target outside still exists, so a link left behind would count as existing here.
    EXPECT_FALSE(QFileInfo::exists(errFile));
}

TEST_F(ErrorReporterTest, OperatingLogGetsTheLogTextWhenLogIsSet)
{
    TheOperatingLog().fileName = home.file("korvant.LOG");
    ShowErrorMessage(300, 0, 0);
    // The first call, made before P_LOG is 1, must leave no file at all; the single line break
    // counted below shows that its text was not kept back and written later.
    EXPECT_FALSE(QFile::exists(TheOperatingLog().fileName));
    ParamTable[P_LOG].value = 1;
    ShowErrorMessage(300, 0, 0);
    const QByteArray log = ReadWholeFile(TheOperatingLog().fileName);
    EXPECT_TRUE(log.endsWith("   *** ERROR *** Fehler Nr.300\n")) << log.constData();
    EXPECT_EQ(log.count('\n'), 1);
    TheOperatingLog().fileName.clear();
}

TEST_F(ErrorReporterTest, Error14ClosesTheMainWindowAfterTheAcknowledgement)
{
    QStringList order;
    boxes.onAsk = [&](OperatorRequest&) {
        order << "box";
        return OPERATOR_OK;
    };
    TestViews().on.CloseMainWindow = [&] { order << "close"; };
    ShowErrorMessage(14, 0, 0);
    // The operator has to see the message before the window goes, so closing waits for the answer
    // to the box.
    EXPECT_EQ(order, (QStringList{"box", "close"}));
}

TEST_F(ErrorReporterTest, Error100TakesTheLinkOfflineBeforeTheBoxShows)
{
    TheConnectionStatus().linkOffline = false;
    bool offlineWhileOpen = false;
    boxes.onAsk = [&](OperatorRequest&) {
        offlineWhileOpen = TheConnectionStatus().linkOffline;
        return OPERATOR_OK;
    };
    ShowErrorMessage(100, 0, 0);
    EXPECT_TRUE(offlineWhileOpen);
    EXPECT_TRUE(TheConnectionStatus().linkOffline);
    EXPECT_TRUE(TheLinkLoss().latched);
    // Taking the link offline must not raise a box of its own on top of this one.
    EXPECT_EQ(boxes.asked.size(), 1u);
}

} // namespace
