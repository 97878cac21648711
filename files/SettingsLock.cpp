/*
 * Guards the machine settings with a word typed into a password box and checked against salted
 * PBKDF2 hashes. ParameterLock and SystemLock first look whether an earlier entry is still valid;
 * otherwise AskForWord shows the box, picks the hashes to compare and writes the outcome to the
 * one acceptTick both locks share. The hashes come from the settings store, or from the built-in
 * ones when a setting is missing or empty. SetLockWord stores new words in the form that
 * LockWordMatches takes apart.
 */
#include "SettingsLock.h"
#include "ProgramRoot.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

#include "ParamTable.h"
#include "ProtocolLog.h"
#include "Registry.h"
#include "Texts.h"

SettingsLockState& TheSettingsLock()
{
    return ProgramRoot::Current().Part<SettingsLockState>();
}

namespace {

// Used for new words only: a check takes the count from the stored hash, so a changed value here
// leaves existing words usable.
constexpr int kIterations = 20000;

// Hashes of the words a machine leaves the factory with; word 1 is accepted on
// every machine, the others by PWNO.
constexpr const char* kDefaultLockWords[LOCK_WORD_COUNT] = {
    "pbkdf2-sha256$20000$DxH+TE+sr/pMvQY4Cx5rbA==$gScfse0eomvxIDYDiv3DpNS1vtr5r6pI0oStR12ngzE=",
    "pbkdf2-sha256$20000$NwItHVMXK90wYEVHXuBNTA==$X+u0HRqTbB4fpTpcTUoOYxggEPRcMDmJ2tvQ7aW6Wx8=",
    "pbkdf2-sha256$20000$ndS759QEzX1VhuG7Nd5ivg==$9LgcSS4E/k9cEYURuu1jOZ/sq9ZKpYtW9LsQGVRVIRk=",
    "pbkdf2-sha256$20000$wtfzcoEqEvfGQmbur0YS5w==$GQYuryTqf5lIS+yx42fmJuF+rk5FSq74xRhmEPxzP4s=",
    "pbkdf2-sha256$20000$ZzemtT2cJRqEu++hlSzK8A==$Umbl14gxkLWmnoHpex7k048+SEs6KmnrbhH1KHX00lo=",
};
constexpr const char* kDefaultServiceWord =
    "pbkdf2-sha256$20000$4+0egGLLwaTbzD1ag9Ua0A==$ElTg0XlAp8y9YzT4tIvhGCAF9qWSuQATP8siiqQsqGo=";

QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    mac.addData(salt);
    // Block number 1 as four bytes, high byte first; the length is given because the literal holds
    // zero bytes. One block is enough, as HMAC-SHA256 yields the whole 32-byte key.
    mac.addData(QByteArray("\0\0\0\1", 4));
    QByteArray u = mac.result();
    QByteArray t = u;
    for (int i = 1; i < iterations; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int k = 0; k < t.size(); ++k)
            t[k] = static_cast<char>(t[k] ^ u[k]);
    }
    return t;
}

bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // The loop goes through all bytes; stopping at the first difference would show its position in
    // the time taken.
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString StoredHash(const QString& setting, const char* fallback)
{
    QString stored;
    if (SettingsReadText(setting, &stored) && !stored.isEmpty())
        return stored;
    return QString::fromLatin1(fallback);
}

QString LockWordHash(int n)
{
    return StoredHash(LockWordSetting(n), kDefaultLockWords[n - 1]);
}

bool WithinValidTime()
{
    // Accepted at 600000 with PWDA 10, an entry is valid until just before 1200000, and using it
    // does not extend that. The product is taken in 64 bits, as 36000 minutes would already
    // overflow 32.
    return TheSettingsLock().acceptTick != 0 &&
           TheSettingsLock().acceptTick + int64_t(Param(P_PWDA)) * 60000 > TheProtocolLog().msClock;
}

