// The way bytes travel between the link object and a controller. The link
// object adds tracing and time stamps; a route only moves bytes.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

class ByteRoute {
public:
    virtual ~ByteRoute() = default;
    virtual bool Open(int port, int baud) = 0;
    virtual bool Close() = 0;
    virtual bool Write(const char* data, int length) = 0;
    virtual bool BytesAvailable() = 0;
    // One byte into *byte; false when the read failed (the link then goes offline).
    virtual bool Read(uint8_t* byte) = 0;
};

// The built-in controller engine through its byte channel.
class EngineRoute : public ByteRoute {
public:
    bool Open(int port, int baud) override;
    bool Close() override;
    bool Write(const char* data, int length) override;
    bool BytesAvailable() override;
    bool Read(uint8_t* byte) override;
};

class QSerialPort;

// A serial port, 8 data bits, no parity, one stop bit, no handshake.
class SerialPortRoute : public ByteRoute {
public:
    SerialPortRoute();
    ~SerialPortRoute() override;
    // Port n is the device SerialDeviceName(n).
    bool Open(int port, int baud) override;
    bool OpenDevice(const QString& device, int baud);
    bool Close() override;
    bool Write(const char* data, int length) override;
    bool BytesAvailable() override;
    bool Read(uint8_t* byte) override;

private:
    std::unique_ptr<QSerialPort> m_port;
};

// The device of port number `port` (parameter CC, 0 to 11): "/dev/ttyS<port>".
QString SerialDeviceName(int port);
// The baud rate chosen by parameter CB: 0 4800, 1 9600, 2 19200, 3 38400,
// 4 57600, any other value 115200.
int BaudRateFromSetting(int setting);
