// Mode 24: the notice about a new program version, offered once per run.
#include <QFileInfo>
#include "ProgramRoot.h"

#include "CoreModes.h"
#include "Views.h"
#include "Frage.h"
#include "Home.h"
#include "ParamTable.h"
#include "ProgramMode.h"

namespace {
// The mode's own state: the notice is offered once per run.
struct NewsNotice {
    bool shown = false;
};

bool& NoticeShown()
{
    return ProgramRoot::Current().Part<NewsNotice>().shown;
}
constexpr int kNewsQuestion = 26;
}

void ResetNewsMode() { NoticeShown() = false; }

bool NewsTick()
{
    if (Param(P_SHOWUPDNEWS) == 1 && !NoticeShown()) {
        const QString notice =
            HomePath(Param(P_TX) == 0 ? QStringLiteral("NeueVersion.pdf") : QStringLiteral("NewVersion.pdf"));
        if (QFileInfo::exists(notice)) {
            auto* box = new TFrage(nullptr);
            TheQuestionBoxes().frage = box;
            const int answer = box->Frage(kNewsQuestion);
            if (answer == 1 || answer == 7) {
                if (answer == 1)
                    ShellOpenFile(notice);
                ParamTable[P_SHOWUPDNEWS].value = 0;
                TheViews().SaveParameterFiles(QString());
            }
            NoticeShown() = true;
            delete box;
            TheQuestionBoxes().frage = nullptr;
            return false;  // the next tick pops
        }
    }
    Zustand(ZUSTAND_POP);
    return true;
}
