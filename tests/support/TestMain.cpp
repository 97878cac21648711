// gtest_discover_tests runs test binaries without the tests' environment, so the
// offscreen platform is the default here rather than in CTest's properties alone.
// No box may wait for an operator in a test: unless a test installs its own
// seam, every box is answered at once with its escape or first button. Every
// test runs in a root of its own.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QVariant>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

#include <cstdlib>

#include "FakeViews.h"
#include "OperatorSeam.h"
#include "ProgramRoot.h"

extern char** environ;

namespace {

// What a test leaves in the process outside the root: the application's
// font, palette and style (the main window scales the font to its screen and
// applies the chosen look), the current folder (a loaded job moves it, often
// into a temporary home that is gone afterwards) and the environment (a home
// or data folder a test points the program at). Each test starts from the
// process as it was before the first one, as a fresh start of the program does.
class ProcessAsStarted {
public:
    ProcessAsStarted()
        : m_font(QApplication::font()), m_palette(QApplication::palette()),
          m_style(QApplication::style()->name()), m_styleName(qApp->property(kStyleNameProperty)),
          m_folder(QDir::currentPath()), m_environment(Environment())
    {
    }

    void Restore() const
    {
        const std::map<std::string, std::string> now = Environment();
        for (const auto& [name, value] : now)
            if (!m_environment.count(name))
                unsetenv(name.c_str());
        for (const auto& [name, value] : m_environment) {
            const auto it = now.find(name);
            if (it == now.end() || it->second != value)
                setenv(name.c_str(), value.c_str(), 1);
        }
        QDir::setCurrent(m_folder);
        if (QApplication::style()->name() != m_style)
            if (QStyle* style = QStyleFactory::create(m_style))
                QApplication::setStyle(style);
        if (QApplication::palette() != m_palette)
            QApplication::setPalette(m_palette);
        if (QApplication::font() != m_font)
            QApplication::setFont(m_font);
        qApp->setProperty(kStyleNameProperty, m_styleName);
    }

private:
    static constexpr const char* kStyleNameProperty = "korvantStyleName";

    static std::map<std::string, std::string> Environment()
    {
        std::map<std::string, std::string> all;
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string text(*entry);
            const auto eq = text.find('=');
            if (eq != std::string::npos)
                all[text.substr(0, eq)] = text.substr(eq + 1);
        }
        return all;
    }

    QFont m_font;
    QPalette m_palette;
    QString m_style;
    QVariant m_styleName;
    QString m_folder;
    std::map<std::string, std::string> m_environment;
};

// Each test starts from a program of its own: a fresh root, built before the
// fixture and gone after it, so that no state of an earlier test reaches it;
// and from the process as it started (above).
class FreshRootPerTest : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override { m_started.emplace(); }
    void OnTestStart(const ::testing::TestInfo&) override { m_root.emplace(); }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        m_root.reset();
        m_started->Restore();
    }
    std::optional<ScopedProgramRoot> m_root;
    std::optional<ProcessAsStarted> m_started;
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
