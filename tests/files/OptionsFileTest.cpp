// A job's optimiser options file <job>.KVO.
#include <gtest/gtest.h>

#include <QFile>

#include "FilesFixture.h"
#include "core/ParamIndex.h"
#include "files/OptionsFile.h"
#include "files/ParamFiles.h"

namespace {

class OptionsFileTest : public FilesTest {};

TEST_F(OptionsFileTest, ValuesAreSetWithinTheirLimitsWithOneErrorPerBadLine)
{
    // `value` is what the record holds after the read and `errors` what valueErrors has counted.
    // KMANFAHR starts each case at 0, so a 0 there means that the line changed nothing.
    const struct {
        const char* line;
        int index;
        int32_t value;
        int errors;
    } cases[] = {
        {"KMANFAHR=1200", P_KMANFAHR, 1200, 0},
        {"KMANFAHR=70000", P_KMANFAHR, 50000, 1},  // above the maximum
        {"KMSKALIERENX=-5", P_KMSKALIERENX, ParamTable[P_KMSKALIERENX].minValue, 1},
        {"KMANFAHR=abc", P_KMANFAHR, 0, 1},  // left as it was
        {"KMANFAHR", P_KMANFAHR, 0, 1},
        {"* KMANFAHR=7", P_KMANFAHR, 0, 0},  // a comment
        // Anything but an option is left as it was, without an error.
        {"WBD1=45", P_WBD1, ParamDefault(P_WBD1).value, 0},
        {"WBD1=120", P_WBD1, ParamDefault(P_WBD1).value, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The table is reset for each case so that no value carries over and the WBD1 rows can be
        // compared with the default. KMANFAHR is zeroed after the reset, which would otherwise set
        // it again.
        ResetParamTable();
        TheParamFiles().valueErrors = 0;
        ParamTable[P_KMANFAHR].value = 0;
        write("job.KVO", QByteArray(c.line) + "\n");
        // The reader is given the job's path and finds job.KVO itself by exchanging the extension.
        ReadOptionsFile(homeFile("job.HPG"));
        EXPECT_EQ(ParamTable[c.index].value, c.value);
        EXPECT_EQ(TheParamFiles().valueErrors, c.errors);
    }
}

TEST_F(OptionsFileTest, NoJobOrNoFileChangesNothing)
{
    EXPECT_EQ(OptionsFilePath(QString()), QString());
    // 17 is only a marker: neither a job without an options file nor an empty path may touch it.
    ParamTable[P_KMANFAHR].value = 17;
    ReadOptionsFile(homeFile("none.HPG"));
    ReadOptionsFile(QString());
    EXPECT_EQ(ParamTable[P_KMANFAHR].value, 17);
    EXPECT_FALSE(SaveOptionsFile(QString()));
}

TEST_F(OptionsFileTest, SavingWritesOnlyTheOptimisersKeys)
{
    // The old file holds a key of another category and an unknown one. Both must be gone
    // afterwards, so saving replaces the file and does not merge into it.
    write("job.KVO", "WBD1=45\nOLD=1\n");
    ParamTable[P_KMSKALIERENX].value = 1500;
    ASSERT_TRUE(SaveOptionsFile(homeFile("job.HPG")));
    const QByteArray text = read("job.KVO");
    EXPECT_TRUE(HasLine(text, "KMSKALIERENX=1500"));
    EXPECT_TRUE(HasLine(text, "KMLEERWEGE=0"));
    EXPECT_FALSE(text.contains("WBD1="));
    EXPECT_FALSE(text.contains("OLD="));
    int lines = 0;
    // The table ends at the record with a null key. Counting the option records and comparing with
    // the line ends proves one line for each of them and no further lines.
    for (int i = 0; ParamTable[i].key; ++i)
        if (ParamTable[i].category == PARAM_CAT_OPTIONS) {
            ++lines;
            EXPECT_TRUE(HasLine(text, FormatParameterLine(i).chopped(1))) << ParamTable[i].key;
        }
    EXPECT_EQ(text.count('\n'), lines);
}
} // namespace
