/*
 * Prepares the picture window of the start-up check and, in a separate step, puts it on the
 * screen. Preparing reads the picture's size from its header and creates the form hidden; the
 * display tick later sees the sequencer's pending flag and shows the form, or the sequence window
 * if there is no form. The state hangs on the current program root, which the functions here
 * share.
 */
#include "WelcomeScreen.h"
#include "ProgramRoot.h"

#include <QFile>

#include "CommandSequencer.h"
#include "WelcomeForm.h"
#include "core/Views.h"
#include "core/FahrMeldung.h"
#include "core/ProtocolLog.h"
#include "core/Startup.h"
#include "core/Texts.h"

WelcomeScreenState& Welcome()
{
    return ProgramRoot::Current().Part<WelcomeScreenState>();
}

namespace {

int LowWord(const QByteArray& header, int offset)
{
    return static_cast<uint8_t>(header[offset]) | static_cast<uint8_t>(header[offset + 1]) << 8;
}

} // namespace

// The width is limited first, then the height of that result, in whole numbers. 1500 x 1200
// becomes 750 x 600 and then 687 x 550; a smaller picture is not enlarged.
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
    // Set before the form is created, because its constructor copies this path.
    Welcome().picturePath = TheStartup().programDir + QStringLiteral("WINLOGO.BMP");
    QFile picture(Welcome().picturePath);
    if (!picture.open(QIODevice::ReadOnly)) {
        Welcome().shown = 0;
        Welcome().startTick = 0;
        return;
    }
    // The low halves of the header's width and height (offsets 18 and 22).
    QByteArray header = picture.read(24);
    picture.close();
    // Pads a file shorter than 24 bytes with zeros, so that LowWord can read up to index 23.
    header.resize(24, '\0');
    const WelcomeSize size = FitWelcomePicture(LowWord(header, 18), LowWord(header, 22));
    if (!Welcome().form)
        Welcome().form = new TWelcomeForm;
    Welcome().form->resize(size.width + 8, size.height + 46);
    Welcome().form->SetPanelText(GetText(6, 17));
    Welcome().shown = 1;
    Welcome().startTick = static_cast<uint32_t>(TheProtocolLog().msClock);
}

void ExpireWelcomeScreen()
{
    if (Welcome().shown)
        Welcome().startTick = static_cast<uint32_t>(TheProtocolLog().msClock) - 5000;
}

void CloseWelcomeScreen()
{
    if (!Sequencer().startupWindowPending)
        return;
    // Cleared before showing, so a tick that arrives while ShowModal is still waiting finds
    // nothing pending.
    Sequencer().startupWindowPending = 0;
    if (Welcome().shown && Welcome().form) {
        // Shown, not waited for: the check takes it off when it may close.
        Welcome().form->Show();
    } else if (TheMessageWindows().fahrMeldung && TheMessageWindows().fahrMeldung->waitBox) {
        // Shown, not waited for: the request that opened it takes it off.
        TheMessageWindows().fahrMeldung->ShowWaiting();
    } else if (TheMessageWindows().fahrMeldung) {
        TheMessageWindows().fahrMeldung->ShowModal();
        FreeSequenceWindow();
        TheViews().BringMainWindowToFront();
    }
}

void SetWelcomeStatus(const QString& text)
{
    if (Welcome().form)
        Welcome().form->SetPanelText(text);
}

void CloseWelcomeForm()
{
    if (!Welcome().form)
        return;
    // Read before the delete, since the form's destructor hides it and the pointer is then dead.
    const bool shown = Welcome().form->IsShown();
    delete Welcome().form;
    Welcome().form = nullptr;
    if (shown)
        TheViews().BringMainWindowToFront();
}

void ResetWelcomeScreen()
{
    delete Welcome().form;
    Welcome().form = nullptr;
    Welcome().shown = 0;
    Welcome().startTick = 0;
}
