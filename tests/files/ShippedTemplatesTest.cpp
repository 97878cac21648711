// The parameter templates in data/ are the table's defaults in the writer's
// format, with the values of the shipped machine (below) in place of some, so
// that a fresh home folder starts from a machine that runs the demo jobs.
// After a change of either, regenerate them with
//     KORVANT_WRITE_TEMPLATES=1 build/bin/test_files --gtest_filter='ShippedTemplates.*'
#include "FilesFixture.h"

#include "files/AxisLimits.h"
#include "files/FileLines.h"
#include "files/ParamFiles.h"
#include "core/Home.h"
#include "core/ParamIndex.h"

#include <QDir>
#include <QFile>
#include <array>
#include <cstdlib>
#include <vector>

namespace {
constexpr unsigned kToolFile = 1u << PARAM_CAT_TOOL;
constexpr unsigned kParameterFile = ~kToolFile & 0x1f;

QString TemplatePath(const char* extension)
{
    return TestHome::sourceDir() + "/data/korvant." + extension;
}

// The shipped machine: a work area of 200 x 200 x 100 mm that holds every
// demo job (Z from -50 to +50 mm around the zero point), the data format taken
// from each job file, and tool speeds at which a demo runs in a minute or two.
// Its Z grows towards the work (ZAXDIS 0), so the Z of a G-code or keyword-NC
// file, whose plus lifts away from the work, is inverted (ZINV); a job's
// coordinates are taken as they stand, relative to the zero point (NP 1).
struct ShippedValue {
    int index;
    int32_t value;
};
constexpr ShippedValue kShippedMachine[] = {
    {P_AI, 1}, {P_MX, 200000}, {P_MY, 200000}, {P_MZ, 50000},
    {P_NX, 0}, {P_NY, 0},      {P_NZ, -50000}, {P_ZINV, 1},
    {P_NP, 1},
};
constexpr int32_t kShippedToolSpeed = 10000;  // um/s, plunge, feed and lift

struct Rgb {
    int r, g, b;
};
// Tools 1 to 10 in colours of their own; 11 to 20 lighter and 21 to 30 darker
// shades of them, all clear of the view's dark blue background.
constexpr Rgb kBaseColours[10] = {{255, 140, 0},  {0, 210, 0},     {235, 50, 50},   {0, 200, 230},
                                  {230, 0, 230},  {210, 210, 0},   {255, 110, 180}, {150, 110, 255},
                                  {215, 155, 90}, {130, 230, 130}};

int32_t ToolColour(int tool)  // 1..30, red in the low byte
{
    const Rgb base = kBaseColours[(tool - 1) % 10];
    auto shade = [&](int v) {
        if (tool > 20)
            return int(v * 0.75);
        if (tool > 10)
            return int(v + (255 - v) * 0.45);
        return v;
    };
    return shade(base.r) | shade(base.g) << 8 | shade(base.b) << 16;
}

void ApplyShippedMachine()
{
    for (const ShippedValue& v : kShippedMachine)
        ParamTable[v.index].value = v.value;
    for (int t = 0; t < 30; ++t) {
        ParamTable[P_WE1 + t].value = kShippedToolSpeed;
        ParamTable[P_WV1 + t].value = kShippedToolSpeed;
        ParamTable[P_WAU1 + t].value = kShippedToolSpeed;
        ParamTable[P_WF1 + t].value = ToolColour(t + 1);
    }
}

// Sets one environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

QByteArray Generated(unsigned categories, const QString& scratch)
{
    EXPECT_TRUE(WriteParameterRecords(scratch, categories));
    return ReadWholeFile(scratch);
}
} // namespace

class ShippedTemplates : public FilesTest {};

