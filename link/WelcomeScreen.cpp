#include "WelcomeScreen.h"

#include <QFile>

#include "CommandSequencer.h"
#include "WelcomeForm.h"
#include "core/Views.h"
#include "core/FahrMeldung.h"
#include "core/ProtocolLog.h"
#include "core/Startup.h"
#include "core/Texts.h"

QString g_WelcomePicturePath;
int32_t g_WelcomeShown = 0;
uint32_t g_WelcomeStartTick = 0;
TWelcomeForm* WelcomeForm = nullptr;

namespace {

int LowWord(const QByteArray& header, int offset)
{
    return static_cast<uint8_t>(header[offset]) | static_cast<uint8_t>(header[offset + 1]) << 8;
}

} // namespace

WelcomeSize FitWelcomePicture(int width, int height)
{
    if (width > 750) {
        height = height * 750 / width;
        width = 750;
    }
    if (height > 550) {
        width = width * 550 / height;
        height = 550;
    }
    return {width, height};
}

void ShowWelcomeScreen()
{
    g_WelcomePicturePath = TheStartup().programDir + QStringLiteral("WINLOGO.BMP");
    QFile picture(g_WelcomePicturePath);
    if (!picture.open(QIODevice::ReadOnly)) {
        g_WelcomeShown = 0;
        g_WelcomeStartTick = 0;
        return;
    }
    // The low halves of the header's width and height (offsets 18 and 22).
    QByteArray header = picture.read(24);
    picture.close();
    header.resize(24, '\0');
    const WelcomeSize size = FitWelcomePicture(LowWord(header, 18), LowWord(header, 22));
    if (!WelcomeForm)
        WelcomeForm = new TWelcomeForm;
    WelcomeForm->resize(size.width + 8, size.height + 46);
    WelcomeForm->SetPanelText(GetText(6, 17));
    g_WelcomeShown = 1;
    g_WelcomeStartTick = static_cast<uint32_t>(TheProtocolLog().msClock);
}

void ExpireWelcomeScreen()
{
    if (g_WelcomeShown)
        g_WelcomeStartTick = static_cast<uint32_t>(TheProtocolLog().msClock) - 5000;
}

void CloseWelcomeScreen()
{
    if (!g_StartupWindowPending)
        return;
    g_StartupWindowPending = 0;
    if (g_WelcomeShown && WelcomeForm) {
        // Shown, not waited for: the check takes it off when it may close.
        WelcomeForm->Show();
    } else if (TheMessageWindows().fahrMeldung && TheMessageWindows().fahrMeldung->waitBox) {
        // Shown, not waited for: the request that opened it takes it off.
        TheMessageWindows().fahrMeldung->ShowWaiting();
    } else if (TheMessageWindows().fahrMeldung) {
        TheMessageWindows().fahrMeldung->ShowModal();
        delete TheMessageWindows().fahrMeldung;
        TheMessageWindows().fahrMeldung = nullptr;
        TheViews().BringMainWindowToFront();
    }
}

void SetWelcomeStatus(const QString& text)
{
    if (WelcomeForm)
        WelcomeForm->SetPanelText(text);
}

void CloseWelcomeForm()
{
    if (!WelcomeForm)
        return;
    const bool shown = WelcomeForm->IsShown();
    delete WelcomeForm;
    WelcomeForm = nullptr;
    if (shown)
        TheViews().BringMainWindowToFront();
}

void ResetWelcomeScreen()
{
    delete WelcomeForm;
    WelcomeForm = nullptr;
    g_WelcomeShown = 0;
    g_WelcomeStartTick = 0;
}
