// The window of a machine message, bound to its TEMeldForm.
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "FormTexts.h"
#include "OperatorForms.h"
#include "core/Frage.h"
#include "core/MachineMessages.h"
#include "core/OperatorSeam.h"

namespace {

// Shows the box's texts and picture and passes the OK click back to it. The box is held by
// reference and must outlive the window; through its changed hook it has the window read
// everything again.
class TEMeldFormWindow : public QDialog {
public:
    explicit TEMeldFormWindow(TEMeldForm& box) : m_box(box)
    {
        setObjectName(QStringLiteral("EMeldForm"));
        SetWidgetTag(this, TEMeldForm::kFormTag);
        setWindowTitle(box.title);
        auto* layout = new QVBoxLayout(this);
        auto* symbol = new QLabel(this);
        symbol->setObjectName(QStringLiteral("Image1"));
        m_text = new QLabel(box.Label1.text(), this);
        m_text->setObjectName(QStringLiteral("Label1"));
        SetWidgetTag(m_text, TEMeldForm::kTextTag);
        QFont bold = m_text->font();
        bold.setBold(true);
        m_text->setFont(bold);
        m_text->setAlignment(Qt::AlignCenter);
        m_text->setWordWrap(true);
        m_picture = new QLabel(this);
        m_picture->setObjectName(QStringLiteral("EMeldBild"));
        m_picture->setFixedSize(280, 280);
        m_picture->setAlignment(Qt::AlignCenter);
        // A picture of any shape is stretched to fill the square label.
        m_picture->setScaledContents(true);
        m_ok = new QPushButton(box.OKBtn.text(), this);
        m_ok->setObjectName(QStringLiteral("OKBtn"));
        SetWidgetTag(m_ok, TEMeldForm::kOkTag);
        layout->addWidget(symbol);
        layout->addWidget(m_text);
        layout->addWidget(m_picture, 0, Qt::AlignCenter);
        layout->addWidget(m_ok, 0, Qt::AlignCenter);
        connect(m_ok, &QPushButton::clicked, this, [this] {
            // The box gets its click first, while the dialog is still open; then the dialog ends
            // with OPERATOR_OK.
            m_box.OKBtn.click();
            done(OPERATOR_OK);
        });
        // The design size, which the growth of the picture below is measured against.
        setMinimumSize(592, 373);
        Refresh();
        ShowTextIdHints(this);
        if (ScaleLaidOutFormWhenOn(this)) {
            // The layout keeps the picture's fixed size: it grows with the
            // window, square as designed.
            const double grown = std::min(width() / 592.0, height() / 373.0);
            // A window of 888 x 746 gives min(1.5, 2.0) = 1.5 and so a picture of 420 x 420.
            if (grown > 1.0)
                m_picture->setFixedSize(QSize(280, 280) * grown);
        }
        m_box.changed = [this] { Refresh(); };
    }

    // The hook captures this window and must not be left in the box after it.
    ~TEMeldFormWindow() override { m_box.changed = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_F1) {
            OpenFormHelp(TEMeldForm::kFormTag);
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    void Refresh()
    {
        setWindowTitle(m_box.title);
        m_text->setText(m_box.Label1.text());
        m_ok->setText(m_box.OKBtn.text());
        QPixmap picture;
        // With no path or a file that does not load, the label is cleared, so that an earlier
        // message's picture does not stay.
        if (!m_box.PicturePath().isEmpty() && picture.load(m_box.PicturePath()))
            m_picture->setPixmap(picture);
        else
            m_picture->clear();
    }

    TEMeldForm& m_box;
    QLabel* m_text;
    QLabel* m_picture;
    QPushButton* m_ok;
};

} // namespace

// Created without a parent, so the caller owns the window.
QDialog* NewEMeldForm(TEMeldForm& box) { return new TEMeldFormWindow(box); }
