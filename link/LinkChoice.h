// Which controller the program talks to: the built-in engine (the default) or
// a controller on a serial device. The machine's port (CC) and rate (CB) give
// the choice; a device or rate named on the command line takes their place.
#pragma once

#include <QString>
#include <memory>

class Serial;

struct LinkChoice {
    bool engine = true;  // the built-in controller engine
    QString device;      // the serial device when not the engine
    int baud = 115200;
};

// `deviceSwitch`: empty (the machine's port decides), "engine", a path, or a
// name under /dev. `baudSwitch`: bits per second; 0, or a rate no port can be
// set to, leaves the machine's rate.
LinkChoice ChooseLink(int port, int baudSetting, const QString& deviceSwitch, int baudSwitch);

// The link object for `choice`, not yet opened.
std::unique_ptr<Serial> CreateLink(const LinkChoice& choice);
// Makes `link` the running program's link object (LinkSession().serialLink),
// which it then owns; returns it.
Serial& InstallLink(std::unique_ptr<Serial> link);
// Closes and deletes the running program's link object, when there is one.
void DropLink();

// The protocol-log line that says which link was opened and whether it opened.
QString LinkChoiceLogLine(const LinkChoice& choice, bool opened, const QString& error);

// The link the program opened last and why it did not open (empty when it
// did): what the start-up check names when no controller answers.
void RememberLinkChoice(const LinkChoice& choice, bool opened, const QString& error);
const LinkChoice& LastLinkChoice();
QString LastLinkOpenError();

// Errors of a start-up check that found no controller: the device of the
// link cannot be opened, or nothing answers on it.
constexpr int ERROR_NO_CONTROLLER_DEVICE = 120;
constexpr int ERROR_NO_CONTROLLER_ANSWER = 121;

// Which of the two, and the text the box adds to it ("DEVICE, RATE Baud",
// with the reason the device could not be opened; "built-in engine").
struct NoControllerReport {
    int code = ERROR_NO_CONTROLLER_ANSWER;
    QString detail;
};
NoControllerReport NoControllerFound();
