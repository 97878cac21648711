// A controller with a file store of its own, as a script on the link: it takes
// part in the file transfer (entry and end lines, uploads in acknowledged hex
// blocks, downloads answered block by block, delete commands) and records
// what it received.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

#include "SequencerFixture.h"
#include "core/ModeRegistry.h"
#include "core/Startup.h"
#include "files/FileLines.h"
#include "link/ControllerFileTransfer.h"

struct FileStoreController {
    // Its files by name ("TAVRIX.SYS"); an upload of a missing file is answered "*54".
    QMap<QByteArray, QByteArray> files;
    QByteArray entryAnswer = "@M9\r";  // the answer to "@M9"
    bool answerEnd = true;             // answers "@M0" (and the link's polls)
    bool answerBlocks = true;          // answers download blocks at all
    int refuseDownloadBlocks = 0;      // the next n download blocks are refused
    int badSumUploadBlocks = 0;        // the next n upload blocks carry a wrong sum
    QByteArray uploadStatus;           // sent instead of the plain end of an upload (e.g. "*27")

    // Recorded.
    QList<QByteArray> downloadBlocks;  // every block received, as sent
    QList<QByteArray> lines;           // every CR line received
    QByteArray acks;                   // the bytes 6 and 21 the host answered
    QMap<QByteArray, QByteArray> received;  // downloaded files, hex text as sent
    QList<QByteArray> deleted;

    // Takes what the host sent since the last call and returns the answer.
    QByteArray Feed(const QByteArray& sent)
    {
        QByteArray out;
        for (; pos < sent.size(); ++pos) {
            const char c = sent[pos];
            if (downloading) {
                if (c == '\r' && block.isEmpty()) {
                    downloading = false;
                    lines.append(QByteArray());
                    received[downloadName] = downloadData;
                    out += ":D" + downloadName + "\r";
                    continue;
                }
                if (c == '\r' && block.startsWith('@')) {
                    // A line of the host's own ends the download.
                    downloading = false;
                    lines.append(block);
                    out += Answer(block);
                    block.clear();
                    continue;
                }
                block += c;
                if (c == ',' && ++commas == 2) {
                    downloadBlocks.append(block);
                    if (answerBlocks) {
                        if (refuseDownloadBlocks > 0) {
                            --refuseDownloadBlocks;
                            out += '\x15';
                        } else {
                            downloadData += block.left(block.indexOf(','));
                            out += '\x06';
                        }
                    }
                    block.clear();
                    commas = 0;
                }
                continue;
            }
            if (uploading && (c == 6 || c == 21)) {
                acks += c;
                if (c == 6)
                    uploadAt += 256;
                out += NextUploadBlock();
                continue;
            }
            if (c != '\r') {
                line += c;
                continue;
            }
            lines.append(line);
            out += Answer(line);
            line.clear();
        }
        return out;
    }

    static QByteArray Hex(const QByteArray& bytes) { return bytes.toHex().toUpper(); }
    static QByteArray Sum(const QByteArray& bytes)
    {
        int32_t sum = 0;
        for (char b : bytes)
            sum += static_cast<int8_t>(b);
        return QByteArray::number(static_cast<unsigned>(sum) & 0xFFFF, 16).rightJustified(4, '0').toUpper();
    }

private:
    QByteArray Answer(const QByteArray& l)
    {
        if (l == "@M9")
            return entryAnswer;
        if (l == "@M0")
            return answerEnd ? QByteArray("@M0\r") : QByteArray();
        if (l == "@X" && !answerEnd)
            return QByteArray();  // silent to the link's polls as well
        if (l.startsWith(":U")) {
            const QByteArray name = l.mid(2);
            if (!files.contains(name))
                return "*54\r";
            uploading = true;
            uploadData = files.value(name);
            uploadAt = 0;
            return NextUploadBlock();
        }
        if (l.startsWith(":D")) {
            downloading = true;
            downloadName = l.mid(2, l.indexOf(',') - 2);
            downloadData.clear();
            block.clear();
            commas = 0;
            return QByteArray();
        }
        if (l.startsWith(":L")) {
            deleted.append(l.mid(2));
            return "\r";
        }
        return "\r";
    }
    QByteArray NextUploadBlock()
    {
        if (uploadAt >= uploadData.size()) {
            uploading = false;
            return uploadStatus.isEmpty() ? QByteArray("\r") : uploadStatus + '\r';
        }
        const QByteArray part = uploadData.mid(uploadAt, 256);
        QByteArray sum = Sum(part);
        if (badSumUploadBlocks > 0) {
            --badSumUploadBlocks;
            sum = sum == "0001" ? "0002" : "0001";
        }
        return Hex(part) + ',' + sum + ',';
    }

    int pos = 0;
    QByteArray line;
    bool downloading = false;
    QByteArray downloadName, downloadData, block;
    int commas = 0;
    bool uploading = false;
    QByteArray uploadData;
    int uploadAt = 0;
};

// The sequencer fixture with the file-store controller on the link; the wait
// window's modal loop is the seam's pump, which runs main ticks.
class FileTransferTest : public SequencerTest {
protected:
    void SetUp() override
    {
        SequencerTest::SetUp();
        TheConnectionStatus().linkOffline = false;
        ResetControllerFileTransfer();
        RegisterControllerFileTransfer();
        // The setup files reach the transfer as the program's views carry it.
        TestViews().on.TransferControllerFile = [](int32_t kind) { return RunControllerFileTransfer(kind); };
        boxes.maxPumps = 200000;
        boxes.pump = [this] { PumpTick(); };
    }
    void TearDown() override
    {
        ResetControllerFileTransfer();
        UnregisterMode(MODE_FILES_SAVE);
        UnregisterMode(MODE_FILES_LOAD);
        SequencerTest::TearDown();
    }
    void UseFileStore() { UseScript(); }
    // One main tick with the controller answering what it was sent.
    void PumpTick()
    {
        if (onTick)
            onTick();
        if (script) {
            TheProtocolLog().msClock += 2;
            script->incoming += controller.Feed(script->sent);
            PollMachineInput();
            DispatchZustand();
        } else {
            Tick();
        }
    }
    QByteArray TransferFile() const
    {
        QFile f(ProgramFilePath(QStringLiteral("CCC")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void WriteTransferFile(const QByteArray& content)
    {
        QFile f(ProgramFilePath(QStringLiteral("CCC")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    FileStoreController controller;
    std::function<void()> onTick;
};
