// Which page the dialog shows (its number, for the next opening), F1 help for
// the page shown, and what the dialog's closing gives back to the main window.
#include <QAbstractButton>
#include <QApplication>
#include <algorithm>
#include <cstring>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QTabWidget>

#include "NamedControls.h"
#include "PagesDlg.h"
#include "components/KeyGrabber.h"
#include "core/Views.h"
#include "core/Frage.h"
#include "core/Startup.h"
#include "ui/dialogs/FormTexts.h"

namespace {

// A page's help number: its tag, unless its caption is another text.
int HelpTagOf(const QWidget* page)
{
    const QVariant help = page ? page->property("helpTag") : QVariant();
    return help.isValid() ? help.toInt() : WidgetTag(page);
}

// Pages that keep their own show handler after the opening bound TabShow.
constexpr const char* kOwnShowPages[] = {
    "TSMaschinenAnzeige",     "TSAbtastPlatte",        "TSTechnologieNutzen", "TSTechnologieRundachse",
    "TSTechnologieTangential", "TSTechnologieDosieren", "TSTechnologiePlasma", "TSTechnologie3DDruck",
    "TSTechnologieLaser",     "TSTechnologieSchleifen",
};

// The help numbers of the page controls, the fallback of their pages.
constexpr std::pair<const char*, int> kPageControlHelp[] = {
    {"ParamFenster", 40000}, {"PCWerkzeuge", 40001}, {"PCSonstige", 3}, {"PCTechnologie", 10074}, {"PCMaschine", 10095},
};
// The top-level pages that hold a page control of their own.
constexpr std::pair<const char*, const char*> kContainerPages[] = {
    {"TSMaschine", "PCMaschine"}, {"TSTechnologie", "PCTechnologie"}, {"TSSonst", "PCSonstige"}, {"TSWerk", "PCWerkzeuge"},
};
// The main window's help number; not 0, so the last fallback is always the manual.
constexpr int kMainWindowHelp = 10200;

int HelpNumberOf(const char* pageControl)
{
    for (auto [name, tag] : kPageControlHelp)
        if (!std::strcmp(name, pageControl))
            return tag;
    return 0;
}

QString PageHelpFile(const QString& name) { return TheStartup().helpDir + name + QStringLiteral(".pdf"); }
QString ManualFile() { return TheStartup().programDir + QStringLiteral("Korvant.pdf"); }

class PageShowFilter : public QObject {
public:
    explicit PageShowFilter(TPagesDlg* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            m_dialog->PageShow(static_cast<QWidget*>(watched));
        return false;
    }

private:
    TPagesDlg* m_dialog;
};

// F1 anywhere in the dialog: one filter instead of a handler per control. It
// takes F1 only, so every other key reaches its control unchanged.
class HelpKeyFilter : public QObject {
public:
    explicit HelpKeyFilter(TPagesDlg* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || (w != m_dialog && !m_dialog->isAncestorOf(w)))
            return false;
        m_dialog->HelpKey(w == m_dialog->KeyGrabber1);
        return true;
    }

private:
    TPagesDlg* m_dialog;
};

} // namespace

void TPagesDlg::BindPageHandlers()
{
    auto* filter = new PageShowFilter(this);
    for (const PageRow& page : PageTable())
        if (page.number)
            Control(page.name)->installEventFilter(filter);
    qApp->installEventFilter(new HelpKeyFilter(this));
}

void TPagesDlg::PageShow(QWidget* sheet)
{
    const QByteArray name = sheet->objectName().toLatin1();
    const bool own = std::any_of(std::begin(kOwnShowPages), std::end(kOwnShowPages),
                                 [&](const char* p) { return name == p; });
    // Once the opening has bound TabShow, it keeps the numbers of the others.
    if (!own && m_tabShowBound)
        return;
    if (const int number = PageNumberOf(name.constData()))
        TheParamDialog().page = number;
    if (name == "TSFormat") {
        DlgEnable("Label79", BoxChecked("CBM4Achse"));
        DlgEnable("cbx4progLink", BoxChecked("CBM4Achse"));
    } else if (name == "TSMaschineSchnittstellen") {
        if (QWidget* com = Control("com"); com && com->isEnabled())
            com->setFocus();
    }
}

QString TPagesDlg::HelpPath(bool fromKeyGrabber) const
{
    QWidget* top = ParamFenster->currentWidget();
    const QByteArray topName = top ? top->objectName().toLatin1() : QByteArray();
    const char* pageControl = nullptr;
    for (auto [page, control] : kContainerPages)
        if (topName == page)
            pageControl = control;

    if (!pageControl) {
        const QString path = PageHelpFile(QString::number(HelpTagOf(top)));
        return QFile::exists(path) ? path : ManualFile();
    }
    auto* tabs = Find<QTabWidget>(pageControl);
    QWidget* sheet = tabs->currentWidget();
    QString first = QString::number(HelpTagOf(sheet));
    if (!fromKeyGrabber) {
        const QWidget* focused = QApplication::focusWidget();
        auto focusedIs = [&](const char* name) { return focused && focused == Control(name); };
        if (sheet == Control("TSMaschineMasseDimension") && focusedIs("cbUseMultipleZeroPoints"))
            first = QStringLiteral("40425");
        else if (sheet == Control("TSMaschineFunktionen") && focusedIs("cbAbtastPlatte"))
            first = QStringLiteral("10201e");
    }
    QString path = PageHelpFile(first);
    if (!QFile::exists(path) && HelpNumberOf(pageControl) != 0)
        path = PageHelpFile(QString::number(HelpNumberOf(pageControl)));
    if (!QFile::exists(path) && HelpNumberOf("ParamFenster") != 0)
        path = PageHelpFile(QString::number(HelpNumberOf("ParamFenster")));
    if (!QFile::exists(path) && kMainWindowHelp != 0)
        path = ManualFile();
    return path;
}

void TPagesDlg::HelpKey(bool fromKeyGrabber)
{
    const QString path = HelpPath(fromKeyGrabber);
    if (!fromKeyGrabber || QFile::exists(path)) {
        ShellOpenFile(path);
        return;
    }
    TFrage box(this);
    box.Frage(17);
}

void TPagesDlg::FormClose()
{
    // Once per chosen style: the job is drawn again in it, and the reload
    // saves the parameter files, which must not repeat at every later close.
    if (StyleChangeReload) {
        StyleChangeReload = false;
        if (TheParamDialog().mainWindow.reloadCurrentJob)
            TheParamDialog().mainWindow.reloadCurrentJob();
    }
    if (TheParamDialog().mainWindow.setGraphicsTimerEnabled)
        TheParamDialog().mainWindow.setGraphicsTimerEnabled(true);
}
