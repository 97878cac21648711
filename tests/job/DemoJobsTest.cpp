// The demo jobs shipped in the home folder: each is taken for its own format
// and imports into moves with the pen down, with a tool change and arcs
// where the format has them.
#include <gtest/gtest.h>
#include "job/ImportContext.h"

#include <QDir>
#include <set>

#include "ImportRunSupport.h"
#include "core/ParamTable.h"
#include "core/Units.h"
#include "job/FormatDetect.h"
#include "job/JobImport.h"

namespace {

class DemoJobsTest : public JobTest {};

QString DemoPath(const char* name)
{
    // As shipped: the home folder is seeded from the build's copy of data/.
    return QDir(TestHome::buildDir()).filePath(QStringLiteral("share/korvant/demo/") +
                                               QLatin1String(name));
}

TEST_F(DemoJobsTest, EachDemoIsReadAsItsFormat)
{
    struct Case {
        const char* file;
        int format;
        size_t tools;     // distinct tools that draw
        bool arcs;        // the importer records arcs (else chords)
        double minX, maxX;  // drawn X extent in millimetres
    } cases[] = {
        {"demo.plt", DATA_FORMAT_HPGL, 2, true, 10, 90},
        {"demo_z3.plt", DATA_FORMAT_HPGL_Z3, 2, true, 10, 90},
        {"demo_zdu.plt", DATA_FORMAT_HPGL_ZDU, 2, true, 10, 90},
        {"demo.nc", DATA_FORMAT_NC, 2, true, 10, 90},
        {"demo.dxf", DATA_FORMAT_DXF, 2, false, 10, 90},
        {"demo.drl", DATA_FORMAT_DRILL, 2, false, 10, 50},
        {"demo_lz.drl", DATA_FORMAT_DRILL_LZ, 2, false, 10, 50},
        {"demo.knc", DATA_FORMAT_KEYWORD_NC, 2, true, 10, 90},
        {"demo.eps", DATA_FORMAT_VECTOR, 2, false, 10, 90},
        {"demo.kdt", DATA_FORMAT_DATAFILE, 3, false, 10, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = DemoPath(c.file);
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        ResetParamTable();
        ParamTable[P_AI].value = 1;
        // Sets the data unit from the file's header where the format has one.
        DetectDataFormat(path.toLocal8Bit().constData());
        EXPECT_EQ(SuggestDataFormat(path.toLocal8Bit().constData()), c.format);
        ParamTable[P_SP].value = c.format;
        const auto v = RunImporter(path.toStdString());
        EXPECT_EQ(CurrentImport().abort, 0);

        std::set<int32_t> tools;
        bool arcs = false;
        double minX = 1e300, maxX = -1e300;
        const double perMm = DataUnitsPerMm() / (Param(P_SX) * 0.001);
        for (const auto& e : v) {
            const uint32_t type = e.kind & ELEM_TYPE_MASK;
            arcs |= type == ELEM_ARC;
            const bool move = type == ELEM_MOVE_XY || type == ELEM_MOVE_AXES;
            if (!move || (e.kind & ELEM_FLAG_PEN_UP))
                continue;
            tools.insert(e.tool);
            minX = std::min(minX, e.x / perMm);
            maxX = std::max(maxX, e.x / perMm);
        }
        EXPECT_EQ(tools.size(), c.tools);
        EXPECT_EQ(arcs, c.arcs);
        EXPECT_NEAR(minX, c.minX, 0.5);
        EXPECT_NEAR(maxX, c.maxX, 0.5);
    }
}

} // namespace
