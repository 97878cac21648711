/*
 * Fills a list with the files of the profile folder that fit the controller family and the checked
 * radio button, then loads the picked one as the machine setting. The three radio handlers differ
 * only in the mask row they hand to SetMasks, which rebuilds the list. OK and a double-click share
 * BitBtn1Click, which closes the dialog only if the load left the shared failure flag at 0. F1
 * comes in through the key grabber or keyPressEvent, and both lead to FormKeyDown.
 */
#include "ProfilForm.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include "components/KeyGrabber.h"
#include "core/Views.h"
#include "core/Frage.h"
#include "core/MachineState.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "files/MachineSetupFiles.h"
#include "files/ProfileTemplates.h"
#include "ui/dialogs/FormTexts.h"

namespace {

// The list's file masks by the moment they are set: family 0, the others.
struct MaskRow {
    const char* family0;
    const char* others;
};
// The values are row numbers of kMasks, so both must keep the same order: kWhole is 2 and picks
// "*.KVMS" for family 0 and "*.KMS" for the others.
enum MaskMoment { kCreation, kAllFiles, kWhole, kSelective };
constexpr MaskRow kMasks[] = {
    {"*.KVMS;*.KVMTS", "*.KMTS;*.KMS"},
    {"*.KVMS;*.KVMSS", "*.KMTS;*.KMS"},
    {"*.KVMS", "*.KMS"},
    {"*.KVMSS", "*.KMTS"},
};

// An empty list says how a machine setup is made, instead of standing
// blank.
class SetupList : public QListWidget {
public:
    explicit SetupList(QWidget* parent) : QListWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QListWidget::paintEvent(event);
        if (count() != 0)
            return;
        // The painter opens on the viewport, because a list's paint event belongs to its viewport
        // and not to the outer widget.
        QPainter painter(viewport());
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                         GetText(kHintSection, kHintId));
    }

private:
    static constexpr int kHintSection = 5;
    static constexpr int kHintId = 34;
};

} // namespace

