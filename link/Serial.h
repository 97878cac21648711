// The byte route to the controller; lines go out through the conversation
// (Conversation.h). Every send is stamped into the machine status
// (lastSendTick, by which the link supervision polls) and traced to the
// protocol log while the log is on and no file transfer runs.
#pragma once

#include <cstdint>
#include <memory>

#include "ByteRoute.h"

class Serial {
public:
    // The route follows TheStartup().inProcessLink at each call: the engine or a serial port.
    Serial();
    // A route of the caller's own (a port device chosen by name, a scripted controller).
    explicit Serial(std::unique_ptr<ByteRoute> route);
    ~Serial();

    bool Open(int port, int baud);
    // Why the last Open failed.
    QString OpenError() { return Route().OpenError(); }
    bool Close();
    bool SendByte(uint8_t byte);
    // `line` is NUL-terminated and carries its own CR.
    bool SendString(const char* line);
    // The next byte; 0 when nothing was read. A failed read is logged and takes
    // the link offline.
    uint8_t ReceiveByte();
    bool BytesAvailable();
    // The last ReceiveByte could not read (the drain stops on it).
    bool ReadFailed() const { return m_readFailed; }

private:
    ByteRoute& Route();

    std::unique_ptr<ByteRoute> m_own;  // a route given by the caller
    EngineRoute m_engine;
    SerialPortRoute m_port;
    bool m_readFailed = false;
};

// The link object of the running program: LinkSession().serialLink (LinkState.h).

// The protocol-log text of a sent byte and of a sent line.
QString SentByteTrace(uint8_t byte);
QString SentLineTrace(const char* line);
