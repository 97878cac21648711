// The controller's side of the file transfer (modes 19 and 20): entry and end
// answers, the hex blocks of an upload with their sums, the acknowledgements
// and refusals of a download, status lines in their place. The first byte
// picks the transfer (fetch, send or delete of one of the controller's four
// files); the rest are the controller's answers, one piece (up to a line feed,
// which is not sent) each time the program has written to the link, taken in
// by the reply parser on the main tick as the link delivers them. A send takes
// its file from the first piece.
#include <QByteArray>
#include <QFile>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "core/ConnectionStatus.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "files/FileLines.h"
#include "link/ByteRoute.h"
#include "link/ControllerFileTransfer.h"
#include "core/Views.h"
#include "link/LinkState.h"
#include "link/MessageQueue.h"
#include "link/ReplyParser.h"
#include "link/Serial.h"

namespace {

constexpr int kMaxTicks = 20000;

// A controller that answers each write of the program with the next piece.
struct AnsweringRoute : ByteRoute {
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
    QByteArray pending;
    qsizetype read = 0;
    bool Open(int, int) override { return true; }
    bool Close() override { return true; }
    bool Write(const char*, int) override
    {
        if (next >= end)
            return true;
        const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(next, '\n', size_t(end - next)));
        const uint8_t* stop = lf ? lf : end;
        pending.append(reinterpret_cast<const char*>(next), stop - next);
        next = lf ? lf + 1 : end;
        return true;
    }
    bool BytesAvailable() override { return read < pending.size(); }
    bool Read(uint8_t* byte) override
    {
        if (read >= pending.size())
            return false;
        *byte = static_cast<uint8_t>(pending[read++]);
        return true;
    }
};

AnsweringRoute* g_Route = nullptr;

const int32_t kKinds[] = {0, 1, 2, 3, 10, 11, 12, 13, 21, 22, 23};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEnvironment();
    if (!size)
        return 0;
    static std::unique_ptr<Serial> link = [] {
        auto route = std::make_unique<AnsweringRoute>();
        g_Route = route.get();
        return std::make_unique<Serial>(std::move(route));
    }();
    static const bool registered = (RegisterControllerFileTransfer(), true);
    (void)registered;
    LinkSession().serialLink = link.get();
    ResetReplyParser();
    ClearMessages();
    ResetProgramModes();
    ResetControllerFileTransfer();
    TheProtocolLog().msClock = 0;
    LinkMachineStatus().lastSendTick = LinkMachineStatus().lastReceiveTick = 0;
    TheConnectionStatus().linkOffline = false;
    Controller().Forget();
    TheMachineState().controllerFamily = 0;

    const int32_t kind = kKinds[data[0] % (sizeof kKinds / sizeof kKinds[0])];
    g_Route->next = data + 1;
    g_Route->end = data + size;
    g_Route->pending.clear();
    g_Route->read = 0;
    const QString transferFile = ProgramFilePath(QStringLiteral("CCC"));
    QFile::remove(transferFile);
    if (kind >= 10 && kind <= 13) {
        // The file to send: the first piece, which the controller never sees as an answer.
        const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(data + 1, '\n', size - 1));
        const uint8_t* stop = lf ? lf : data + size;
        WriteFuzzFile(transferFile, data + 1, size_t(stop - data - 1));
        g_Route->next = lf ? lf + 1 : data + size;
    }

    StartControllerFileTransfer(kind);
    const int mode = TheModes().currentMode;
    // Every answer piece may restart the 300 ms watchdog once.
    const int maxTicks = kMaxTicks + 200 * int(size);
    for (int tick = 0; tick < maxTicks && ModeOnStack(mode); ++tick) {
        TheProtocolLog().msClock += 2;
        PollMachineInput();
        DispatchZustand();
    }
    if (ModeOnStack(mode))
        std::abort();  // a transfer that never ends holds the wait window open
    ClearMessages();
    ResetControllerFileTransfer();
    QFile::remove(transferFile);
    LinkSession().serialLink = nullptr;
    TheConnectionStatus().linkOffline = true;
    return 0;
}