TProfilform::TProfilform(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TProfilform"));
    SetWidgetTag(this, kFormTag);
    setMinimumSize(380, 300);
    resize(380, 300);
    ProtocolLog(QStringLiteral("Profile dialog"));

    FileListBox1 = new SetupList(this);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    FileListBox1->setGeometry(0, 0, 380, 190);
    rbAllFiles = new QRadioButton(QStringLiteral("Alle Profile"), this);
    SetWidgetTag(rbAllFiles, 10139);
    rbAllFiles->setGeometry(16, 198, 200, 20);
    rb = new QRadioButton(QStringLiteral("Geamtprofil"), this);
    SetWidgetTag(rb, 10133);
    rb->setGeometry(16, 220, 200, 20);
    RadioButton3 = new QRadioButton(QStringLiteral("Selektives Profil"), this);
    SetWidgetTag(RadioButton3, 10134);
    RadioButton3->setGeometry(16, 242, 200, 20);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    SetWidgetTag(BitBtn1, 30000);
    BitBtn1->setDefault(true);
    BitBtn1->setGeometry(190, 266, 85, 28);
    BitBtn2 = new QPushButton(QStringLiteral("Abbruch"), this);
    SetWidgetTag(BitBtn2, 30003);
    BitBtn2->setGeometry(285, 266, 85, 28);

    KeyGrabber1 = new TKeyGrabber(this);
    KeyGrabber1->setObjectName(QStringLiteral("KeyGrabber1"));
    // The grabber reports F1 as 112, not as Qt::Key_F1, so the code is translated here. The key is
    // a reference: writing 0 tells the grabber's side that it was used.
    KeyGrabber1->OnKeyDown = [this](QObject*, unsigned short& key, Qt::KeyboardModifiers) {
        if (key == 112) {  // F1
            FormKeyDown(Qt::Key_F1);
            key = 0;
        }
    };
    KeyGrabber1->setFocus();

    // SetMasks reads m_Folder, so the folder has to be set before the first call.
    m_Folder = TheStartup().profileDir;
    SetMasks(kCreation);
    // Checking the button runs its handler, as a click does.
    rbAllFiles->setChecked(true);
    // setChecked emits no clicked signal, and the handlers are connected further down, so this
    // call is what puts the kAllFiles row in place of the kCreation row.
    rbAllFilesClick();
    const FormScaling& scaling = TheFormScaling();
    if (scaling.on) {
        ComputeScaleTarget();
        ScaleForm(this, true, scaling.toWidth, scaling.toHeight, scaling.fromWidth, scaling.fromHeight);
    }
    LoadTexte(this);
    ShowTextIdHints(this);

    connect(rbAllFiles, &QRadioButton::clicked, this, [this] { rbAllFilesClick(); });
    connect(rb, &QRadioButton::clicked, this, [this] { rbClick(); });
    connect(RadioButton3, &QRadioButton::clicked, this, [this] { RadioButton3Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(FileListBox1, &QListWidget::itemDoubleClicked, this, [this] { FileListBox1DblClick(); });
}

// The position is stored here and not in a button handler, so it is kept whether the dialog ended
// by OK, by "Abbruch" or by Esc.
TProfilform::~TProfilform()
{
    RegistryWrite(REG_PROFIL_LEFT, x());
    RegistryWrite(REG_PROFIL_TOP, y());
    ProtocolLog(QStringLiteral("Profile dialog end"));
}

// The row must be a MaskMoment value, as it is not checked. For family 0, kAllFiles splits into
// "*.KVMS" and "*.KVMSS". Clearing the list also drops the selection, so after a change of radio
// button OK loads nothing until a row is picked again.
void TProfilform::SetMasks(int row)
{
    const MaskRow& masks = kMasks[row];
    m_Masks = QString::fromLatin1(TheMachineState().controllerFamily == 0 ? masks.family0 : masks.others).split(QLatin1Char(';'));
    FileListBox1->clear();
    FileListBox1->addItems(FilesMatching(m_Folder, m_Masks));
}

void TProfilform::rbAllFilesClick() { SetMasks(kAllFiles); }
void TProfilform::rbClick() { SetMasks(kWhole); }
void TProfilform::RadioButton3Click() { SetMasks(kSelective); }

void TProfilform::BitBtn1Click()
{
    const QList<QListWidgetItem*> selected = FileListBox1->selectedItems();
    if (!selected.isEmpty()) {
        const QString path = QDir(m_Folder).filePath(selected.first()->text());
        ProtocolLog(QStringLiteral("Load machine setting"));
        ProtocolLog(path);
        // The outcome is read from this flag after the call, so it is cleared first: a 1 left by
        // an earlier load would keep the dialog open after a good one.
        TheMachineSetup().setupLoadFailed = 0;
        LoadMachineSetup(path);
        if (!TheMachineSetup().setupLoadFailed) {
            WriteProfileTemplate(path);
            // Only the last extension is cut off: "A.B.KMS" gives "A.B".
            const QString name = QFileInfo(path).completeBaseName();
            RegistryWrite(REG_LAST_OPENED_PROFILE, 0, 0, name);
            if (onLoaded)
                onLoaded(name);
            done(1);
        }
    }
    TheViews().MarkDialogClick();
}

void TProfilform::FileListBox1DblClick() { BitBtn1Click(); }

void TProfilform::BitBtn2Click()
{
    TheViews().MarkDialogClick();
    reject();
}

// Looks for "50033.pdf" in the help folder, then for the general PDF in the program folder, and
// shows message 17 if neither exists. The folders are joined without a separator, so both strings
// must end with one.
void TProfilform::FormKeyDown(int key)
{
    if (key != Qt::Key_F1)
        return;
    QString help = TheStartup().helpDir + QString::number(kFormTag) + QStringLiteral(".pdf");
    if (!QFileInfo::exists(help))
        help = TheStartup().programDir + QStringLiteral("Korvant.pdf");
    if (!QFileInfo::exists(help)) {
        TFrage box(this);
        box.Frage(17);
        return;
    }
    ShellOpenFile(help);
}

void TProfilform::keyPressEvent(QKeyEvent* event)
{
    // The event still goes on to QDialog, which handles Enter for the default button and Esc.
    FormKeyDown(event->key());
    QDialog::keyPressEvent(event);
}
