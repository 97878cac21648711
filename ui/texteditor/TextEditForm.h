// The language-text editor: the texts of one language (the parameter dialog's
// working copy of TX) beside the same texts in a reference language, a new
// language as a copy of the reference one, go-to by section and id, and
// saving both language files. The four columns (section, id, edited text,
// reference text) are one table over one model, so rows and scrolling stay
// together by themselves.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/LanguageFiles.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

// Rows of (section, id) with the edited and the reference text; only the
// edited column takes input, and only a text that would read back unchanged.
class TTextGridModel : public QAbstractTableModel {
public:
    enum Column { IndexColumn, SubIndexColumn, EditColumn, ReferenceColumn, ColumnCount };

    using TextCheck = std::function<bool(int section, int id, const QString& text)>;

    explicit TTextGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void SetRows(std::vector<LanguageTextRow> rows, QStringList edited, QStringList reference);
    void SetEditColumn(QStringList texts);
    void SetReferenceColumn(QStringList texts);
    void SetHeaders(const QString& edited, const QString& reference);
    void SetCheck(TextCheck check) { m_check = std::move(check); }

    const std::vector<LanguageTextRow>& Rows() const { return m_rows; }
    const QStringList& EditTexts() const { return m_edited; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<LanguageTextRow> m_rows;
    QStringList m_edited;
    QStringList m_reference;
    QString m_editHeader;
    QString m_referenceHeader;
    TextCheck m_check;
};

class TFTextEdit : public QDialog {
public:
    static constexpr int kFormTag = 40378;
    static constexpr int kLanguageLimit = 25;

    explicit TFTextEdit(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QComboBox* cbReferenzSprache = nullptr;
    QTableView* TextGrid = nullptr;
    TTextGridModel* Texts = nullptr;
    QPushButton* bOK = nullptr;
    QPushButton* bSichern = nullptr;
    QPushButton* bNeueSprache = nullptr;
    QLineEdit* vNeueSprache = nullptr;
    QPushButton* bSpracheOK = nullptr;
    QPushButton* bSpracheAbbruch = nullptr;
    QPushButton* bGoTo = nullptr;
    QSpinBox* vSearchIndex = nullptr;
    QSpinBox* vSearchSubIndex = nullptr;
    QPushButton* bGoToOK = nullptr;

    int ReferenceLanguage = 1;
    bool FillingList = false;
    bool NewLanguagePending = false;
    int GoToSection = 0;
    int GoToId = 0;

    // The editor's steps.
    void FillTextGrids(int reference, int edited);
    void FillEditGridFromLanguage(int language);
    void StoreEditGrid(int language);
    bool GoToText(int section, int id);
    // The row (0-based, below the header) the table has selected; -1 for none.
    int SelectedRow() const;

    // The handlers of the controls.
    void cbReferenzSpracheChange(int index);
    void bNeueSpracheClick();
    void bSpracheOKClick();
    void bSpracheAbbruchClick();
    void bGoToClick();
    void bGoToOKClick();
    void bSichernClick();
    void bOKClick();
    void FormKeyDown(int key);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int EditedLanguage() const;
    bool EditedIsUtf16() const;
    bool AcceptText(int section, int id, const QString& text);
    // False, with the first text that would not read back selected and named,
    // when the edit column cannot be saved as it stands.
    bool EditColumnWritable();
    void FillLanguageList();
    void ShowReference(int language);
    void SelectRow(int row);
    void ShowNameEntry(bool on);
    void ShowGoToEntry(bool on);

    bool m_telling = false;  // a refusal's box is open
};

// Opens the editor modally (the parameter dialog's button calls this).
void ShowLanguageTextEditor(QWidget* owner);
