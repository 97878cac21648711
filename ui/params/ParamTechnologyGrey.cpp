// The laser's grey-level adjustment: power for white, mid grey and black,
// each shown as a percent edit and as a bar at 100 minus the percent. The
// rules keep white <= grey <= black, white not below the lowest power and
// black not above the highest. A bar moved while the stored levels are
// already equal or crossed is put back beside its neighbour first.
//
// The rules move bars themselves; `GreyBarsUpdating` turns the change events
// those moves raise into no-ops.
#include "PagesDlg.h"

#include <QAbstractButton>
#include <QSlider>

#include "ParamTechnology.h"
#include "components/SetAndFire.h"
#include "components/VarEdit.h"
#include "core/ParamTable.h"
#include "core/Settings.h"

namespace {

class GreyLevels {
public:
    explicit GreyLevels(TPagesDlg& dialog) : d(dialog) {}

    int Stored(const char* edit) const { return d.Find<TVarEdit>(edit)->InitialWert().toInt(); }
    void Store(const char* edit, int value) { SetAndFire::SetValue(d.Find<TVarEdit>(edit), value); }
    int Position(const char* bar) const { return d.Find<QSlider>(bar)->value(); }
    void Move(const char* bar, int position) { SetAndFire::SetPosition(d.Find<QSlider>(bar), position); }

    // Runs `step` with the bar handlers quiet.
    template <class F>
    void Guarded(F step)
    {
        d.GreyBarsUpdating = true;
        step();
        d.GreyBarsUpdating = false;
    }
    // Puts a level back beside its neighbour and its bar with it.
    void Reset(const char* edit, const char* bar, int value)
    {
        Guarded([&] {
            Store(edit, value);
            Move(bar, 100 - Stored(edit));
        });
    }

    static int Lowest() { return ParamTable[P_LASERMINPWM].working; }
    static int Highest() { return ParamTable[P_LASERMAXPWM].working; }

private:
    TPagesDlg& d;
};

} // namespace

void TPagesDlg::tbWeissChange(QObject*)
{
    if (GreyBarsUpdating)
        return;
    GreyLevels g(*this);
    if (g.Stored("vWeiss") >= g.Stored("vGrau"))
        g.Reset("vWeiss", "tbWeiss", g.Stored("vGrau") - 1);
    g.Guarded([&] {
        if (g.Position("tbWeiss") < g.Position("tbGrau"))
            g.Move("tbWeiss", g.Position("tbGrau"));
        if (g.Position("tbWeiss") > 100 - GreyLevels::Lowest())
            g.Move("tbWeiss", 100 - GreyLevels::Lowest());
    });
    g.Store("vWeiss", 100 - g.Position("tbWeiss"));
}

void TPagesDlg::tbGrauChange(QObject*)
{
    if (GreyBarsUpdating)
        return;
    GreyLevels g(*this);
    if (g.Stored("vGrau") >= g.Stored("vSchwarz"))
        g.Reset("vGrau", "tbGrau", g.Stored("vSchwarz") - 1);
    else if (g.Stored("vGrau") <= g.Stored("vWeiss"))
        g.Reset("vGrau", "tbGrau", g.Stored("vWeiss") + 1);
    g.Guarded([&] {
        if (g.Position("tbGrau") < g.Position("tbSchwarz"))
            g.Move("tbGrau", g.Position("tbSchwarz"));
        if (g.Position("tbGrau") > g.Position("tbWeiss"))
            g.Move("tbGrau", g.Position("tbWeiss"));
    });
    g.Store("vGrau", 100 - g.Position("tbGrau"));
}

void TPagesDlg::tbSchwarzChange(QObject*)
{
    if (GreyBarsUpdating)
        return;
    GreyLevels g(*this);
    if (g.Stored("vSchwarz") <= g.Stored("vGrau"))
        g.Reset("vSchwarz", "tbSchwarz", g.Stored("vGrau") + 1);
    g.Guarded([&] {
        if (g.Position("tbSchwarz") > g.Position("tbGrau"))
            g.Move("tbSchwarz", g.Position("tbGrau"));
        if (g.Position("tbSchwarz") < 100 - GreyLevels::Highest())
            g.Move("tbSchwarz", 100 - GreyLevels::Highest());
    });
    g.Store("vSchwarz", 100 - g.Position("tbSchwarz"));
}

void TPagesDlg::cbGrauStufenClick(QObject*)
{
    EnableTechnologyGroup(*this, "GreyLevelControls", Find<QAbstractButton>("cbGrauStufen")->isChecked());
}

// Manual mode and the job start send the speeds again after any keystroke here.
void TPagesDlg::vAbtastSpeedXChange(QObject*) { ChangeSettings().Resend(Resend::Speeds); }
