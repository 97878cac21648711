// A link whose controller is a script: the test queues reply bytes and reads
// back what the program sent.
#pragma once

#include <QByteArray>
#include <QFile>
#include <memory>

#include "TestHome.h"
#include "core/ConnectionStatus.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "link/ByteRoute.h"
#include "FakeViews.h"
#include "link/LinkState.h"
#include "link/MessageQueue.h"
#include "link/ReplyParser.h"
#include "link/Serial.h"

// A ByteRoute held in memory: Write appends to sent, and Read takes one byte at a time off the
// front of incoming. The two fail flags make a direction report an error without touching its
// array.
struct ScriptedRoute : ByteRoute {
    QByteArray incoming;
    QByteArray sent;
    bool failReads = false;
    bool failWrites = false;
    bool Open(int, int) override { return true; }
    bool Close() override { return true; }
    bool Write(const char* data, int length) override
    {
        if (failWrites)
            return false;
        sent.append(data, length);
        return true;
    }
    bool BytesAvailable() override { return !incoming.isEmpty(); }
    // Reading needs a byte in incoming, so BytesAvailable has to be asked first. A failed read
    // leaves the byte in place for a later one.
    bool Read(uint8_t* byte) override
    {
        if (failReads)
            return false;
        *byte = static_cast<uint8_t>(incoming.at(0));
        incoming.remove(0, 1);
        return true;
    }
};

class LinkTest : public HomeTest {
protected:
    void SetUp() override
    {
        auto route = std::make_unique<ScriptedRoute>();
        // The plain pointer is taken before the move, because Serial then owns the route. It stays
        // valid as long as link does.
        script = route.get();
        link = std::make_unique<Serial>(std::move(route));
        LinkSession().serialLink = link.get();
        ResetReplyParser();
        ClearMessages();
        ResetProgramModes();
        TestViews().on = FakeViews::Entries();
        TheProtocolLog().msClock = 0;
        LinkMachineStatus().lastSendTick = LinkMachineStatus().lastReceiveTick = 0;
        TheConnectionStatus().linkOffline = false;
        LinkSession().transferMode = LinkMachineStatus().configWarning = LinkMachineStatus().thcInputAssigned = 0;
        TheMachineMessageBoxes().inputMessagesEnabled = false;
        TheMachineState().controllerFamily = 0;
        Controller().Forget();
    }
    void TearDown() override
    {
        // The session holds a bare pointer to link, which is destroyed with the fixture after
        // TearDown.
        LinkSession().serialLink = nullptr;
        ProtocolStart(QString(), QString());
        TheConnectionStatus().linkOffline = true;
        ResetProgramModes();
    }
    // Feeds `bytes` and runs one poll.
    void Reply(const QByteArray& bytes)
    {
        // Bytes an earlier poll left unread stay ahead of the new ones.
        script->incoming += bytes;
        PollMachineInput();
    }
    void StartLog() { ProtocolStart(home.file("KORVANT.PRO"), "1.0"); }
    QByteArray Log()
    {
        // The log is read through a second file handle, so pending text has to reach the disk
        // first.
        ProtocolFlush();
        QFile f(home.file("KORVANT.PRO"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    ScriptedRoute* script = nullptr;
    std::unique_ptr<Serial> link;
};
