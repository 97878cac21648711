// Keyboard navigation between the edits of a form: the edits are placed into
// rows and columns by their centres, and the arrows, Home, End and Enter move
// the focus to the nearest edit in the row or column, wrapping at the ends.
// The component watches the keys of its form's edits before they do (the
// form's key preview).
#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

class QLineEdit;
class QWidget;

class TCompNavElement : public QObject {
    Q_OBJECT
public:
    explicit TCompNavElement(QLineEdit* edit, QObject* owner = nullptr);
    QPointer<QLineEdit> Edit;
    int Row = 100;
    int Column = 100;
};

class TCompNav : public QObject {
    Q_OBJECT
public:
    // `form` is the owner whose edits are navigated.
    explicit TCompNav(QWidget* form);
    ~TCompNav() override;

    bool AutoSelect() const { return FAutoSelect; }
    // True: watches the form's keys and takes in every edit of the form;
    // false: stops watching and forgets every element.
    void SetAutoSelect(bool on);
    bool DebugInfo() const { return FDebugInfo; }
    // True: every edit shows its row and column as its hint ("R:100,C:101").
    void SetDebugInfo(bool on);

    void AddComponent(QLineEdit* edit);
    void Relocate(TCompNavElement* element);
    const std::vector<TCompNavElement*>& Elements() const { return FList; }
    TCompNavElement* ElementOf(const QLineEdit* edit) const;

    TCompNavElement* GetFocusElement() const;
    TCompNavElement* NearestLeftElement(TCompNavElement* e) const;
    TCompNavElement* NearestRightElement(TCompNavElement* e) const;
    TCompNavElement* NearestUpElement(TCompNavElement* e) const;
    TCompNavElement* NearestDownElement(TCompNavElement* e) const;
    TCompNavElement* HomeElement(TCompNavElement* e) const;
    TCompNavElement* EndElement(TCompNavElement* e) const;
    TCompNavElement* ReturnElement(TCompNavElement* e) const;

    // The form's key-down: true when the key moved the focus (it is consumed).
    bool OnKeyDown(unsigned short key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RemoveAll();
    void ShowDebugInfo();

    QWidget* FForm;
    std::vector<TCompNavElement*> FList;
    TCompNavElement* FLastFocus = nullptr;
    bool FAutoSelect = false;
    bool FDebugInfo = false;
};
