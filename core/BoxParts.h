// The parts of a box as the headless layers fill them in: a line of text, a
// button, a picture or a progress bar, each with its text, visibility, enabled
// and checked state. The window that shows the box mirrors its parts; every
// change tells the box (OperatorBox::changed), so a shown window follows it.
#pragma once

#include <QString>
#include <functional>

#include "OperatorSeam.h"

class BoxPart {
public:
    explicit BoxPart(const OperatorBox* owner, QString text = QString(), bool hidden = false)
        : m_owner(owner), m_text(std::move(text)), m_hidden(hidden)
    {
    }
    BoxPart(const BoxPart&) = delete;
    BoxPart& operator=(const BoxPart&) = delete;

    QString text() const { return m_text; }
    void setText(const QString& text) { Set(m_text, text); }

    bool isHidden() const { return m_hidden; }
    bool isVisible() const { return !m_hidden; }
    void setVisible(bool visible) { Set(m_hidden, !visible); }
    void show() { setVisible(true); }
    void hide() { setVisible(false); }

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { Set(m_enabled, enabled); }

    bool isChecked() const { return m_checked; }
    void setChecked(bool checked) { Set(m_checked, checked); }

    // A progress bar's range and position.
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int value() const { return m_value; }
    void setRange(int minimum, int maximum)
    {
        m_minimum = minimum;
        Set(m_maximum, maximum);
    }
    void setValue(int value) { Set(m_value, value); }

    // What a press of the button does; the window calls click().
    std::function<void()> onClick;
    void click()
    {
        if (onClick)
            onClick();
    }

private:
    template <typename T>
    void Set(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        if (m_owner)
            m_owner->Changed();
    }

    const OperatorBox* m_owner;
    QString m_text;
    bool m_hidden = false;
    bool m_enabled = true;
    bool m_checked = false;
    int m_minimum = 0, m_maximum = 100, m_value = 0;
};

// The stored text of a form tag (section * 10000 + id) in the current language,
// as a form's captions take it; buttons break their caption where it holds "\r".
QString TagText(int tag);
QString ButtonTagText(int tag);
