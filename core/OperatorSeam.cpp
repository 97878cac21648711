#include "OperatorSeam.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

GuiOperatorSeam g_GuiSeam;
OperatorSeam* g_Seam = &g_GuiSeam;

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

int FirstVisibleButton(const OperatorRequest& request)
{
    for (const OperatorButton& b : request.buttons)
        if (b.visible && b.enabled)
            return b.result;
    return OPERATOR_OK;
}

} // namespace

const OperatorButton* OperatorRequest::button(int result) const
{
    for (const OperatorButton& b : buttons)
        if (b.result == result)
            return &b;
    return nullptr;
}

OperatorSeam& Operator() { return *g_Seam; }

void HideModalBox(QDialog* box)
{
    if (!box)
        return;
    box->setWindowOpacity(0.0);
    box->move(-32000, -32000);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
}

OperatorSeam* SetOperatorSeam(OperatorSeam* seam)
{
    OperatorSeam* previous = g_Seam;
    g_Seam = seam ? seam : &g_GuiSeam;
    return previous;
}

int AskOperator(OperatorRequest& request) { return Operator().Ask(request); }

int GuiOperatorSeam::Ask(OperatorRequest& request)
{
    request.open = true;
    request.closedWith = OPERATOR_NONE;
    GenericBox* generic = nullptr;
    QDialog* dialog = request.form;
    if (!dialog)
        dialog = generic = new GenericBox(request);
    m_shown.emplace_back(&request, dialog);
    const int result = dialog->exec();
    m_shown.erase(std::remove_if(m_shown.begin(), m_shown.end(),
                                 [&](const auto& e) { return e.first == &request; }),
                  m_shown.end());
    delete generic;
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

int ScriptedOperatorSeam::Ask(OperatorRequest& request)
{
    request.open = true;
    request.closedWith = OPERATOR_NONE;
    if (keepAsked)
        asked.push_back(request);
    int result = OPERATOR_NONE;
    if (onAsk)
        result = onAsk(request);
    if (request.closedWith == OPERATOR_NONE && result == OPERATOR_NONE && !answers.empty()) {
        result = answers.front();
        answers.pop_front();
    }
    for (int i = 0; pump && i < maxPumps && request.closedWith == OPERATOR_NONE &&
                    result == OPERATOR_NONE;
         ++i)
        pump();
    request.open = false;
    if (request.closedWith != OPERATOR_NONE)
        return request.closedWith;
    if (result != OPERATOR_NONE)
        return result;
    if (fallback != OPERATOR_NONE)
        return fallback;
    return request.escapeResult != OPERATOR_NONE ? request.escapeResult
                                                 : FirstVisibleButton(request);
}

void ScriptedOperatorSeam::Close(OperatorRequest& request, int result)
{
    if (request.open && request.closedWith == OPERATOR_NONE)
        request.closedWith = result;
}
