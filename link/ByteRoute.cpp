/*
 * Moves bytes over one of two routes: calls passed straight to the engine's byte channel, or a
 * serial port object that lives from a successful open to the next close. BytesAvailable tells
 * whether there is a byte for Read, which takes one at a time. Two lookup functions turn a port
 * number into a device name and a setting into a baud rate.
 */
#include "ByteRoute.h"

#include <QSerialPort>

#include "engine/Engine.h"

bool EngineRoute::Open(int, int) { return m_engine.CommOpen(); }

bool EngineRoute::Close() { return m_engine.CommClose(); }

bool EngineRoute::Write(const char* data, int length)
{
    for (int i = 0; i < length; ++i)
        m_engine.CommPutc(data[i]);
    return true;
}

bool EngineRoute::BytesAvailable() { return m_engine.CommAvail() != 0; }

bool EngineRoute::Read(uint8_t* byte)
{
    *byte = static_cast<uint8_t>(m_engine.CommGetc());
    return true;
}

SerialPortRoute::SerialPortRoute() = default;
SerialPortRoute::SerialPortRoute(const QString& device) : m_device(device) {}
SerialPortRoute::~SerialPortRoute() = default;

bool SerialPortRoute::Open(int port, int baud)
{
    return OpenDevice(m_device.isEmpty() ? SerialDeviceName(port) : m_device, baud);
}

bool SerialPortRoute::OpenDevice(const QString& device, int baud)
{
    // Reopening releases the former port first, so the route never holds two at once.
    Close();
    m_openError.clear();
    if (device.isEmpty()) {
        m_openError = QStringLiteral("no device");
        return false;
    }
    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(device);
    if (!m_port->open(QIODevice::ReadWrite)) {
        // The text is copied before the reset destroys the port object that supplies it. Without
        // the reset a failed open would leave a closed port behind, and the next Close would
        // return false.
        m_openError = m_port->errorString();
        m_port.reset();
        return false;
    }
    m_port->setBaudRate(baud);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    return true;
}

bool SerialPortRoute::Close()
{
    if (!m_port)
        return true;
    // Read before close(), after which isOpen() is false.
    const bool ok = m_port->isOpen();
    m_port->close();
    m_port.reset();
    return ok;
}

bool SerialPortRoute::Write(const char* data, int length)
{
    if (!m_port || !m_port->isOpen())
        return false;
    // A port that takes only part of the data counts as a failed write.
    if (m_port->write(data, length) != length)
        return false;
    // The 2 ms tick may not return to the event loop before the next send.
    m_port->flush();
    return true;
}

bool SerialPortRoute::BytesAvailable()
{
    if (!m_port || !m_port->isOpen())
        return false;
    if (m_port->bytesAvailable() == 0)
        m_port->waitForReadyRead(0);  // takes in what the driver holds, never waits
    return m_port->bytesAvailable() > 0;
}

bool SerialPortRoute::Read(uint8_t* byte)
{
    char c = 0;
    if (!m_port || !m_port->getChar(&c))
        return false;
    *byte = static_cast<uint8_t>(c);
    return true;
}

QString SerialDeviceName(int port)
{
    struct Range {
        int first, last;
        const char* stem;
    };
    static const Range kRanges[] = {{1, 4, "/dev/ttyS"}, {5, 8, "/dev/ttyUSB"}, {9, 11, "/dev/ttyACM"}};
    // Port 7 lies in the second range and becomes /dev/ttyUSB2, as 7 - 5 = 2.
    for (const Range& r : kRanges)
        if (port >= r.first && port <= r.last)
            return QLatin1String(r.stem) + QString::number(port - r.first);
    return QString();
}

int BaudRateFromSetting(int setting)
{
    static const int kRates[] = {4800, 9600, 19200, 38400, 57600};
    // The lower bound keeps a negative setting from indexing before the table.
    return setting >= 0 && setting < 5 ? kRates[setting] : 115200;
}
