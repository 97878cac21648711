// The question box's window: design 442 x 141, bound to the TFrage that asks.
#include <QApplication>
#include <algorithm>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "FormTexts.h"
#include "GuiOperatorSeam.h"
#include "OperatorForms.h"
#include "core/Frage.h"
#include "core/Startup.h"
#include "core/VirtualKeys.h"

namespace {

// Keys of the keypads that move the focus as Tab does.
constexpr int KEY_RIGHT = 39, KEY_NUMPAD6 = 102;

// The box's own window: design 442 x 141 with the two lines and the three
// buttons at the places the question's row gives them. Keys of the box and of
// its buttons go to TFrage::HandleKey first (F1, the external keypads, Esc).
class TFrageForm : public QDialog {
public:
    TFrageForm(TFrage& owner, OperatorRequest& request, int fontSize) : m_owner(owner), m_request(request)
    {
        setObjectName(QStringLiteral("Frage"));
        setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
        SetWidgetTag(this, 50000);
        resize(442, 141);
        setMinimumSize(442, 141);
        m_lines[0] = AddLine(QStringLiteral("LFrage"), 24);
        m_lines[1] = AddLine(QStringLiteral("Label2"), 52);
        const char* names[3] = {"B1Frage", "B2Frage", "B3Frage"};
        const int tags[3] = {30000, 30002, 30003};
        for (int i = 0; i < 3; ++i) {
            m_buttons[i] = new QPushButton(this);
            m_buttons[i]->setObjectName(QString::fromLatin1(names[i]));
            SetWidgetTag(m_buttons[i], tags[i]);
            m_buttons[i]->installEventFilter(this);
        }
        LoadTexte(this);
        ShowTextIdHints(this);
        // The question's own texts win over the design captions.
        setWindowTitle(request.title);
        m_lines[0]->setText(request.heading);
        m_lines[1]->setText(request.text);
        m_lines[1]->setVisible(!request.text.isEmpty());
        if (fontSize > 0)
            for (QLabel* line : m_lines) {
                QFont f = line->font();
                f.setPointSize(fontSize);
                line->setFont(f);
            }
        for (int i = 0; i < 3 && i < int(request.buttons.size()); ++i) {
            const OperatorButton& b = request.buttons[i];
            QPushButton* button = m_buttons[i];
            button->setText(b.caption);
            button->setGeometry(b.left >= 0 ? b.left : 89 + 95 * i, 96, 75, 25);
            button->setVisible(b.visible);
            button->setEnabled(b.enabled);
            const int result = b.result;
            connect(button, &QPushButton::clicked, this, [this, result] {
                Operator().Close(m_request, result);
            });
        }
        ScaleFormWhenOn(this);
        FitLines();
    }

    QPushButton* Button(int result) const
    {
        for (int i = 0; i < 3 && i < int(m_request.buttons.size()); ++i)
            if (m_request.buttons[i].result == result)
                return m_buttons[i];
        return nullptr;
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        if (QPushButton* ok = Button(OPERATOR_OK); ok && ok->isVisible() && ok->isEnabled())
            ok->setFocus();
        if (TheStartup().noMessageWindow) {
            QTimer::singleShot(1, this, [this] { HideModalBox(this); });
        } else {
            raise();
            activateWindow();
        }
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (!Key(event))
            QDialog::keyPressEvent(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && Key(static_cast<QKeyEvent*>(event)))
            return true;
        return QDialog::eventFilter(watched, event);
    }

    void reject() override
    {
        if (m_request.escapeResult != OPERATOR_NONE)
            Operator().Close(m_request, m_request.escapeResult);
    }

private:
    // The two lines wrap, and the box grows by what they need beyond the
    // design's one line each (after any scaling of the form): a reason (a file
    // name and why it was refused) is never cut off. A path wraps at its
    // separators.
    void FitLines()
    {
        if (!m_request.text.isEmpty()) {
            QString shown = m_request.text;
            shown.replace(QLatin1Char('/'), QStringLiteral("/\u200b"));
            m_lines[1]->setText(shown);
        }
        int grow = 0;
        for (QLabel* line : m_lines) {
            line->setWordWrap(true);
            QRect place = line->geometry().translated(0, grow);
            const int extra = std::max(0, line->heightForWidth(place.width()) - place.height());
            place.setHeight(place.height() + extra);
            line->setGeometry(place);
            grow += extra;
        }
        if (grow == 0)
            return;
        for (QPushButton* button : m_buttons)
            button->move(button->x(), button->y() + grow);
        setMinimumSize(minimumWidth(), minimumHeight() + grow);
        resize(width(), height() + grow);
    }

    QLabel* AddLine(const QString& name, int top)
    {
        auto* line = new QLabel(this);
        line->setObjectName(name);
        QFont bold = line->font();
        bold.setBold(true);
        line->setFont(bold);
        line->setAlignment(Qt::AlignCenter);
        line->setGeometry(8, top, 426, 22);
        return line;
    }

    bool Key(QKeyEvent* event)
    {
        int focused = OPERATOR_OK;
        for (int result : {OPERATOR_CANCEL, OPERATOR_NO})
            if (QPushButton* b = Button(result); b && b->hasFocus())
                focused = result;
        const unsigned short key = VirtualKeyOf(event);
        if (key == VK_TAB)
            return false;
        const bool handled = m_owner.HandleKey(key, focused);
        // Keypad arrows move the focus as Tab does.
        if (handled && (key == KEY_RIGHT || key == KEY_NUMPAD6) && m_request.open)
            focusNextChild();
        return handled;
    }

    TFrage& m_owner;
    OperatorRequest& m_request;
    QLabel* m_lines[2];
    QPushButton* m_buttons[3];
};

} // namespace

QDialog* NewFrageForm(TFrage& question, OperatorRequest& request)
{
    return new TFrageForm(question, request, question.FontSize());
}
