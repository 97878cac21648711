/*
 * Sends bytes and lines over whichever route applies at the moment of the call and takes received
 * bytes from it one at a time. Both send paths trace, write and then stamp the send time, so a
 * failed write is still traced and stamped. Reading keeps a failure flag beside the returned byte,
 * because 0 alone can mean a received zero, an idle line or an error.
 */
#include "Serial.h"

#include <cstring>

#include "core/ConnectionStatus.h"
#include "LinkState.h"
#include "core/ProtocolLog.h"
#include "core/Startup.h"

namespace {

bool TraceOn() { return !TheProtocolLog().fileName.isEmpty() && LinkSession().transferMode == 0; }

void StampSend() { LinkMachineStatus().lastSendTick = static_cast<uint32_t>(TheProtocolLog().msClock); }

} // namespace

QString SentByteTrace(uint8_t byte)
{
    if (byte == 22)
        return QStringLiteral("#SYN");
    return QString::asprintf("#%03d", byte);
}

QString SentLineTrace(const char* line)
{
    // Only this copy is edited; the line sent keeps its CR. With 7 job commands sent, "E1" plus CR
    // is traced as "E1", two blanks and "-7-".
    QByteArray text(line);
    if (text.startsWith('E'))
        text += QByteArray(" -") + QByteArray::number(LinkSession().jobCommandsSent) + '-';
    const int cr = text.indexOf('\r');
    if (cr >= 0)
        text[cr] = ' ';
    return QString::fromLatin1(text);
}

Serial::Serial() = default;

Serial::Serial(std::unique_ptr<ByteRoute> route) : m_own(std::move(route)) {}

Serial::~Serial() = default;

ByteRoute& Serial::Route()
{
    if (m_own)
        return *m_own;
    if (TheStartup().inProcessLink)
        return m_engine;
    return m_port;
}

bool Serial::Open(int port, int baud) { return Route().Open(port, baud); }

bool Serial::Close() { return Route().Close(); }

bool Serial::SendByte(uint8_t byte)
{
    if (TraceOn())
        ProtocolLogPlain(SentByteTrace(byte));
    const char c = static_cast<char>(byte);
    const bool ok = Route().Write(&c, 1);
    StampSend();
    return ok;
}

bool Serial::SendString(const char* line)
{
    if (TraceOn())
        ProtocolLogPlain(SentLineTrace(line));
    const bool ok = Route().Write(line, static_cast<int>(std::strlen(line)));
    StampSend();
    return ok;
}

uint8_t Serial::ReceiveByte()
{
    // Cleared on each call, so ReadFailed() speaks of the latest read only and an idle line does
    // not count as a failure.
    m_readFailed = false;
    if (!Route().BytesAvailable())
        return 0;
    uint8_t byte = 0;
    if (Route().Read(&byte))
        return byte;
    // Inside the 2 ms poll a modal box would stop the program; the lost link is
    // reported the usual way instead.
    m_readFailed = true;
    ProtocolLog(QStringLiteral("Fehler beim Empfangen"));
    if (!TheConnectionStatus().linkOffline)
        SetConnectionOffline();
    return 0;
}

bool Serial::BytesAvailable() { return Route().BytesAvailable(); }
