/*
 * Translates between list positions and pins (port, bit, inverted flag) for the layouts of the pin
 * lists. PositionTable picks the blocks of pins for a direction and context and gives each a run
 * of positions; the lookups in both directions, the entry texts and the list itself are all
 * derived from those runs. The tables are built afresh on each call and hold no state. A table may
 * contain more blocks than BuildPinList offers, so a position can have a meaning without appearing
 * in the list.
 */
#include "PinLayouts.h"

#include <array>
#include <span>

namespace {

// One row of a block. Its index in the block fixes its two positions, so inserting or reordering
// rows changes what the later positions mean.
struct Pin {
    const char* name;
    int8_t bit;
    bool hardwareInverted;
};

// The blocks of pins, each in list order.
constexpr Pin kLpt1In[] = {{"LPT1 Pin10", 6, false}, {"LPT1 Pin11", 7, true}, {"LPT1 Pin12", 5, false},
                           {"LPT1 Pin13", 4, false}, {"LPT1 Pin15", 3, false}};
constexpr Pin kLpt2In[] = {{"LPT2 Pin10", 6, false}, {"LPT2 Pin11", 7, true}, {"LPT2 Pin12", 5, false},
                           {"LPT2 Pin13", 4, false}, {"LPT2 Pin15", 3, false}};
constexpr Pin kLpt1Out[] = {{"LPT1 Pin1", 0, true}, {"LPT1 Pin14", 1, true}, {"LPT1 Pin16", 2, false},
                            {"LPT1 Pin17", 3, true}};
constexpr Pin kLpt2Out[] = {{"LPT2 Pin1", 0, true}, {"LPT2 Pin14", 1, true}, {"LPT2 Pin16", 2, false},
                            {"LPT2 Pin17", 3, true}};
constexpr Pin kBoardIn0[] = {{"EA25 Pin14", 0, false}, {"EA25 Pin15", 1, false}, {"EA25 Pin16", 2, false},
                             {"EA25 Pin17", 3, false}, {"EA25 Pin18", 4, false}, {"EA25 Pin19", 5, false},
                             {"EA25 Pin20", 6, false}, {"EA25 Pin21", 7, false}};
constexpr Pin kBoardIn1[] = {{"EA25 Pin22", 0, false}, {"EA25 Pin23", 1, false}, {"EA25 Pin24", 2, false},
                             {"EA25 Pin25", 3, false}, {"EA25 Pin13", 4, false}, {"EA25 Pin1", 5, false},
                             {"EA25 Pin2", 6, false},  {"EA25 Pin3", 7, false}};
constexpr Pin kBoardOut[] = {{"EA15 Pin9", 0, false},  {"EA15 Pin10", 1, false}, {"EA15 Pin11", 2, false},
                             {"EA15 Pin12", 3, false}, {"EA15 Pin13", 4, false}, {"EA15 Pin14", 5, false},
                             {"EA15 Pin15", 6, false}, {"EA15 Pin8", 7, false}};
// The controller's second port has no hardware-inverted pins.
constexpr Pin kSecondStatus[] = {{"LPT2 Pin10", 3, false}, {"LPT2 Pin11", 4, false}, {"LPT2 Pin12", 5, false},
                                 {"LPT2 Pin13", 6, false}, {"LPT2 Pin15", 7, false}};
// These outputs are addressed with the same port code as the second port's status inputs; they use
// bits 0 to 2 and the inputs bits 3 to 7.
constexpr Pin kSecondOut[] = {{"LPT2 Pin1", 0, false}, {"LPT2 Pin16", 1, false}, {"LPT2 Pin17", 2, false}};
constexpr Pin kSecondData[] = {{"LPT2 Pin2", 0, false}, {"LPT2 Pin3", 1, false}, {"LPT2 Pin4", 2, false},
                               {"LPT2 Pin5", 3, false}, {"LPT2 Pin6", 4, false}, {"LPT2 Pin7", 5, false},
                               {"LPT2 Pin8", 6, false}, {"LPT2 Pin9/14", 7, false}};

// A run of table positions: a block of pins on one port, from `first` on.
struct Segment {
    // Views one of the constant arrays above, so copying a segment copies no pins.
    std::span<const Pin> pins;
    int32_t port;
    int first;
    // Each pin takes two positions: five pins from position 1 end at 1 + 10 - 1 = 10, and the next
    // block starts at 11. The `first` values in PositionTable must follow this sum, or runs would
    // overlap or leave gaps.
    int last() const { return first + 2 * static_cast<int>(pins.size()) - 1; }
};

bool SecondPort(int32_t ioConfig)
{
    const int32_t c = NormalIoConfig(ioConfig);
    return c == kIoConfigLpt2 || c == kIoConfigLpt2Bidi;
}

// The position table of a direction in one layout and configuration.
std::vector<Segment> PositionTable(PinDirection dir, const PinContext& ctx)
{
    const bool in = dir == PinDirection::Input;
    switch (ctx.layout) {
    case PinListLayout::Connectors:
        return in ? std::vector<Segment>{{kLpt1In, 1, 1}, {kLpt2In, 2, 11}}
                  : std::vector<Segment>{{kLpt1Out, 1, 1}, {kLpt2Out, 2, 9}};
    case PinListLayout::Addresses:
        return in ? std::vector<Segment>{{kLpt1In, ctx.lpt1Address + 1, 1}, {kLpt2In, ctx.lpt2Address + 1, 11}}
                  : std::vector<Segment>{{kLpt1Out, ctx.lpt1Address + 2, 1}, {kLpt2Out, ctx.lpt2Address + 2, 9}};
    case PinListLayout::Controller:
        // Both second-port configurations use the same table, so a data pin keeps its position in
        // either; which direction offers the data pins is decided in BuildPinList.
        if (SecondPort(ctx.ioConfig))
            return in ? std::vector<Segment>{{kLpt1In, kPortLpt1Status, 1},
                                             {kSecondStatus, kPortSecondStatus, 11},
                                             {kSecondData, kPortSecondData, 21}}
                      : std::vector<Segment>{{kLpt1Out, kPortLpt1Control, 1},
                                             {kSecondOut, kPortSecondStatus, 9},
                                             {kSecondData, kPortSecondData, 15}};
        // Also the table for the first connector alone, where the list shows only its first block.
        return in ? std::vector<Segment>{{kLpt1In, kPortLpt1Status, 1},
                                         {kBoardIn0, kPortBoardIn0, 11},
                                         {kBoardIn1, kPortBoardIn1, 27}}
                  : std::vector<Segment>{{kLpt1Out, kPortLpt1Control, 1}, {kBoardOut, kPortBoardOut, 9}};
    }
    return {};
}

// The position must lie within the segment, because the pin index is not checked here; callers get
// there through SegmentAt or by looping from `first` to `last()`.
PinRef RefOf(const Segment& s, int position)
{
    const int offset = position - s.first;
    const Pin& pin = s.pins[offset / 2];
    const int inv = offset % 2;
    // The flag is set when exactly one of the two inversions applies. LPT1 Pin11 as the second
    // input row has positions 3 and 4: position 3 is plain but inverted by hardware, giving 1, and
    // position 4 cancels that, giving 0.
    return {s.port, pin.bit, (inv != 0) != pin.hardwareInverted ? 1 : 0};
}

// The result points into `table`, which must outlive it. Position 0 is never found, since the runs
// start at 1.
const Segment* SegmentAt(const std::vector<Segment>& table, int position)
{
    for (const Segment& s : table)
        if (position >= s.first && position <= s.last())
            return &s;
    return nullptr;
}

int FindIn(const std::vector<Segment>& table, const PinRef& pin)
{
    for (const Segment& s : table) {
        if (s.port != pin.port)
            continue;
        // Trying every position through RefOf keeps this search the exact reverse of
        // PinAtPosition, hardware inversion included.
        for (int p = s.first; p <= s.last(); ++p)
            if (RefOf(s, p) == pin)
                return p;
    }
    return -1;
}

void Append(std::vector<PinListEntry>& list, const Segment& s)
{
    for (int p = s.first; p <= s.last(); ++p) {
        const Pin& pin = s.pins[(p - s.first) / 2];
        list.push_back({(p - s.first) % 2 ? std::string(pin.name) + " inv" : std::string(pin.name), p});
    }
}

} // namespace

