#include "ManualPanelWiring.h"

#include <QCheckBox>
#include <QPointer>
#include <memory>

#include "AngleCorrection.h"
#include "Korvant.h"
#include "components/SetAndFire.h"
#include "core/ParamTable.h"
#include "ui/camera/CameraForm.h"
#include "ui/manual/ManualMode.h"
#include "ui/preview/JobView.h"
#include "ui/teachin/TeachinForm.h"

void WireManualPanelHooks(TKorvant& form)
{
    ManualPanelHooks& h = TheManualPanelHooks();
    // The parameter dialog's accessory boxes keep these records.
    h.pilotLaser = [] { return Param(P_USEMESSG) != 0; };
    h.camera = [] { return Param(P_USECAMG) != 0; };
    h.teachinFormExists = [] { return TheForms().TeachinForm != nullptr; };

    // The camera view beside the panel, owned by the panel while it is open.
    auto view = std::make_shared<QPointer<TFCameraForm2>>();
    h.cameraViewOpen = [view] { return !view->isNull(); };
    h.cameraView = [view](QWidget* owner, bool open) {
        if (open) {
            if (*view)
                return;
            auto* camera = new TFCameraForm2(owner);
            // No camera: the measuring device goes off as if unticked.
            camera->OnNoCamera = [owner] {
                if (auto* box = owner ? owner->findChild<QCheckBox*>(QStringLiteral("cbUseMessgeraet")) : nullptr)
                    SetAndFire::SetChecked(box, false);
            };
            *view = camera;
            camera->show();
            return;
        }
        TFCameraForm2* camera = *view;
        *view = nullptr;
        if (!camera)
            return;
        camera->close();
        // The view may be asking for its own end from inside its timer.
        camera->deleteLater();
    };

    h.pointTakenByDevice = [](int point) {
        if (point == 1)
            TheAnglePoints().point1ByDevice = true;
        else if (point == 2)
            TheAnglePoints().point2ByDevice = true;
    };
    h.zeroPointApplied = [&form] {
        // Without a job there is no drawing to move.
        if (form.JobLoaded) {
            RebuildJobView();
            CalcViewExtents(&form);
        }
    };
}
