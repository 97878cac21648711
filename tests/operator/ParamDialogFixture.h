// The parameter dialog in the main window against the built-in engine, as
// an operator meets it: opened through the main window's menu commands, its
// tabs clicked down to a control, typed into, ended with a button; and the
// program ended and started again on the same home.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <optional>
#include <vector>

#include "MainWindowFixture.h"
#include "core/MachineState.h"
#include "core/Texts.h"
#include "link/CommandQueue.h"
#include "ui/dialogs/FormTexts.h"
#include "ui/params/PagesDlg.h"

class ParamDialogWindowTest : public MainWindowTest {
protected:
    std::optional<ShippedTexts> texts;
    QStringList messages;  // the message boxes shown while the dialog was up

    void SetUp() override
    {
        MainWindowTest::SetUp();
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        texts.emplace();
    }
    void TearDown() override
    {
        delete TheForms().PagesDlg;
        TheForms().PagesDlg = nullptr;
        TheParamDialog().mainWindow = {};
        SetLanguageIndex(0);
        texts.reset();
        MainWindowTest::TearDown();
    }

    void CreateDialog(int language, int family = 0)
    {
        ASSERT_TRUE(RunUntil([] {
            return CheckOver() && ControllerCommands().Running() == CMD_NONE && ControllerCommands().Waiting() == 0;
        }));
        SetLanguageIndex(language);
        TheMachineState().controllerFamily = family;
        DropDialog();
        TheForms().PagesDlg = new TPagesDlg;
        InstallParamDialogMainWindow(form);
    }
    void DropDialog()
    {
        delete TheForms().PagesDlg;
        TheForms().PagesDlg = nullptr;
    }

    // Opens the dialog through a menu command of the main window; `act` runs
    // while it is up; a button the operator pressed ends it, else Cancel.
    void WhileOpen(void (TKorvant::*command)(), const std::function<void()>& act)
    {
        bool ran = false;
        messages.clear();
        boxes.onAsk = [&](OperatorRequest& r) {
            // A box of its own or an error box asked while the dialog is up:
            // a message to the operator.
            if (!r.box || r.kind == OperatorBoxKind::Error) {
                messages << r.text;
                return int(OPERATOR_OK);
            }
            TheForms().PagesDlg->show();
            TheForms().PagesDlg->activateWindow();
            QApplication::setActiveWindow(TheForms().PagesDlg);
            EXPECT_TRUE(QTest::qWaitForWindowActive(TheForms().PagesDlg));
            act();
            ran = true;
            const bool open = TheForms().PagesDlg->isVisible();
            TheForms().PagesDlg->hide();
            return open ? TPagesDlg::kCancelResult : TPagesDlg::kOkResult;
        };
        (form->*command)();
        boxes.onAsk = nullptr;
        EXPECT_TRUE(ran);
    }

    static QWidget* Named(const char* name)
    {
        QWidget* w = TheForms().PagesDlg->Control(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // The tab of `page` in its page control, as the operator clicks it.
    static void ClickTab(QWidget* page)
    {
        auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        ASSERT_NE(tabs, nullptr) << page->objectName().toStdString();
        const int index = tabs->indexOf(page);
        ASSERT_TRUE(tabs->isTabVisible(index)) << page->objectName().toStdString();
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        QApplication::processEvents();
        ASSERT_EQ(tabs->currentWidget(), page);
    }

    // Clicks the tabs down to the sheet that holds `control`.
    static void ShowSheetsOf(QWidget* control)
    {
        std::vector<QWidget*> pages;
        for (QWidget* w = control; w && w != TheForms().PagesDlg; w = w->parentWidget()) {
            auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
            if (stack && qobject_cast<QTabWidget*>(stack->parentWidget()))
                pages.insert(pages.begin(), w);
        }
        for (QWidget* page : pages)
            ClickTab(page);
    }

    static void ClickOn(const char* name)
    {
        QWidget* w = Named(name);
        ShowSheetsOf(w);
        ASSERT_TRUE(w->isVisible()) << name;
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(4, w->height() / 2));
        QApplication::processEvents();
    }

    static void TypeInto(const char* name, const QString& keys)
    {
        ClickOn(name);
        ASSERT_TRUE(Named(name)->hasFocus()) << name << " focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"));
        QTest::keyClicks(Named(name), keys);
        QTest::keyClick(Named(name), Qt::Key_Tab);
        QApplication::processEvents();
    }

    // The end of the program as the operator ends it: the dialog goes with
    // the window, and the question whether to save the changed parameters is
    // answered yes.
    void EndProgram()
    {
        DropDialog();
        TheParamDialog().mainWindow = {};
        boxes.onAsk = [](OperatorRequest&) { return int(OPERATOR_OK); };
        Close();
        boxes.onAsk = nullptr;
    }

    // A fresh program on the same home: nothing of the last one's memory is
    // left but what its files and the controller's keep. `beforeStart` runs
    // on the emptied state, before the new window opens. The dialog comes
    // with the window, before the start-up check runs, as the program makes
    // them.
    void StartAgain(const std::function<void()>& beforeStart = {})
    {
        ResetProgramModes();
        ResetParamTable();
        TheMachineSettings().Reset();
        ResetReplyParser();
        ResetCommandSequencer();
        if (beforeStart)
            beforeStart();
        form = new TKorvant;
        TheForms().PagesDlg = new TPagesDlg;
        InstallParamDialogMainWindow(form);
        form->show();
        ASSERT_TRUE(RunUntil(CheckOver));
    }

    // The widget whose text names the control: a box or button that has a
    // text itself, the
    // label or group box that carries its row's caption text on its sheet, else its
    // line's label.
    static QWidget* CaptionOf(QWidget* control)
    {
        if (auto* button = qobject_cast<QAbstractButton*>(control); button && !button->text().isEmpty())
            return control;
        const int index = TheForms().PagesDlg->BindingRowOf(control);
        if (index < 0)
            return nullptr;
        const BindingRow& row = BindingTable()[index];
        if (row.tag)
            for (QWidget* label : TheForms().PagesDlg->Control(row.sheet)->findChildren<QWidget*>())
                if (WidgetTag(label) == row.tag && (qobject_cast<QLabel*>(label) || qobject_cast<QGroupBox*>(label)))
                    return label;
        return row.line ? TheForms().PagesDlg->Control(row.line) : nullptr;
    }
    static QString TextOf(const QWidget* w)
    {
        if (auto* label = qobject_cast<const QLabel*>(w))
            return label->text();
        if (auto* button = qobject_cast<const QAbstractButton*>(w))
            return button->text();
        if (auto* box = qobject_cast<const QGroupBox*>(w))
            return box->title();
        return QString();
    }
};
