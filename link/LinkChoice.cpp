/*
 * Settles whether the program talks to the built-in engine or to a serial device, and builds the
 * link object for that choice. The running link sits in the link session as an owned raw pointer,
 * which InstallLink sets and DropLink frees. The last choice and the reason it failed to open are
 * kept separately, so NoControllerFound can name the device without needing the link object.
 */
#include "LinkChoice.h"
#include "ProgramRoot.h"

#include "ByteRoute.h"
#include "LinkState.h"
#include "Serial.h"

namespace {

constexpr int kLowestBaud = 50;
constexpr int kHighestBaud = 4000000;

// The link the program opened last, and why it did not open.
struct LastLink {
    LinkChoice choice;
    QString openError;
};

LastLink& Last()
{
    return ProgramRoot::Current().Part<LastLink>();
}

QString DevicePath(const QString& name)
{
    return name.startsWith('/') ? name : QStringLiteral("/dev/") + name;
}

} // namespace

LinkChoice ChooseLink(int port, int baudSetting, const QString& deviceSwitch, int baudSwitch)
{
    LinkChoice choice;
    const bool rateGiven = baudSwitch >= kLowestBaud && baudSwitch <= kHighestBaud;
    choice.baud = rateGiven ? baudSwitch : BaudRateFromSetting(baudSetting);
    if (deviceSwitch == QLatin1String("engine"))
        return choice;
    choice.device = deviceSwitch.isEmpty() ? SerialDeviceName(port) : DevicePath(deviceSwitch);
    // Only the machine's port can leave the device empty, and that selects the engine; a named
    // device has at least "/dev/" in front.
    choice.engine = choice.device.isEmpty();
    return choice;
}

std::unique_ptr<Serial> CreateLink(const LinkChoice& choice)
{
    if (choice.engine)
        return std::make_unique<Serial>();
    return std::make_unique<Serial>(std::make_unique<SerialPortRoute>(choice.device));
}

Serial& InstallLink(std::unique_ptr<Serial> link)
{
    // The pointer held before is overwritten, not deleted, so DropLink has to come first when a
    // link exists.
    LinkSession().serialLink = link.release();
    return *LinkSession().serialLink;
}

void DropLink()
{
    if (!LinkSession().serialLink)
        return;
    LinkSession().serialLink->Close();
    delete LinkSession().serialLink;
    LinkSession().serialLink = nullptr;
}

QString LinkChoiceLogLine(const LinkChoice& choice, bool opened, const QString& error)
{
    if (choice.engine)
        return QStringLiteral("Link: built-in controller engine");
    QString line = QStringLiteral("Link: serial %1 at %2 baud").arg(choice.device).arg(choice.baud);
    if (!opened)
        line += QStringLiteral(" cannot be opened: ") + error;
    return line;
}

void RememberLinkChoice(const LinkChoice& choice, bool opened, const QString& error)
{
    Last().choice = choice;
    // NoControllerFound tells a failed opening by a non-empty text, so a failure without a reason
    // is kept as "?".
    Last().openError = opened ? QString() : (error.isEmpty() ? QStringLiteral("?") : error);
}

const LinkChoice& LastLinkChoice() { return Last().choice; }

QString LastLinkOpenError() { return Last().openError; }

NoControllerReport NoControllerFound()
{
    NoControllerReport report;
    if (Last().choice.engine) {
        report.detail = QStringLiteral("built-in engine");
        return report;
    }
    report.detail = QStringLiteral("%1, %2 Baud").arg(Last().choice.device).arg(Last().choice.baud);
    // Without an error text the code keeps its default, ERROR_NO_CONTROLLER_ANSWER.
    if (!Last().openError.isEmpty()) {
        report.code = ERROR_NO_CONTROLLER_DEVICE;
        report.detail += QStringLiteral(": ") + Last().openError;
    }
    return report;
}
