// One zero point or the six work offsets, applying the selected offset while
// its edits change, and the work-area limits switched by the workpiece box.
#include <QAbstractButton>
#include <QByteArray>
#include <QComboBox>
#include <QTabWidget>
#include <cmath>

#include "PagesDlg.h"
#include "components/SetAndFire.h"
#include "components/VarEdit.h"
#include "core/Views.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProtocolLog.h"
#include "core/WorkOffsets.h"

namespace {

constexpr const char* kZeroEdits[4] = {"nullx", "nully", "nullz", "x4null"};
constexpr int kZeroRecords[4] = {P_UX, P_UY, P_UZ, P_X4U};

QByteArray OffsetEdit(int n, int axis)
{
    static constexpr const char* kAxes[4] = {"X", "Y", "Z", "4"};
    return "vNull" + QByteArray::number(n + 1) + kAxes[axis];
}

} // namespace

void TPagesDlg::cbUseMultipleZeroPointsClick(QObject*)
{
    const bool multiple = Find<QAbstractButton>("cbUseMultipleZeroPoints")->isChecked();
    auto* tabs = Find<QTabWidget>("PCKoordinaten");
    tabs->setTabVisible(tabs->indexOf(Control("TSDefinition")), multiple);
    const PagesDlgMainWindow& main = TheParamDialog().mainWindow;
    if (main.setItemVisible)
        main.setItemVisible("bMultipleZero", multiple);
    auto* reference = Find<QComboBox>("nullpunkt");
    auto* notInProfile = Find<QAbstractButton>("cbDontSaveMultipleZeroPointsToProfil");
    if (!multiple) {
        EnableNamed({"nullx", "nully", "nullz", "x4null", "nullpunkt"}, true);
        SetAndFire::SetChecked(notInProfile, false);
        notInProfile->setEnabled(false);
        return;
    }
    if (main.setItemEnabled)
        main.setItemEnabled("bMultipleZero", true);
    EnableNamed({"nullx", "nully", "nullz", "x4null"}, false);
    notInProfile->setEnabled(true);
    // The offsets are measured from the origin; NP itself is left as stored.
    SetAndFire::SetIndex(reference, 1);
    reference->setEnabled(false);
    if (TheWorkOffsets().selectedZeroPoint >= 0 && TheWorkOffsets().selectedZeroPoint <= 5 && main.setItemCaption)
        main.setItemCaption("bMultipleZero", QStringLiteral("G%1").arg(54 + TheWorkOffsets().selectedZeroPoint));
    ProtocolLog(QStringLiteral("Nullpunkt-Button G%1").arg(54 + TheWorkOffsets().selectedZeroPoint));
}

void TPagesDlg::vNull1XChange(QObject*)
{
    // Not while the first fill runs, nor for the edits a store writes (the
    // manual panel stores through the same function).
    if (!TheParamDialog().shown || TheWorkOffsets().storingNullpunkt)
        return;
    if (Param(P_USEMULTIPLE0) != 0)
        SetNullpunkt(TheWorkOffsets().selectedZeroPoint);
    ZeroPointsEdited = true;
}

void TPagesDlg::cbDefiniereGrenzenClick(QObject*)
{
    const bool limits = Find<QAbstractButton>("cbDefiniereGrenzen")->isChecked();
    if (!limits)
        SetAndFire::SetChecked(Find<QAbstractButton>("abcheck"), false);
    EnableNamed({"abcheck", "minx", "miny", "minz", "maxx", "maxy", "maxz", "lKoordWerkstueckBereichVonUnit",
                 "lKoordWerkstueckBereichBisUnit", "Label17", "Label18", "lKoordinatenZ", "Label24", "Label20"},
                limits);
    if (TheParamDialog().mainWindow.setItemEnabled)
        for (const char* button : {"acenterbtn", "a90btn", "a100btn"})
            TheParamDialog().mainWindow.setItemEnabled(button, limits);
}

// The current zero point's edits show the numbers of work offset n's edits,
// in the unit those were written in, and its working copies follow them.
void TPagesDlg::CopyWorkOffsetEditsToZeroEdits(int n)
{
    if (n < 0 || n > 5)
        return;
    for (int axis = 0; axis < 4; ++axis) {
        auto* from = Find<TVarEdit>(OffsetEdit(n, axis).constData());
        auto* to = Find<TVarEdit>(kZeroEdits[axis]);
        FilledUnit unit = m_filled[BindingRowOf(from)];
        if (unit.unitSystem < 0)
            unit = {ParamTable[P_EINH].value, false};
        const double shown = from->GetErgebnis().toDouble();
        WriteBound(to, shown, unit);
        ChangeSettings().Working(kZeroRecords[axis], ShownToStored(ShownKind::Length, unit.unitSystem, shown));
    }
}

// Work offset n's edits and working copies take the values stored into it
// (millimetres).
void TPagesDlg::ShowWorkOffsetInDialog(int n, const double (&mm)[4])
{
    if (n < 0 || n > 5)
        return;
    for (int axis = 0; axis < 4; ++axis) {
        auto* edit = Find<TVarEdit>(OffsetEdit(n, axis).constData());
        FilledUnit unit = m_filled[BindingRowOf(edit)];
        if (unit.unitSystem < 0)
            unit = {ParamTable[P_EINH].value, false};
        const int32_t stored = static_cast<int32_t>(std::llround(mm[axis] * 1000.0));
        ChangeSettings().Working(WorkOffsetParam(n, axis), stored);
        WriteBound(edit, StoredToShown(ShownKind::Length, unit.unitSystem, stored), unit);
    }
}

void TPagesDlg::BindZeroPointHandlers()
{
    for (const char* box : {"cbUseMultipleZeroPoints", "cbDontSaveMultipleZeroPointsToProfil"})
        SetAndFire::BindClick(Find<QAbstractButton>(box), [this](QObject* s) { cbUseMultipleZeroPointsClick(s); });
    SetAndFire::BindClick(Find<QAbstractButton>("cbDefiniereGrenzen"), [this](QObject* s) { cbDefiniereGrenzenClick(s); });
    for (int n = 0; n < 6; ++n)
        for (int axis = 0; axis < 4; ++axis)
            SetAndFire::BindChange(Find<TVarEdit>(OffsetEdit(n, axis).constData()), [this](QObject* s) { vNull1XChange(s); });
}

