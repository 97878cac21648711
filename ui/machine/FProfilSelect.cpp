/*
 * Lets the operator choose how a machine file is taken and hands the choice on as a mode: 0 for
 * cbAlles, 1 for templates, 2 for the selective profile. The template folder and
 * selectiveProfileName must be set before the dialog is shown, as the show event derives the
 * preselection from them. The three check boxes exclude one another but can all be off, and then
 * neither OK nor the window frame closes the dialog. OK applies the selected templates before it
 * passes on the mode, and m_Confirmed records whether the choice holds.
 */
#include "FProfilSelect.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QListWidget>
#include <QPushButton>

#include "core/Views.h"
#include "core/ErrorReporter.h"
#include "core/Texts.h"
#include "files/MachineSetupFiles.h"
#include "files/ProfileTemplates.h"
#include "ui/dialogs/FormTexts.h"

TFProfilSelect::TFProfilSelect(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFProfilSelect"));
    SetWidgetTag(this, 10138);
    setWindowTitle(QStringLiteral("Profil"));
    resize(360, 330);
    cbAlles = new QCheckBox(this);
    SetWidgetTag(cbAlles, 10135);
    cbAlles->setGeometry(16, 12, 330, 20);
    cbSelectiveProfile = new QCheckBox(this);
    SetWidgetTag(cbSelectiveProfile, 10136);
    cbSelectiveProfile->setGeometry(16, 36, 330, 20);
    cbVorlagen = new QCheckBox(this);
    SetWidgetTag(cbVorlagen, 10137);
    cbVorlagen->setGeometry(16, 60, 330, 20);
    FileListBoxVorlagen = new QListWidget(this);
    FileListBoxVorlagen->setObjectName(QStringLiteral("FileListBoxVorlagen"));
    FileListBoxVorlagen->setSelectionMode(QAbstractItemView::MultiSelection);
    FileListBoxVorlagen->setGeometry(16, 86, 328, 190);
    B1Frage = new QPushButton(QStringLiteral("OK"), this);
    SetWidgetTag(B1Frage, 30000);
    B1Frage->setGeometry(150, 290, 90, 28);
    B3Frage = new QPushButton(QStringLiteral("Abbruch"), this);
    SetWidgetTag(B3Frage, 30003);
    B3Frage->setGeometry(254, 290, 90, 28);
    // Texts come after all controls and tags are in place, and scaling comes last, when texts and
    // font are settled.
    LoadTexte(this);
    ShowTextIdHints(this);
    SetFormFontName(this, QStringLiteral("Arial"));
    // Held as a reference, so ScaleForm() reads whatever ComputeScaleTarget() has just changed
    // there.
    const FormScaling& scaling = TheFormScaling();
    if (scaling.on) {
        ComputeScaleTarget();
        ScaleForm(this, true, scaling.toWidth, scaling.toHeight, scaling.fromWidth, scaling.fromHeight);
    }
    connect(cbAlles, &QCheckBox::clicked, this, [this] { cbAllesClick(); });
    connect(cbSelectiveProfile, &QCheckBox::clicked, this, [this] { cbSelectiveProfileClick(); });
    connect(cbVorlagen, &QCheckBox::clicked, this, [this] { cbVorlagenClick(); });
    connect(B1Frage, &QPushButton::clicked, this, [this] { B1FrageClick(); });
    connect(B3Frage, &QPushButton::clicked, this, [this] { B3FrageClick(); });
}

TFProfilSelect::~TFProfilSelect()
{
    // A newer dialog may have taken the entry; it is then left alone.
    if (TheForms().FProfilSelect == this)
        TheForms().FProfilSelect = nullptr;
}

// Refills the list from scratch, which also drops any selection made before.
void TFProfilSelect::SetTemplateFolder(const QString& folder)
{
    m_Folder = folder;
    FileListBoxVorlagen->clear();
    FileListBoxVorlagen->addItems(FilesMatching(folder, {QStringLiteral("*.TEMPLATE")}));
}

