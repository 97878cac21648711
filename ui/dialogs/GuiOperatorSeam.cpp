#include "GuiOperatorSeam.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ThreadedTimer.h"

namespace {

// The generic box: heading, message line and one row of buttons. Esc gives the
// request's escape result, or nothing when it has none (as a box without a
// cancel button behaves).
class GenericBox : public QDialog {
public:
    explicit GenericBox(const OperatorRequest& request) : m_escape(request.escapeResult)
    {
        setWindowTitle(request.title);
        setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
        auto* layout = new QVBoxLayout(this);
        if (!request.heading.isEmpty()) {
            auto* heading = new QLabel(request.heading, this);
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
            heading->setAlignment(Qt::AlignCenter);
            layout->addWidget(heading);
        }
        if (!request.text.isEmpty()) {
            auto* text = new QLabel(request.text, this);
            text->setAlignment(Qt::AlignCenter);
            text->setWordWrap(true);
            layout->addWidget(text);
        }
        auto* row = new QHBoxLayout;
        row->addStretch();
        bool focused = false;
        for (const OperatorButton& b : request.buttons) {
            if (!b.visible)
                continue;
            auto* button = new QPushButton(b.caption, this);
            button->setEnabled(b.enabled);
            const int result = b.result;
            connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
            if (!focused && b.enabled) {
                button->setDefault(true);
                button->setFocus();
                focused = true;
            }
            row->addWidget(button);
        }
        row->addStretch();
        layout->addLayout(row);
    }

    void reject() override
    {
        if (m_escape != OPERATOR_NONE)
            done(m_escape);
    }

private:
    int m_escape;
};

GuiOperatorSeam& TheGuiSeam()
{
    static GuiOperatorSeam seam;
    return seam;
}

} // namespace

void InstallGuiOperatorSeam()
{
    SetOperatorSeam(&TheGuiSeam());
    // A box still open when the event loop ends goes with the application:
    // windows cannot outlive it, and the seam itself lives until exit.
    TheGuiSeam().DropModelessAtQuit(QCoreApplication::instance());
}

void HideModalBox(QDialog* box)
{
    if (!box)
        return;
    box->setWindowOpacity(0.0);
    box->move(-32000, -32000);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
}

GuiOperatorSeam::~GuiOperatorSeam()
{
    // After the application is gone a window can no longer be destroyed
    // safely; the process is ending anyway.
    if (!QCoreApplication::instance())
        for (auto& m : m_modeless)
            (void)m.second.release();
}

void GuiOperatorSeam::DropModeless() { m_modeless.clear(); }

void GuiOperatorSeam::DropModelessAtQuit(QCoreApplication* app)
{
    // Once per application: Qt cannot tell one lambda's connection from the
    // next, so the application that has it already is remembered.
    if (!app || m_dropsAtQuit == app)
        return;
    m_dropsAtQuit = app;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { DropModeless(); });
}

int GuiOperatorSeam::Ask(OperatorRequest& request)
{
    request.open = true;
    request.closedWith = OPERATOR_NONE;
    std::unique_ptr<QDialog> own;
    QDialog* dialog = nullptr;
    if (auto* shown = dynamic_cast<DialogBox*>(request.box))
        dialog = shown->dialog;
    else if (request.box)
        own.reset(NewOperatorForm(request));
    if (!dialog && !own)
        own = std::make_unique<GenericBox>(request);
    if (!dialog)
        dialog = own.get();
    m_shown.emplace_back(&request, dialog);
    // A box opened inside the main tick must not stop it: the box's own
    // remote answers, State and the life sign come from the ticks.
    TThreadedTimer::ReleaseTicksInProgress();
    const int result = dialog->exec();
    m_shown.erase(std::remove_if(m_shown.begin(), m_shown.end(),
                                 [&](const auto& e) { return e.first == &request; }),
                  m_shown.end());
    own.reset();
    request.open = false;
    if (request.closedWith != OPERATOR_NONE)
        return request.closedWith;
    // A form closed by its window frame counts as Esc.
    if (result == QDialog::Rejected && request.escapeResult != OPERATOR_NONE)
        return request.escapeResult;
    return result;
}

void GuiOperatorSeam::Close(OperatorRequest& request, int result)
{
    if (!request.open)
        return;
    for (const auto& [shownRequest, dialog] : m_shown) {
        if (shownRequest == &request) {
            request.closedWith = result;
            dialog->done(result);
            return;
        }
    }
}

void GuiOperatorSeam::Show(OperatorBox& box)
{
    for (auto& [shownBox, window] : m_modeless) {
        if (shownBox == &box) {
            window->show();
            return;
        }
    }
    QDialog* window = NewModelessForm(box);
    if (!window)
        return;
    m_modeless.emplace_back(&box, window);
    if (box.blocksInput)
        window->setWindowModality(Qt::ApplicationModal);
    window->show();
}

void GuiOperatorSeam::Hide(OperatorBox& box)
{
    auto it = std::find_if(m_modeless.begin(), m_modeless.end(),
                           [&](const auto& e) { return e.first == &box; });
    if (it == m_modeless.end())
        return;
    std::unique_ptr<QDialog> window = std::move(it->second);
    m_modeless.erase(it);
    window.reset();
}
