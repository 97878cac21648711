// Bytes from the controller, as the link delivers them: the reply parser cuts
// them into lines, flags, queued messages and machine-message records.
#include <QByteArray>
#include <memory>

#include "FuzzSupport.h"
#include "core/ConnectionStatus.h"
#include "core/MachineState.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "link/ByteRoute.h"
#include "core/Views.h"
#include "link/LinkState.h"
#include "link/MessageQueue.h"
#include "link/ReplyParser.h"
#include "link/Serial.h"

namespace {
// A controller whose replies are the fuzzer's bytes; what the program sends is dropped.
struct ReplayRoute : ByteRoute {
    const uint8_t* data = nullptr;
    size_t left = 0;
    bool Open(int, int) override { return true; }
    bool Close() override { return true; }
    bool Write(const char*, int) override { return true; }
    bool BytesAvailable() override { return left > 0; }
    bool Read(uint8_t* byte) override
    {
        if (!left)
            return false;
        *byte = *data++;
        --left;
        return true;
    }
};

ReplayRoute* g_Route = nullptr;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEnvironment();
    static std::unique_ptr<Serial> link = [] {
        auto route = std::make_unique<ReplayRoute>();
        g_Route = route.get();
        return std::make_unique<Serial>(std::move(route));
    }();
    LinkSession().serialLink = link.get();
    ResetReplyParser();
    ClearMessages();
    ResetProgramModes();
    TheProtocolLog().msClock = 0;
    LinkMachineStatus().lastSendTick = LinkMachineStatus().lastReceiveTick = 0;
    TheConnectionStatus().linkOffline = false;
    LinkSession().transferMode = LinkMachineStatus().configWarning = 0;
    // The first byte picks the controller family, whose limits the parser applies.
    TheMachineState().controllerFamily = size ? data[0] % 5 : 0;
    g_Route->data = data;
    g_Route->left = size;
    // The parser takes what fits into its ring on each poll, as the main tick does.
    for (int polls = 0; g_Route->left > 0 && polls < 100000; ++polls) {
        TheProtocolLog().msClock += 10;
        PollMachineInput();
    }
    PollMachineInput();
    ClearMessages();
    LinkSession().serialLink = nullptr;
    TheConnectionStatus().linkOffline = true;
    return 0;
}
