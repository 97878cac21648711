// The byte channel into the engine: the host writes command bytes and reads reply
// bytes exactly as over a serial line. Behind it lie three rings: the command ring
// read by the interpreter of the current mode, the immediate ring for '@' lines
// (executed at once even while motion is queued) and the reply ring.
#pragma once

#include <cstdint>

#if defined(DRALBEX_LIBRARY)
#define DX_EXPORT __attribute__((visibility("default")))
#else
#define DX_EXPORT
#endif

extern "C" {
DX_EXPORT bool dx_comm_open();
DX_EXPORT bool dx_comm_close();
DX_EXPORT bool dx_comm_putc(char c);
DX_EXPORT bool dx_comm_puts(const char* s);
// The next reply byte; 0 (and nothing changes) when none is waiting.
DX_EXPORT char dx_comm_getc();
DX_EXPORT int dx_comm_avail();
DX_EXPORT int dx_comm_loop();
}

constexpr int32_t COMMAND_RING_SIZE = 65536;
constexpr int32_t IMMEDIATE_RING_SIZE = 256;
constexpr int32_t REPLY_RING_SIZE = 1024;
// Flow control: byte 3 above this many queued command bytes, byte 2 below the other.
constexpr int32_t THROTTLE_ABOVE = 64500;
constexpr int32_t RELEASE_BELOW = 50000;

void CommChannelOpen();
void CommChannelClose();
// Empties the three rings and forgets a half-routed '@' line; run by the engine's
// start-up while the cycle stands still.
void ClearChannelRings();

// Engine side (timer thread).
int CommandAvailable();
uint8_t ReadCommandByte();
int ImmediateAvailable();
uint8_t ReadImmediateByte();
// The immediate lines dropped whole because the ring had no room for them, due
// now: every line queued before them has been taken. Each is answered with
// IMMEDIATE_LINE_DROPPED ("Speicher zu klein") where its answer would have come.
int TakeDroppedImmediateLines();
constexpr int IMMEDIATE_LINE_DROPPED = 22;
int ReplySpaceAvailable();
void PutReplyByte(uint8_t b);
void PutReplyString(const char* s);

// Queued byte counts, for diagnostics and tests.
int32_t CommandCount();
int32_t ImmediateCount();
int32_t ReplyCount();
bool ChannelThrottled();

// Replies the engine had to drop because the host left the reply ring full,
// counted since the channel was opened.
struct ReplyStatistics {
    uint64_t droppedReplies;
    uint64_t droppedBytes;
};
ReplyStatistics ChannelReplyStatistics();

// Makes the next open fail to allocate its rings (error 22), for tests.
void SimulateRingAllocationFailure(bool fail);
