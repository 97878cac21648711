/*
 * Shows a small tool window that counts seconds and hands each new total to a registered sink.
 * ShowStopwatch builds the window and CloseStopwatch deletes it; the pointer lives in TheForms()
 * and an open flag in the program root. A one-second timer ticks for the window's whole life, and
 * the buttons or StopwatchCommand only decide whether a tick counts. The window's place is written
 * to the registry when it is destroyed and read back at the next show.
 */
#include "Stopwatch.h"
#include "core/ProgramRoot.h"
#include "core/ProgramRoot.h"

#include <QLabel>
#include <QPushButton>

#include "components/ThreadedTimer.h"
#include "core/Registry.h"
#include "core/Views.h"
#include "sequences/jobrun/JobRun.h"
#include "ui/dialogs/FormTexts.h"
#include "OperatorWindowOwner.h"

namespace {
struct StopwatchWindow {
    bool running = false;
};

bool& WindowOpen()
{
    return ProgramRoot::Current().Part<StopwatchWindow>().running;
}
} // namespace

bool StopwatchRunning() { return WindowOpen(); }

namespace {

constexpr int kFormTag = 50024;
constexpr int kMinClientWidth = 248;
constexpr int kMinClientHeight = 124;
constexpr int kDefaultLeft = 1;
constexpr int kDefaultTop = 200;

struct StopwatchTimeSink {
    std::function<void(int)> sink{};
};

// The sink is kept in the program root, not in the window, so it outlasts each closing and
// reopening.
std::function<void(int)>& TimeSink()
{
    return ProgramRoot::Current().Part<StopwatchTimeSink>().sink;
}


// The lefts 8, 88 and 168 leave 8 pixels between the 72 wide buttons; the last ends at 240, which
// leaves the same margin in the minimum width of 248.
QPushButton* MakeButton(QWidget* form, const char* name, const char* caption, int tag, int left)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), form);
    b->setObjectName(QLatin1String(name));
    SetWidgetTag(b, tag);
    b->setGeometry(left, 88, 72, 25);
    return b;
}

} // namespace

Tuhrform::Tuhrform(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("uhrform"));
    SetWidgetTag(this, kFormTag);
    setWindowTitle(QStringLiteral("Stopuhr"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    Panel1 = new QLabel(QStringLiteral("00:00:00"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setAutoFillBackground(true);
    Panel1->setPalette(white);
    QFont big = Panel1->font();
    big.setPointSize(24);
    big.setBold(true);
    Panel1->setFont(big);
    Panel1->setGeometry(8, 8, 232, 72);
    BitBtn1 = MakeButton(this, "BitBtn1", "&Start", 30040, 8);
    BitBtn2 = MakeButton(this, "BitBtn2", "Sto&p", 30041, 88);
    BitBtn3 = MakeButton(this, "BitBtn3", "&Reset", 30042, 168);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });

    // FormCreate
    // Not yet sized, a window has Qt's stand-in 640 x 480: it opens at its
    // design size.
    const QSize now = testAttribute(Qt::WA_Resized) ? size() : QSize();
    // An unsized window passes an invalid QSize of -1 x -1, so both maxima fall to the 248 x 124
    // minimum; a size already set is kept where it is larger.
    resize(std::max(now.width(), kMinClientWidth), std::max(now.height(), kMinClientHeight));
    LoadTexte(this);
    ShowTextIdHints(this);
    SetDisplayColour(Qt::black);

    // The clock goes on while a modal dialog runs its own event loop.
    ThreadedTimer1 = new TThreadedTimer(this);
    ThreadedTimer1->SetInterval(1000);
    ThreadedTimer1->SetOnTimer([this](QObject*) { ThreadedTimer1Timer(); });
    ThreadedTimer1->SetEnabled(true);
}

Tuhrform::~Tuhrform()
{
    ThreadedTimer1->SetEnabled(false);
    FormDestroy();
    // If the window is deleted by its owner instead of CloseStopwatch, it clears the shared
    // pointer and the flag itself, so neither outlives it.
    if (TheForms().uhrform == this) {
        TheForms().uhrform = nullptr;
        WindowOpen() = false;
    }
}

void Tuhrform::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    RegistryWrite(REG_STOP_WATCH_LEFT, x());
    RegistryWrite(REG_STOP_WATCH_TOP, y());
}

void Tuhrform::SetDisplayColour(const QColor& colour)
{
    QPalette p = Panel1->palette();
    p.setColor(QPalette::WindowText, colour);
    Panel1->setPalette(p);
}

void Tuhrform::ShowTime()
{
    // 3725 seconds show as 01:02:05; from 100 hours on the first field grows wider.
    Panel1->setText(QString::asprintf("%02d:%02d:%02d", m_seconds / 3600, m_seconds % 3600 / 60, m_seconds % 60));
}

void Tuhrform::BitBtn1Click()
{
    m_running = true;
    SetDisplayColour(Qt::red);
}

void Tuhrform::BitBtn2Click()
{
    m_running = false;
    SetDisplayColour(Qt::black);
}

void Tuhrform::BitBtn3Click()
{
    m_running = false;
    m_seconds = 0;
    ShowTime();
    SetDisplayColour(Qt::black);
}

void Tuhrform::ThreadedTimer1Timer()
{
    // Starting does not restart the timer, so the first second counted may come sooner than a full
    // second after Start.
    if (!m_running)
        return;
    ++m_seconds;
    ShowTime();
    if (TimeSink())
        TimeSink()(m_seconds);
}

void ShowStopwatch()
{
    // The old window goes first: its destructor stores the place that the new one reads below, and
    // clears the open flag, which is therefore set last.
    delete TheForms().uhrform;
    TheForms().uhrform = new Tuhrform(OperatorWindowOwner());
    TheForms().uhrform->move(RegistryStoredPlace(REG_STOP_WATCH_LEFT, kDefaultLeft), RegistryStoredPlace(REG_STOP_WATCH_TOP, kDefaultTop));
    TheForms().uhrform->show();
    WindowOpen() = true;
}

void CloseStopwatch()
{
    delete TheForms().uhrform;
    TheForms().uhrform = nullptr;
    WindowOpen() = false;
}

void Tuhrform::StopwatchCommand(int command)
{
    switch (command) {
    case 0: BitBtn3Click(); break;
    case 1: BitBtn1Click(); break;
    case 2: BitBtn2Click(); break;
    case 3:
        // Reset also clears the running state, so Start has to follow it.
        BitBtn3Click();
        BitBtn1Click();
        break;
    default: break;
    }
}

void SetStopwatchTimeSink(std::function<void(int seconds)> sink) { TimeSink() = std::move(sink); }
