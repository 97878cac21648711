// Mode 24: the notice about a new program version, offered once per run.
#include <QFileInfo>

#include "CoreModes.h"
#include "Views.h"
#include "Frage.h"
#include "Home.h"
#include "ParamTable.h"
#include "ProgramMode.h"

namespace {
bool s_NoticeShown = false;
constexpr int kNewsQuestion = 26;
}

void ResetNewsMode() { s_NoticeShown = false; }

bool NewsTick()
{
    if (Param(P_SHOWUPDNEWS) == 1 && !s_NoticeShown) {
        const QString notice =
            HomePath(Param(P_TX) == 0 ? QStringLiteral("NeueVersion.pdf") : QStringLiteral("NewVersion.pdf"));
        if (QFileInfo::exists(notice)) {
            auto* box = new TFrage(nullptr);
            Frage = box;
            const int answer = box->Frage(kNewsQuestion);
            if (answer == 1 || answer == 7) {
                if (answer == 1)
                    ShellOpenFile(notice);
                ParamTable[P_SHOWUPDNEWS].value = 0;
                TheViews().SaveParameterFiles(QString());
            }
            s_NoticeShown = true;
            delete box;
            Frage = nullptr;
            return false;  // the next tick pops
        }
    }
    Zustand(ZUSTAND_POP);
    return true;
}
