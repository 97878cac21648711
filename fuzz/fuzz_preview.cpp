// The job's views over what detection and the importers make of any file:
// the preview lists (the 2-D, Z or 3-D builder, by the format), the flat plot
// drawn step by step and the tool buttons, as the loaded job's first tick and
// a replay run them.
#include <QApplication>

#include "FuzzImport.h"
#include "components/GlSink.h"
#include "components/Koordinaten.h"
#include "job/JobLoader.h"
#include "ui/preview/JobView.h"

namespace {
// The main window's view: the recorded lists and the plot control at a common size.
void InstallView()
{
    static TGlRecorder lists;
    static TKoordinaten* plot = [] {
        auto* p = new TKoordinaten;
        p->resize(800, 600);
        return p;
    }();
    ResetJobViewState();
    InstallJobPreview();
    TheJobPreview().gl = &lists;
    TheJobPreview().plot = plot;
    TheJobLoader().plotPixelSize[0] = plot->width();
    TheJobLoader().plotPixelSize[1] = plot->height();
}
} // namespace

// The plot is a widget: this target needs the widget application, which the
// shared set-up (a plain GUI application) does not make.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzImport(-1, data, size, InstallView);
    TheJobPreview().gl = nullptr;
    TheJobPreview().plot = nullptr;
    return 0;
}
