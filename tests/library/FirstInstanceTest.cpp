// A second start finds the first by its window's class name and caption.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFrame>
#include <QUuid>
#include <QWidget>

#include "FirstInstance.h"
#include "TestHome.h"

namespace {

// A fresh UUID on each call keeps a search from finding a window of another test or of another run
// on the same desktop.
QString UniqueCaption() { return "Korvant " + QUuid::createUuid().toString(QUuid::WithoutBraces); }

// A later start with both callbacks replaced: ending is recorded in a flag, so the test process
// lives on. The lambdas capture this, so an object must stay where it was built and not be copied
// or moved.
struct Second {
    TFirstInstance instance;
    bool ended = false;
    int calls = 0;
    explicit Second(QWidget* w, bool keepRunning = false) : instance(w)
    {
        instance.Terminate = [this] { ended = true; };
        // showFirst is touched only for keepRunning. Clearing it keeps this instance alive: FFound
        // ends false and Terminate is not called.
        instance.OnFoundInstance = [this, keepRunning](TFirstInstance*, quint32, bool& showFirst) {
            ++calls;
            if (keepRunning)
                showFirst = false;
        };
    }
};

} // namespace

TEST(FirstInstance, SecondStartHandsOverAndEnds)
{
    const QString caption = UniqueCaption();
    QWidget firstWindow;
    firstWindow.setWindowTitle(caption);
    // Minimized so that the hand-over leaves a visible trace: the flag must be gone once the
    // second start has found this window.
    firstWindow.showMinimized();
    TFirstInstance first(&firstWindow);
    first.Terminate = [] { FAIL() << "the first instance must run on"; };
    first.Loaded();
    EXPECT_FALSE(first.FFound);

    QWidget window;
    window.setWindowTitle(caption);
    Second second(&window);
    second.instance.Loaded();
    EXPECT_TRUE(second.instance.FFound);
    EXPECT_TRUE(second.ended);
    EXPECT_EQ(second.calls, 1);
    // Both instances live in this one process, so the id found is the test's own.
    EXPECT_EQ(second.instance.FWindow, quint32(QCoreApplication::applicationPid()));
    EXPECT_TRUE(WaitUntil([&] { return !(firstWindow.windowState() & Qt::WindowMinimized); }, 3000))
        << "the first instance is restored";

    QWidget stays;
    stays.setWindowTitle(caption);
    Second keeps(&stays, true);
    keeps.instance.Loaded();
    EXPECT_EQ(keeps.calls, 1);
    EXPECT_FALSE(keeps.instance.FFound) << "the handler kept this instance";
    EXPECT_FALSE(keeps.ended);
}

TEST(FirstInstance, OnlyTheSameClassAndCaptionMatchAndNoCaptionNoSearch)
{
    const QString caption = UniqueCaption();
    QWidget firstWindow;
    firstWindow.setWindowTitle(caption);
    TFirstInstance first(&firstWindow);
    first.Loaded();

    QFrame otherClass;
    otherClass.setWindowTitle(caption);
    QWidget otherCaption;
    otherCaption.setWindowTitle(caption + " ");
    QWidget otherCase;
    // The capital K of the prefix makes the lower-cased caption differ; the UUID's hex digits are
    // lower case already.
    otherCase.setWindowTitle(caption.toLower());
    for (QWidget* w : {static_cast<QWidget*>(&otherClass), &otherCaption, &otherCase}) {
        Second s(w);
        s.instance.Loaded();
        EXPECT_FALSE(s.instance.FFound) << w->metaObject()->className() << " " << w->windowTitle().toStdString();
        EXPECT_EQ(s.calls, 0);
        EXPECT_FALSE(s.ended);
    }

    QWidget untitled;
    TFirstInstance a(&untitled), b(&untitled);
    a.Loaded();
    Second s(&untitled);
    s.instance.Loaded();
    EXPECT_FALSE(s.instance.FFound) << "an empty caption starts no search";
    EXPECT_EQ(s.calls, 0);
    EXPECT_TRUE(s.instance.FCaption.isEmpty());
}
