#include "WelcomeForm.h"

#include "WelcomeScreen.h"
#include "core/FahrMeldung.h"

TWelcomeForm::TWelcomeForm() : m_picture(g_WelcomePicturePath) { g_MessageBoxOpen = true; }

TWelcomeForm::~TWelcomeForm() { g_MessageBoxOpen = false; }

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

int TWelcomeForm::ShowModal()
{
    m_request = OperatorRequest();
    m_request.kind = OperatorBoxKind::Message;
    m_request.text = PanelText();
    m_request.box = this;
    return AskOperator(m_request);
}

void TWelcomeForm::SetModalResult(int result) { Operator().Close(m_request, result); }

void TWelcomeForm::Image1Click() { ExpireWelcomeScreen(); }