PinListLayout PinListLayoutFor(int32_t family, bool usb)
{
    // Family 4 uses connector numbers whatever the USB flag says; for families 2 and 3 the flag
    // decides.
    if (family == 4 || ((family == 2 || family == 3) && usb))
        return PinListLayout::Connectors;
    if (family == 2 || family == 3)
        return PinListLayout::Addresses;
    return PinListLayout::Controller;
}

PinRef PinAtPosition(PinDirection dir, const PinContext& ctx, int position)
{
    const std::vector<Segment> table = PositionTable(dir, ctx);
    const Segment* s = SegmentAt(table, position);
    return s ? RefOf(*s, position) : PinRef{};
}

std::string PinEntryText(PinDirection dir, const PinContext& ctx, int position)
{
    if (position == 0)
        return "n/a";
    const std::vector<Segment> table = PositionTable(dir, ctx);
    const Segment* s = SegmentAt(table, position);
    if (!s)
        return {};
    const Pin& pin = s->pins[(position - s->first) / 2];
    return (position - s->first) % 2 ? std::string(pin.name) + " inv" : std::string(pin.name);
}

int PositionOfPin(PinDirection dir, const PinContext& ctx, const PinRef& pin)
{
    if (pin.port == 0)
        return 0;
    if (ctx.layout != PinListLayout::Controller)
        return FindIn(PositionTable(dir, ctx), pin);
    PinContext any = ctx;
    PinRef asRegister = pin;
    // Connector number 1 names the first port on these controllers too.
    if (pin.port == 1)
        asRegister.port = dir == PinDirection::Input ? kPortLpt1Status : kPortLpt1Control;
    // These two configurations between them reach both controller tables. The first connector's
    // rows stand in both and are found in the first round; output port 0x78, bit 3, not inverted,
    // is found only in the second, at 15 + 2 * 3 = 21. The caller's own configuration plays no
    // part, so the position may belong to a table other than the one for `ctx`.
    for (int32_t config : {kIoConfigBoard, kIoConfigLpt2}) {
        any.ioConfig = config;
        if (const int p = FindIn(PositionTable(dir, any), asRegister); p >= 0)
            return p;
    }
    return -1;
}

