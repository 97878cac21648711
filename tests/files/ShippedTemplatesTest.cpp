// The parameter templates in data/ are the table's defaults in the writer's
// format, so that a fresh home folder starts from them. After a change of the
// defaults, regenerate them with
//     KORVANT_WRITE_TEMPLATES=1 build/bin/test_files --gtest_filter='ShippedTemplates.*'
#include "FilesFixture.h"

#include "files/AxisLimits.h"
#include "files/FileLines.h"
#include "files/ParamFiles.h"

#include <QDir>
#include <QFile>
#include <vector>

namespace {
constexpr unsigned kToolFile = 1u << PARAM_CAT_TOOL;
constexpr unsigned kParameterFile = ~kToolFile & 0x1f;

QString TemplatePath(const char* extension)
{
    return TestHome::sourceDir() + "/data/korvant." + extension;
}

QByteArray Generated(unsigned categories, const QString& scratch)
{
    EXPECT_TRUE(WriteParameterRecords(scratch, categories));
    return ReadWholeFile(scratch);
}
} // namespace

class ShippedTemplates : public FilesTest {};

TEST_F(ShippedTemplates, AreTheDefaultsInTheWritersFormat)
{
    const QByteArray kti = Generated(kParameterFile, homeFile("gen.KTI"));
    const QByteArray ktw = Generated(kToolFile, homeFile("gen.KTW"));
    if (qEnvironmentVariableIsSet("KORVANT_WRITE_TEMPLATES")) {
        WriteWholeFile(TemplatePath("KTI"), kti);
        WriteWholeFile(TemplatePath("KTW"), ktw);
    }
    EXPECT_TRUE(ReadWholeFile(TemplatePath("KTI")) == kti)
        << "data/korvant.KTI is stale; regenerate it (see the head of this file)";
    EXPECT_TRUE(ReadWholeFile(TemplatePath("KTW")) == ktw)
        << "data/korvant.KTW is stale; regenerate it (see the head of this file)";
}

TEST_F(ShippedTemplates, FreshHomeStartsWithTheDefaults)
{
    TestHome seeded(true);
    ASSERT_TRUE(QFile::exists(seeded.file("korvant.KTI")));
    ASSERT_TRUE(QFile::exists(seeded.file("korvant.KTW")));
    // The defaults as the loader's speed rules leave them.
    ClampAxisSpeeds();
    ClampToolSpeeds();
    std::vector<int32_t> expected;
    for (int i = 0; ParamTable[i].key; ++i)
        expected.push_back(Param(i));
    ResetParamTable();

    LoadParameterFiles();
    EXPECT_EQ(g_ParamValueErrors, 0);
    for (int i = 0; ParamTable[i].key; ++i)
        if (i != P_WTAST && i != P_WLNULL && i != P_NP)  // the loader sets these itself
            EXPECT_EQ(Param(i), expected[size_t(i)]) << ParamTable[i].key;
    EXPECT_EQ(g_ParamFilePath, seeded.file("korvant.KTI"));
    EXPECT_EQ(g_ToolParamFilePath, seeded.file("korvant.KTW"));
}
