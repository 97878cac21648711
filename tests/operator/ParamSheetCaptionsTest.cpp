// The tabs of the parameter dialog's machine sheets as the operator reads
// them after opening the dialog from the menu: words of the interface's
// language, not run together like the sheets' object names.
#include <QTabWidget>

#include "ParamDialogFixture.h"

namespace {

class ParamSheetCaptions : public ParamDialogWindowTest {};

struct SheetCase {
    const char* sheet;
    const char* german;
    const char* english;
};

const SheetCase kSheets[] = {
    {"TSMaschineAchseX", "Achse X", "Axis X"},
    {"TSMaschineAchseY", "Achse Y", "Axis Y"},
    {"TSMaschineAchseZ", "Achse Z", "Axis Z"},
    {"TSMaschineAchse4", "Achse 4", "Axis 4"},
};

TEST_F(ParamSheetCaptions, TheAxisSheetsReadAsWords)
{
    for (int language : {0, 1}) {
        SCOPED_TRACE(language == 0 ? "German" : "English");
        CreateDialog(language);
        WhileOpen(&TKorvant::Maschine1Click, [&] {
            for (const SheetCase& c : kSheets) {
                QWidget* page = Named(c.sheet);
                auto* stack = page ? page->parentWidget() : nullptr;
                auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
                ASSERT_NE(tabs, nullptr) << c.sheet;
                EXPECT_EQ(tabs->tabText(tabs->indexOf(page)).toStdString(), language == 0 ? c.german : c.english) << c.sheet;
            }
        });
    }
}

} // namespace
