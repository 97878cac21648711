// The settings lock: a machine builder keeps operators out of the machine
// settings. The parameter menus (and a few other settings-changing commands)
// ask ParameterLock first; the parameter dialog's service controls ask
// SystemLock. An accepted entry stays valid for PWDA minutes in both.
//
// The accepted words are settings of the store (LockWord1..LockWord5 and
// ServiceWord), kept only as salted PBKDF2 hashes; when a setting is missing
// its built-in default hash applies. A typed word is never logged, shown or
// stored, and is compared against the hashes in constant time.
#pragma once

#include <QString>
#include <cstdint>

#include "BoxParts.h"
#include "OperatorSeam.h"

struct SettingsLockState {
    // TheProtocolLog().msClock of the last accepted entry; 0 while none is valid.
    int64_t acceptTick = 0;
};
SettingsLockState& TheSettingsLock();

constexpr int LOCK_WORD_COUNT = 5;

// True when the caller may go on.
bool ParameterLock();
bool SystemLock();

// The password box. Shown through the operator seam, so that a test or script
// types the entry and presses OK without a display; its window (a masked edit,
// OK and Abbruch) lives on the view side and types into SetEntry.
class TPasswortpanel : public OperatorBox {
public:
    static constexpr int kFormTag = 50032;
    static constexpr int kTextTag = 60162;
    static constexpr int kOkTag = 30000;
    static constexpr int kCancelTag = 30003;

    QString title = QStringLiteral("Passwort");
    BoxPart Label1{this, QStringLiteral("Passwort eingeben...")};
    BoxPart BitBtn2{this, QStringLiteral("OK")};       // OK
    BoxPart BitBtn3{this, QStringLiteral("Abbruch")};  // Abbruch

    // Empties the entry, takes the captions of the current language and shows
    // the box modally; returns 1 for OK and 2 for Abbruch.
    int ShowModal();
    // The typed text; cleared again as soon as it was checked.
    QString Entry() const { return m_entry; }
    void SetEntry(const QString& text) { m_entry = text; }
    void ClearEntry() { m_entry.clear(); }
    // The buttons as the window presses them.
    void Press(int result);

private:
    OperatorRequest m_request;
    QString m_entry;
};

// --- the stored words ----------------------------------------------------------
// Setting name of word n (1..5), and of the service word.
QString LockWordSetting(int n);
QString ServiceWordSetting();
// Stores a new word as a fresh salted hash (n 1..5, or 0 for the service word);
// false when the word is empty or the store cannot be written.
bool SetLockWord(int n, const QString& word);
// "pbkdf2-sha256$<iterations>$<salt base64>$<key base64>" of `word` with `salt`.
QString HashLockWord(const QString& word, const QByteArray& salt, int iterations);
// True when `word` matches the stored hash; a malformed hash matches nothing.
bool LockWordMatches(const QString& word, const QString& storedHash);