bool AddressListsHaveLpt2(const PinContext& ctx, int32_t family)
{
    return ctx.lpt2Address != 0 && family == 3;
}

std::vector<PinListEntry> BuildPinList(PinDirection dir, const PinContext& ctx, const PinListFacts& facts)
{
    std::vector<PinListEntry> list{{"n/a", 0}};
    const std::vector<Segment> table = PositionTable(dir, ctx);
    const bool in = dir == PinDirection::Input;
    switch (ctx.layout) {
    case PinListLayout::Connectors:
        Append(list, table[0]);
        if (facts.serial < 50000)
            Append(list, table[1]);
        break;
    case PinListLayout::Addresses:
        if (ctx.lpt1Address != 0)
            Append(list, table[0]);
        // Skipping a block does not renumber the next: with no first address, the inputs go from
        // position 0 straight to 11. An entry's index in the list is therefore not its position.
        if (AddressListsHaveLpt2(ctx, facts.family))
            Append(list, table[1]);
        break;
    case PinListLayout::Controller:
        Append(list, table[0]);
        switch (NormalIoConfig(ctx.ioConfig)) {
        case kIoConfigBoard:
            for (std::size_t i = 1; i < table.size(); ++i)
                Append(list, table[i]);
            break;
        case kIoConfigLpt2:  // status pins both ways, the data pins as outputs
            Append(list, table[1]);
            if (!in)
                Append(list, table[2]);
            break;
        case kIoConfigLpt2Bidi:  // the data pins as inputs
            Append(list, table[1]);
            if (in)
                Append(list, table[2]);
            break;
        default:
            break;
        }
        break;
    }
    return list;
}
