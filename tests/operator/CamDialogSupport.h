// Opens the 2D-CAM dialog as the operator does, from the main window's tool bar.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "Korvant.h"
#include "ui/cam/ContourDialog.h"

// Clicks the tool bar's 2D-CAM button; `act` gets the dialog once it is up, and
// a dialog that `act` leaves open is cancelled, so that the click returns.
inline void OpenCamDialog(TKorvant* form, const std::function<void(TKonturform*)>& act)
{
    bool seen = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* dialog = dynamic_cast<TKonturform*>(QApplication::activeModalWidget());
        if (!dialog || seen)
            return;
        seen = true;
        act(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    look.start(20);
    ASSERT_TRUE(form->CAMbtn->isEnabled());
    QTest::mouseClick(form->CAMbtn, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
