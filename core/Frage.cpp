#include "Frage.h"

#include "ProgramMode.h"
#include "Registry.h"
#include "Texts.h"
#include "FahrMeldung.h"

TFrage* Frage = nullptr;

namespace {

struct QuestionRow {
    int number;
    int captionId;  // section 5
    int section1, id1;
    int section2, id2;  // -1: no second line
    bool noVisible, cancelVisible;
};

constexpr QuestionRow kQuestions[] = {
    {26, 4, 4, 447, 4, 448, true, true},
    {27, 4, 6, 174, -1, 0, false, false},
};

} // namespace

TFrage::TFrage(QObject*) { g_MessageBoxOpen = true; }

TFrage::~TFrage() { g_MessageBoxOpen = false; }

int TFrage::Frage(int n)
{
    RegistryWrite(REG_ERROR_QUIT, 0);
    m_pushedMode = Zustand(ZUSTAND_REQUEST) != MODE_QUESTION;
    if (m_pushedMode)
        Zustand(ZUSTAND_PUSH, MODE_QUESTION);

    m_request = OperatorRequest();
    m_request.kind = OperatorBoxKind::Question;
    m_request.number = n;
    m_request.title = GetText(TEXT_TITLES, 0);
    m_request.heading = QStringLiteral("Zuerst Referenzfahrt durchführen ?");
    bool noVisible = true, cancelVisible = true;
    for (const QuestionRow& row : kQuestions) {
        if (row.number != n)
            continue;
        m_request.title = GetText(TEXT_TITLES, row.captionId);
        m_request.heading = GetText(row.section1, row.id1);
        if (row.section2 >= 0)
            m_request.text = GetText(row.section2, row.id2);
        noVisible = row.noVisible;
        cancelVisible = row.cancelVisible;
    }
    m_request.buttons = {{OPERATOR_OK, GetText(TEXT_FORM_LABELS, 0)},
                         {OPERATOR_NO, GetText(TEXT_FORM_LABELS, 2), noVisible},
                         {OPERATOR_CANCEL, GetText(TEXT_FORM_LABELS, 3), cancelVisible}};
    m_request.escapeResult = cancelVisible ? OPERATOR_CANCEL : OPERATOR_NONE;
    const int result = AskOperator(m_request);

    if (m_pushedMode)
        Zustand(ZUSTAND_POP);
    m_pushedMode = false;
    return result;
}

void TFrage::PressButton(int button)
{
    if (Zustand(ZUSTAND_REQUEST) != MODE_QUESTION)
        return;
    const int result = button == 2 ? OPERATOR_NO : button == 3 ? OPERATOR_CANCEL : OPERATOR_OK;
    const OperatorButton* b = m_request.button(result);
    if (b && b->visible)
        Operator().Close(m_request, result);
}
