#include "PagesDlg.h"

#include "SettingsBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

TPagesDlg* PagesDlg = nullptr;

namespace {

enum class Kind { Check, Radio, Label, Edit, Group, Button };

struct ControlRow {
    const char* name;
    Kind kind;
};

// The controls that show the machine settings the start-up check and the
// configuration download decide, until the dialog's pages are laid out.
constexpr ControlRow kControls[] = {
    {"wartenaufstart", Kind::Check}, {"wiederholung", Kind::Check}, {"wartenaufz", Kind::Check},
    {"wartenaufspindel", Kind::Check}, {"wartenaufspannung", Kind::Check}, {"wartenaufzoben", Kind::Check},
    {"CBMTaster", Kind::Check}, {"cbAbtastPlatte", Kind::Check}, {"cbAutomatischerWechsler", Kind::Check},
    {"cbAutomatischerWechslerMitAchse4", Kind::Check}, {"CBMMakro", Kind::Check}, {"szangedefzu", Kind::Check},
    {"CBMLaenge", Kind::Check}, {"CBM4Achse", Kind::Check}, {"CBMRundgravur", Kind::Check},
    {"CBMTangential", Kind::Check}, {"sensorautomatik", Kind::Check}, {"sensorreferenzfahrt", Kind::Check},
    {"CBMDoppelkopf", Kind::Check}, {"CBMDigitalisieren", Kind::Check}, {"CBMMeldung", Kind::Check},
    {"CBMPlasma", Kind::Check}, {"CBZHKOSEna", Kind::Check}, {"CBZweiRamp", Kind::Check},
    {"RBZHKKeine", Kind::Radio}, {"RBZHKAnalog", Kind::Radio}, {"RBZHKBrannow", Kind::Radio},
    {"RBZHKBrannowPro", Kind::Radio}, {"RBQB731905", Kind::Check},
    {"lLPTAdresseUndPort", Kind::Label}, {"Label239", Kind::Label}, {"lComSchnittstelle", Kind::Label},
    {"lKeypadProf", Kind::Label}, {"lTastermass", Kind::Label}, {"lKoordTasterMassUnit", Kind::Label},
    {"lOffsetAchse4Unit", Kind::Label}, {"lReferenfahrtPositionUnit", Kind::Label},
    {"lReferenzFreifahrenAchse4Unit", Kind::Label}, {"lReferenzFahrtSuchenAchse4Unit", Kind::Label},
    {"lReferenzfahrtEnde", Kind::Label}, {"lAchsbezeichnungWechslerAchse4", Kind::Label},
    {"Label242", Kind::Label}, {"Label245", Kind::Label},
    {"gbDosierenDosieren", Kind::Group}, {"surfaceblock", Kind::Group}, {"GBTangens", Kind::Group},
    {"GBTangens2", Kind::Group}, {"gbWechslerMagazinPosition4", Kind::Group},
    {"stepport", Kind::Edit}, {"com", Kind::Edit}, {"keypad", Kind::Edit}, {"x4refricht", Kind::Edit},
    {"x4refreihe", Kind::Edit}, {"x4ref1", Kind::Edit}, {"x4ref2", Kind::Edit}, {"x4offset", Kind::Edit},
    {"refpos4", Kind::Edit}, {"bahnfaktor", Kind::Edit}, {"olzkorr", Kind::Edit},
    {"BitBtn4", Kind::Button},
};

// One row of the machine-messages page per input message 1 to 10.
constexpr const char* kMessageLabels[10] = {"Label221", "Label222", "Label223", "Label224", "Label225",
                                            "Label226", "Label227", "Label273", "Label274", "Label275"};
constexpr const char* kMessageButtons[10] = {"Button26", "Button28", "Button37", "Button38", "Button39",
                                             "Button40", "Button41", "Button42", "Button43", "Button44"};

QWidget* MakeControl(const char* name, Kind kind, QWidget* parent)
{
    QWidget* w = nullptr;
    switch (kind) {
    case Kind::Check: w = new QCheckBox(parent); break;
    case Kind::Radio: w = new QRadioButton(parent); break;
    case Kind::Label: w = new QLabel(parent); break;
    case Kind::Edit: w = new QLineEdit(parent); break;
    case Kind::Group: w = new QWidget(parent); break;
    case Kind::Button: w = new QPushButton(parent); break;
    }
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

TPagesDlg::TPagesDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Parameter"));
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    layout->addWidget(pages);
    auto* machine = new QWidget(pages);
    machine->setObjectName(QStringLiteral("TSMaschine"));
    pages->addTab(machine, QStringLiteral("Maschine"));
    for (const ControlRow& row : kControls)
        MakeControl(row.name, row.kind, machine);
    auto* tools = new QComboBox(machine);
    tools->setObjectName(QStringLiteral("werkwech"));
    for (int i = 0; i < 6; ++i)
        tools->addItem(QString::number(i));

    // The machine-monitoring and service pages that the OEM modes and the
    // service access switch.
    for (const char* name : {"TSMaschineUeberwachung", "TSSystem"}) {
        auto* page = new QWidget(pages);
        page->setObjectName(QString::fromLatin1(name));
        pages->addTab(page, QString::fromLatin1(name + 2));
    }

    auto* macros = new QWidget(pages);
    macros->setObjectName(QStringLiteral("TSMakro"));
    pages->addTab(macros, QStringLiteral("Makro"));

    auto* messages = new QWidget(pages);
    messages->setObjectName(QStringLiteral("TSMaschineMeldungen"));
    pages->addTab(messages, QStringLiteral("Meldungen"));
    for (int k = 0; k < 10; ++k) {
        const QString n = QString::number(k + 1);
        MakeControl(kMessageLabels[k], Kind::Label, messages);
        MakeControl(kMessageButtons[k], Kind::Button, messages);
        (new QLineEdit(messages))->setObjectName("MEdit" + n);
        (new QCheckBox(messages))->setObjectName("MStop" + n);
        (new QCheckBox(messages))->setObjectName("MQuit" + n);
        (new QLabel(messages))->setObjectName("Image" + n);
    }
    new SettingsBinding(this, ControlScope::Dialog);
}

TPagesDlg::~TPagesDlg()
{
    if (PagesDlg == this)
        PagesDlg = nullptr;
}
