// The translator's aid: a program started with "-hint" shows, in every form,
// the text section and id of each captioned control as its hint.
#include <QAbstractButton>
#include <QLabel>
#include <functional>
#include <memory>

#include "Frage.h"
#include "Startup.h"
#include "TestHome.h"
#include "ui/camera/CameraForm.h"
#include "ui/dialogs/FormTexts.h"
#include "ui/dialogs/OperatorForms.h"
#include "ui/machine/FProfilSelect.h"
#include "ui/machine/ProfilForm.h"
#include "ui/operator/PosInfo.h"
#include "ui/operator/Stopwatch.h"

namespace {

class TextIdHints : public HomeTest {
protected:
    void TearDown() override { ReleaseSingleInstance(); }
};

// The captioned control with `tag`, or the one named `name` when it has none.
QWidget* HintedControl(QWidget* form, int tag, const char* name)
{
    if (name)
        return form->findChild<QWidget*>(QLatin1String(name));
    for (QWidget* w : form->findChildren<QWidget*>())
        if (WidgetTag(w) == tag && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w)))
            return w;
    return nullptr;
}

TEST_F(TextIdHints, EveryFormNamesTheTextOfItsControlsOnlyWithTheSwitch)
{
    TFrage question;
    struct Form {
        const char* what;
        std::function<QWidget*()> make;
        int tag;
        const char* name;  // a control without a tag, found by its name
        const char* hint;
    } const forms[] = {
        {"question box", [&] { return NewFrageForm(question, question.Request()); }, 30002, nullptr, "( 3,2 )"},
        {"stopwatch", [] { return new Tuhrform; }, 30040, nullptr, "( 3,40 )"},
        {"profile window", [] { return new TProfilform; }, 10139, nullptr, "( 1,139 )"},
        {"profile selection", [] { return new TFProfilSelect; }, 30003, nullptr, "( 3,3 )"},
        {"position window", [] { return new TPosInfo; }, 0, "Label16", "( 0,0 )"},
        {"camera selection", [] { return new TFCameraAuswahl; }, 0, "bOK", "( 0,0 )"},
    };
    for (const bool hintSwitch : {false, true}) {
        ReleaseSingleInstance();
        const QStringList arguments = hintSwitch ? QStringList{"-hint"} : QStringList{};
        ASSERT_EQ(ProgramStartup(arguments), StartupResult::Run);
        for (const Form& f : forms) {
            const std::unique_ptr<QWidget> form(f.make());
            QWidget* control = HintedControl(form.get(), f.tag, f.name);
            ASSERT_NE(control, nullptr) << f.what;
            EXPECT_EQ(control->toolTip(), hintSwitch ? QString::fromLatin1(f.hint) : QString())
                << f.what << (hintSwitch ? " with" : " without") << " the switch";
        }
    }
}

} // namespace
