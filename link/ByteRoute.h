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
    // Why the last Open failed; empty when it did not or the route cannot tell.
    virtual QString OpenError() const { return QString(); }
};

class Engine;
Engine& ProcessEngine();

// The built-in controller engine through its byte channel: the process's one
// engine, or the one a test gives.
class EngineRoute : public ByteRoute {
public:
    explicit EngineRoute(Engine& engine = ProcessEngine()) : m_engine(engine) {}
    bool Open(int port, int baud) override;
    bool Close() override;
    bool Write(const char* data, int length) override;
    bool BytesAvailable() override;
    bool Read(uint8_t* byte) override;

private:
    Engine& m_engine;
};

class QSerialPort;

// A serial port, 8 data bits, no parity, one stop bit, no handshake.
class SerialPortRoute : public ByteRoute {
public:
    SerialPortRoute();
    // A route bound to one device: Open then ignores the port number.
    explicit SerialPortRoute(const QString& device);
    ~SerialPortRoute() override;
    // Port n is the device SerialDeviceName(n), unless the route is bound.
    bool Open(int port, int baud) override;
    bool OpenDevice(const QString& device, int baud);
    bool Close() override;
    bool Write(const char* data, int length) override;
    bool BytesAvailable() override;
    bool Read(uint8_t* byte) override;

    QString OpenError() const override { return m_openError; }

private:
    QString m_device;
    QString m_openError;
    std::unique_ptr<QSerialPort> m_port;
};

// The device of port number `port` (parameter CC): 1 to 4 are /dev/ttyS0 to
// /dev/ttyS3, 5 to 8 /dev/ttyUSB0 to /dev/ttyUSB3, 9 to 11 /dev/ttyACM0 to
// /dev/ttyACM2; empty for 0 (the built-in engine) and any other number.
QString SerialDeviceName(int port);
// The baud rate chosen by parameter CB: 0 4800, 1 9600, 2 19200, 3 38400,
// 4 57600, any other value 115200.
int BaudRateFromSetting(int setting);
