// The graphics view that the preview benchmarks draw into: made and shown once
// per process, with its first frames run, so that later builds find it ready.
#pragma once

#include <QApplication>

#include "ui/main/GraphicsView.h"

namespace bench_view {

inline TGraphicsView* ShownGraphicsView()
{
    static TGraphicsView* view = [] {
        auto* v = new TGraphicsView;
        v->resize(1000, 800);
        v->show();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        return v;
    }();
    return view;
}

} // namespace bench_view
