// gtest_discover_tests runs test binaries without the tests' environment, so the
// offscreen platform is the default here rather than in CTest's properties alone.
// No box may wait for an operator in a test: unless a test installs its own
// seam, every box is answered at once with its escape or first button. Every
// test runs in a root of its own.
#include <QApplication>
#include <gtest/gtest.h>
#include <optional>

#include "FakeViews.h"
#include "OperatorSeam.h"
#include "ProgramRoot.h"

namespace {

// Each test starts from a program of its own: a fresh root, built before the
// fixture and gone after it, so that no state of an earlier test reaches it.
class FreshRootPerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { m_root.emplace(); }
    void OnTestEnd(const ::testing::TestInfo&) override { m_root.reset(); }
    std::optional<ScopedProgramRoot> m_root;
};

}  // namespace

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
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRootPerTest);
    return RUN_ALL_TESTS();
}
