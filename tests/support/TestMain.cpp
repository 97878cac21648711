// gtest_discover_tests runs test binaries without the tests' environment, so the
// offscreen platform is the default here rather than in CTest's properties alone.
// No box may wait for an operator in a test: unless a test installs its own
// seam, every box is answered at once with its escape or first button.
#include <QApplication>
#include <gtest/gtest.h>

#include "FakeViews.h"
#include "OperatorSeam.h"
#include "ProgramRoot.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ScopedProgramRoot root;
    QApplication app(argc, argv);
    ScriptedOperatorSeam answerAtOnce;
    answerAtOnce.keepAsked = false;
    SetOperatorSeam(&answerAtOnce);
    InstallViews(&TestViews());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
