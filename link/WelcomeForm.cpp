#include "WelcomeForm.h"

#include "WelcomeScreen.h"
#include "core/FahrMeldung.h"

TWelcomeForm::TWelcomeForm() : m_picture(Welcome().picturePath) { NoteMessageBoxOpen(true); }

TWelcomeForm::~TWelcomeForm()
{
    Hide();
    NoteMessageBoxOpen(false);
}

void TWelcomeForm::resize(int width, int height)
{
    m_width = width;
    m_height = height;
    Changed();
}

void TWelcomeForm::raise()
{
    ++m_raises;
    Changed();
}

void TWelcomeForm::SetPanelText(const QString& text)
{
    m_panelText = text;
    Changed();
}

void TWelcomeForm::Show()
{
    if (m_shown)
        return;
    m_shown = true;
    // The operator cannot start anything behind the start-up check, as with
    // the wait box that stands in for the picture.
    blocksInput = true;
    Operator().Show(*this);
}

void TWelcomeForm::Hide()
{
    if (!m_shown)
        return;
    m_shown = false;
    Operator().Hide(*this);
}

void TWelcomeForm::Image1Click() { ExpireWelcomeScreen(); }
