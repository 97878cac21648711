// The window of the welcome screen: the picture and a one-panel status bar,
// bound to its TWelcomeForm.
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QStatusBar>
#include <QVBoxLayout>

#include "OperatorForms.h"
#include "link/WelcomeForm.h"

namespace {

// Follows its box through the changed callback and sends clicks on the picture back to it. The box
// is held by reference and must outlive the window, because the destructor still writes to it.
class TWelcomeFormWindow : public QDialog {
public:
    explicit TWelcomeFormWindow(TWelcomeForm& box) : m_box(box)
    {
        setObjectName(QStringLiteral("WelcomeForm"));
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 0);
        layout->setSpacing(0);
        m_image = new QLabel(this);
        m_image->setObjectName(QStringLiteral("Image1"));
        m_image->setScaledContents(true);
        m_image->setPixmap(QPixmap(box.PicturePath()));
        // QLabel has no clicked signal, so the window watches the label's events itself in
        // eventFilter.
        m_image->installEventFilter(this);
        layout->addWidget(m_image, 1);
        auto* statusBar = new QStatusBar(this);
        statusBar->setObjectName(QStringLiteral("StatusBar1"));
        statusBar->setSizeGripEnabled(false);
        m_panel0 = new QLabel(statusBar);
        statusBar->addWidget(m_panel0, 1);
        layout->addWidget(statusBar);
        Refresh();
        // Connected last, when the labels that Refresh uses exist.
        m_box.changed = [this] { Refresh(); };
    }

    // The callback captured this window; left in place, the box's next change would call into a
    // deleted object.
    ~TWelcomeFormWindow() override { m_box.changed = nullptr; }

    QString PanelText() const { return m_panel0->text(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_image && event->type() == QEvent::MouseButtonPress)
            m_box.Image1Click();
        return QDialog::eventFilter(watched, event);
    }

private:
    void Refresh()
    {
        // A box without a positive width and height leaves the window's size as it is.
        if (m_box.width() > 0 && m_box.height() > 0)
            resize(m_box.width(), m_box.height());
        m_panel0->setText(m_box.PanelText());
        // The box counts its raise requests. When the count goes from 0 to 1 the window is raised
        // once and 1 is remembered, so later text changes do not raise it again.
        if (m_box.RaiseRequests() != m_raises) {
            m_raises = m_box.RaiseRequests();
            raise();
        }
    }

    TWelcomeForm& m_box;
    QLabel* m_image;
    QLabel* m_panel0;
    int m_raises = 0;
};

} // namespace

QDialog* NewWelcomeForm(TWelcomeForm& box) { return new TWelcomeFormWindow(box); }
