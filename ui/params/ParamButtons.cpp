// The compact panel's service button: the backlash and direction controls of
// the service stay hidden until the service lock grants access, and once shown
// they stay for the life of the dialog.
#include <QAbstractButton>

#include "PagesDlg.h"
#include "files/SettingsLock.h"

namespace {

constexpr const char* kServiceControls[] = {
    "P2SpielX", "P2SpielY", "P2SpielZ", "P2CBInvertX", "P2CBInvertY", "P2CBInvertZ",
    "Label268", "Label269", "Label270", "Label271", "Label272",
};

} // namespace

void TPagesDlg::BindServiceButton()
{
    for (const char* name : kServiceControls)
        Control(name)->hide();
    connect(Find<QAbstractButton>("StSysBnt"), &QAbstractButton::clicked, this, [this] { StSysBntClick(sender()); });
}

void TPagesDlg::StSysBntClick(QObject*)
{
    if (!SystemLock())
        return;
    for (const char* name : kServiceControls)
        Control(name)->show();
}