// Steps 3 to 5 of both locks: ask, check, remember.
bool AskForWord(bool service)
{
    TPasswortpanel panel;
    bool accepted = false;
    if (panel.ShowModal() == OPERATOR_OK) {
        const QString entry = panel.Entry();
        panel.ClearEntry();
        if (service) {
            accepted = LockWordMatches(entry, StoredHash(ServiceWordSetting(), kDefaultServiceWord));
        } else {
            // Every candidate is hashed, so the time taken does not tell which
            // word (if any) matched.
            const int selected = int(Param(P_PWNO)) + 1;
            const bool first = LockWordMatches(entry, LockWordHash(1));
            // PWNO counts from 0, so PWNO 2 selects word 3. The range test has to come first
            // because LockWordHash indexes its table with n - 1; a PWNO outside the range leaves
            // word 1 alone.
            const bool chosen = selected >= 1 && selected <= LOCK_WORD_COUNT &&
                                LockWordMatches(entry, LockWordHash(selected));
            // Both results are worked out beforehand, as || between the calls would skip the
            // second hash once the first matched.
            accepted = first || chosen;
        }
    }
    // The clock starts at 0; 0 means "none valid", so an entry accepted in the
    // very first millisecond counts from 1.
    TheSettingsLock().acceptTick = accepted ? std::max<int64_t>(TheProtocolLog().msClock, 1) : 0;
    return accepted;
}

} // namespace

QString LockWordSetting(int n) { return QStringLiteral("LockWord%1").arg(n); }
QString ServiceWordSetting() { return QStringLiteral("ServiceWord"); }

QString HashLockWord(const QString& word, const QByteArray& salt, int iterations)
{
    const QByteArray key = Pbkdf2Sha256(word.toUtf8(), salt, iterations);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

bool LockWordMatches(const QString& word, const QString& storedHash)
{
    const QStringList parts = storedHash.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // Bounds the time one check can take, since the count comes from the store.
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    if (salt.isEmpty() || expected.size() != 32)
        return false;
    return ConstantTimeEqual(Pbkdf2Sha256(word.toUtf8(), salt, iterations), expected);
}

bool SetLockWord(int n, const QString& word)
{
    if (word.isEmpty() || n < 0 || n > LOCK_WORD_COUNT)
        return false;
    // A fresh salt each time makes the same word, stored twice, give two different hashes.
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QString hash = HashLockWord(word, salt, kIterations);
    return SettingsWriteText(n == 0 ? ServiceWordSetting() : LockWordSetting(n), hash);
}

bool ParameterLock()
{
    // The word is asked for when PWAK is set or OEM is 6, so OEM 6 asks even with PWAK at 0.
    if (Param(P_PWAK) == 0 && Param(P_OEM) != 6)
        return true;
    if (WithinValidTime())
        return true;
    return AskForWord(false);
}

bool SystemLock()
{
    if (WithinValidTime())
        return true;
    return AskForWord(true);
}

int TPasswortpanel::ShowModal()
{
    title = TagText(kFormTag);
    Label1.setText(TagText(kTextTag));
    BitBtn2.setText(ButtonTagText(kOkTag));
    BitBtn3.setText(ButtonTagText(kCancelTag));
    ClearEntry();
    m_request = OperatorRequest();
    m_request.kind = OperatorBoxKind::Question;
    m_request.title = title;
    m_request.heading = Label1.text();
    m_request.buttons = {{OPERATOR_OK, BitBtn2.text()}, {OPERATOR_CANCEL, BitBtn3.text()}};
    m_request.escapeResult = OPERATOR_CANCEL;
    m_request.box = this;
    const int result = AskOperator(m_request);
    // Any result other than OK counts as Abbruch.
    return result == OPERATOR_OK ? OPERATOR_OK : OPERATOR_CANCEL;
}

void TPasswortpanel::Press(int result)
{
    // A press while no request is open is ignored.
    if (m_request.open)
        Operator().Close(m_request, result);
}
