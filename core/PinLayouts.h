// The pins a signal can be wired to, as the signal page's two pin lists offer
// them, and what a list position stands for: port, bit and inverted flag.
// The tables are the one vocabulary that the list rebuild (pin -> position)
// and the pin assignment (position -> pin) share. Plain C++, no Qt.
//
// Every list starts with "n/a" at position 0; then each pin comes as a plain
// entry at 2k + 1 and its " inv" twin at 2k + 2. The parallel-port hardware
// inverts status pin 11 and control pins 1, 14 and 17, so there the plain
// entry is the one that stores inverted = 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class PinListLayout {
    Connectors,  // connector numbers 1 and 2 (family 4; families 2, 3 on USB)
    Addresses,   // PC parallel-port registers at the typed base addresses
    Controller,  // the controller's own fixed register codes (families 0, 1)
};

enum class PinDirection { Input, Output };

// The layout in force for a controller family and its USB flag.
PinListLayout PinListLayoutFor(int32_t family, bool usb);

// The I/O configuration of a controller with its own I/O (EAKARTE): 4 with
// the extension board, 5 with a second port, 6 with a bidirectional second
// port; any other value means the first connector alone.
constexpr int32_t kIoConfigCpu = 0;
constexpr int32_t kIoConfigBoard = 4;
constexpr int32_t kIoConfigLpt2 = 5;
constexpr int32_t kIoConfigLpt2Bidi = 6;
inline int32_t NormalIoConfig(int32_t eaKarte)
{
    return eaKarte == kIoConfigBoard || eaKarte == kIoConfigLpt2 || eaKarte == kIoConfigLpt2Bidi ? eaKarte
                                                                                                 : kIoConfigCpu;
}

// Everything a position's meaning depends on.
struct PinContext {
    PinListLayout layout = PinListLayout::Controller;
    int32_t ioConfig = kIoConfigCpu;  // Controller layout only
    int32_t lpt1Address = 0;          // Addresses layout only
    int32_t lpt2Address = 0;
};

struct PinRef {
    int32_t port = 0;  // 0: no pin
    int32_t bit = 0;
    int32_t inverted = 0;
    bool operator==(const PinRef&) const = default;
};

// Fixed register codes of the controller layout.
constexpr int32_t kPortLpt1Status = 0x379;
constexpr int32_t kPortLpt1Control = 0x37A;
constexpr int32_t kPortBoardIn0 = 0x300;
constexpr int32_t kPortBoardIn1 = 0x301;
constexpr int32_t kPortBoardOut = 0x305;
constexpr int32_t kPortSecondStatus = 0x79;
constexpr int32_t kPortSecondData = 0x78;

// The pin a list position stands for in the layout and configuration of
// `ctx`; position 0 and every position the tables lack give no pin.
PinRef PinAtPosition(PinDirection dir, const PinContext& ctx, int position);
// The entry text of a position in the tables of `ctx`; empty when the
// tables lack it, "n/a" for position 0.
std::string PinEntryText(PinDirection dir, const PinContext& ctx, int position);

// The position whose table row carries `pin`, searched as the list rebuild
// searches: the controller layout takes its register codes from all four
// configurations at once and reads connector number 1 as the first port.
// 0 for a record without pin, -1 when no row matches.
int PositionOfPin(PinDirection dir, const PinContext& ctx, const PinRef& pin);

// One entry of a pin list as built: its text and its position in the tables.
struct PinListEntry {
    std::string text;
    int position;
};
// What the lists hold besides the context.
struct PinListFacts {
    int32_t family = 0;
    int32_t serial = 0;  // controller serial (connectors: two connectors below 50000)
};
// The pin list of a direction as the signal page builds it, "n/a" first.
std::vector<PinListEntry> BuildPinList(PinDirection dir, const PinContext& ctx, const PinListFacts& facts);
// True when the addresses layout adds the LPT2 entries.
bool AddressListsHaveLpt2(const PinContext& ctx, int32_t family);