TEST_F(ShippedTemplates, AreTheDefaultsInTheWritersFormat)
{
    ApplyShippedMachine();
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
    // The shipped machine as the loader's speed rules leave it, in the
    // language of the environment's locale.
    ApplyShippedMachine();
    ParamTable[P_TX].value = LanguageIndexForLocale(MessageLocale());
    ClampAxisSpeeds();
    ClampToolSpeeds();
    std::vector<int32_t> expected;
    for (int i = 0; ParamTable[i].key; ++i)
        expected.push_back(Param(i));
    ResetParamTable();

    LoadParameterFiles();
    EXPECT_EQ(TheParamFiles().valueErrors, 0);
    for (int i = 0; ParamTable[i].key; ++i)
        if (i != P_WTAST && i != P_WLNULL && i != P_NP) {  // the loader sets these itself
            EXPECT_EQ(Param(i), expected[size_t(i)]) << ParamTable[i].key;
        }
    EXPECT_EQ(TheParamFiles().paramFilePath, seeded.file("korvant.KTI"));
    EXPECT_EQ(TheParamFiles().toolParamFilePath, seeded.file("korvant.KTW"));
}

TEST_F(ShippedTemplates, ToolColoursAreDistinctAndStandOutOnTheView)
{
    TestHome seeded(true);
    LoadParameterFiles();
    // The view's default background: dark blue (0, 0.1, 0.3).
    const std::array<int, 3> background{0, 25, 76};
    std::vector<int32_t> seen;
    for (int t = 0; t < 30; ++t) {
        const int32_t c = Param(P_WF1 + t);
        const std::array<int, 3> rgb{c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff};
        int contrast = 0;
        for (int i = 0; i < 3; ++i)
            contrast = std::max(contrast, std::abs(rgb[size_t(i)] - background[size_t(i)]));
        EXPECT_GE(contrast, 100) << "tool " << t + 1;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), c), 0) << "tool " << t + 1;
        seen.push_back(c);
        EXPECT_GT(Param(P_WV1 + t), 1000) << "tool " << t + 1;
    }
    EXPECT_EQ(Param(P_AI), 1);
    EXPECT_EQ(Param(P_MX) - Param(P_NX), 200000);
    EXPECT_EQ(Param(P_MY) - Param(P_NY), 200000);
    EXPECT_EQ(Param(P_MZ) - Param(P_NZ), 100000);
}

TEST(HomeLanguage, FollowsTheLocaleOfMessages)
{
    const struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        int language;
    } cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", 0},
        {nullptr, nullptr, "de_CH", 0},
        {nullptr, nullptr, "en_GB.UTF-8", 1},
        {nullptr, nullptr, "fr_FR.UTF-8", 1},
        {nullptr, nullptr, "C.UTF-8", 1},
        {nullptr, nullptr, nullptr, 1},
        {nullptr, "de_AT.UTF-8", "en_US.UTF-8", 0},  // messages rule over the rest
        {"en_US.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", 1},
        {"de_DE", nullptr, "en_US", 0},
    };
    for (const auto& c : cases) {
        const ScopedEnv all("LC_ALL", c.lcAll), messages("LC_MESSAGES", c.lcMessages), lang("LANG", c.lang);
        const std::string what = std::string(c.lcAll ? c.lcAll : "-") + " " +
                                 (c.lcMessages ? c.lcMessages : "-") + " " + (c.lang ? c.lang : "-");
        EXPECT_EQ(LanguageIndexForLocale(MessageLocale()), c.language) << what;

        // A fresh home starts in that language; the rest of the template is as shipped.
        TestHome fresh(true);
        const QByteArray seeded = ReadWholeFile(fresh.file("korvant.KTI"));
        EXPECT_TRUE(HasLine(seeded, "TX=" + QByteArray::number(c.language))) << what;
        QByteArray shipped = ReadWholeFile(TemplatePath("KTI"));
        shipped.replace("\nTX=0", "\nTX=" + QByteArray::number(c.language));
        EXPECT_TRUE(seeded == shipped) << what;
    }
}

TEST(HomeLanguage, HomeWithMachineParametersKeepsTheTemplateAsShipped)
{
    const ScopedEnv all("LC_ALL", "en_US.UTF-8");
    TestHome home(false);
    WriteWholeFile(home.file("korvant.KVI"), "TX=0\n");
    qputenv("KORVANT_DATA", (TestHome::buildDir() + "/share/korvant").toLocal8Bit());
    ASSERT_TRUE(EnsureKorvantHome());
    EXPECT_TRUE(ReadWholeFile(home.file("korvant.KTI")) == ReadWholeFile(TemplatePath("KTI")));
    EXPECT_TRUE(ReadWholeFile(home.file("korvant.KVI")) == "TX=0\n");
}