void TFProfilSelect::FormShow()
{
    // m_Filling marks changes made by the code itself; the click handlers return at once while it
    // is set.
    m_Filling = true;
    FileListBoxVorlagen->setEnabled(false);
    // Only the first line counts as the name: "A\nB" gives "A". A name takes precedence over
    // templates, and cbAlles is the choice when there is neither.
    const QString name = selectiveProfileName.section(QLatin1Char('\n'), 0, 0);
    if (!name.isEmpty()) {
        cbVorlagen->setChecked(false);
        cbAlles->setChecked(false);
        cbSelectiveProfile->setEnabled(true);
        cbSelectiveProfile->setChecked(true);
        cbSelectiveProfile->setText(GetText(1, 136) + QLatin1Char(' ') + name);
    } else if (!QDir(m_Folder).entryList(QDir::Files).isEmpty()) {
        cbVorlagen->setEnabled(true);
        cbVorlagen->setChecked(true);
        FileListBoxVorlagen->setEnabled(true);
        cbAlles->setChecked(false);
        cbSelectiveProfile->setChecked(false);
        cbSelectiveProfile->setEnabled(false);
    } else {
        cbVorlagen->setChecked(false);
        cbVorlagen->setEnabled(false);
        cbAlles->setChecked(true);
        cbSelectiveProfile->setChecked(false);
        cbSelectiveProfile->setEnabled(false);
    }
    m_Filling = false;
}

// Switching the box off returns early and leaves the other two as they are, which is how all three
// can end up off.
void TFProfilSelect::cbAllesClick()
{
    if (m_Filling || !cbAlles->isChecked())
        return;
    m_Filling = true;
    FileListBoxVorlagen->setEnabled(false);
    cbSelectiveProfile->setChecked(false);
    cbVorlagen->setChecked(false);
    m_Filling = false;
}

void TFProfilSelect::cbSelectiveProfileClick()
{
    if (m_Filling || !cbSelectiveProfile->isChecked())
        return;
    m_Filling = true;
    FileListBoxVorlagen->setEnabled(false);
    cbAlles->setChecked(false);
    cbVorlagen->setChecked(false);
    m_Filling = false;
}

// Unlike the other two handlers, this one also acts when its box is switched off, because the list
// has to be disabled with it.
void TFProfilSelect::cbVorlagenClick()
{
    if (m_Filling)
        return;
    m_Filling = true;
    FileListBoxVorlagen->setEnabled(cbVorlagen->isChecked());
    if (cbVorlagen->isChecked()) {
        cbAlles->setChecked(false);
        cbSelectiveProfile->setChecked(false);
    }
    m_Filling = false;
}

void TFProfilSelect::B1FrageClick()
{
    if (cbVorlagen->isChecked()) {
        QStringList paths;
        // With no entry selected the list of paths stays empty, and the mode is still 1.
        for (int i = 0; i < FileListBoxVorlagen->count(); ++i)
            if (FileListBoxVorlagen->item(i)->isSelected())
                paths << QDir(m_Folder).filePath(FileListBoxVorlagen->item(i)->text());
        m_FormatFault = ApplySelectedTemplates(paths);
        m_Mode = 1;
    } else if (cbSelectiveProfile->isChecked()) {
        m_Mode = 2;
    } else if (cbAlles->isChecked()) {
        m_Mode = 0;
    }
    ChooseMachineFileMode(m_Mode);
    // A fault does not keep the dialog open: done(1) follows in both cases, so the caller has to
    // look at m_Confirmed and not just at the result code.
    if (m_FormatFault) {
        m_Confirmed = false;
        ShowErrorMessage(70, 0, 0);
    } else {
        m_Confirmed = true;
    }
    TheViews().MarkDialogClick();
    if (FormCloseQuery())
        done(1);
}

// Does not ask FormCloseQuery(), so cancelling works with no box checked.
void TFProfilSelect::B3FrageClick()
{
    TheViews().MarkDialogClick();
    m_Confirmed = false;
    done(0);
}

bool TFProfilSelect::FormCloseQuery() const
{
    return cbAlles->isChecked() || cbSelectiveProfile->isChecked() || cbVorlagen->isChecked();
}

void TFProfilSelect::showEvent(QShowEvent* event)
{
    // The preselection is made before the base class handles the event, and again at each later
    // show.
    FormShow();
    QDialog::showEvent(event);
}

void TFProfilSelect::closeEvent(QCloseEvent* event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}
