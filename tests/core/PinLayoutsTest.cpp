/*
 * Checks the tables that tie a position in a pin selection list to a register bit and to the text
 * shown for it. A PinContext picks the layout and its configuration or port addresses, and a
 * PinDirection picks inputs or outputs. PinAtPosition goes from position to pin, PositionOfPin
 * goes back, and PinEntryText and BuildPinList give the texts. Positions come in pairs, the odd
 * one plain and the even one following it with " inv"; position 0 is the "n/a" entry.
 */
#include <gtest/gtest.h>

#include "PinLayouts.h"

namespace {

constexpr auto In = PinDirection::Input;
constexpr auto Out = PinDirection::Output;

// The fields are layout, configuration, LPT1 address and LPT2 address; each helper leaves at 0
// what its layout is not given.
PinContext Controller(int32_t config) { return {PinListLayout::Controller, config, 0, 0}; }
PinContext Addresses(int32_t lpt1, int32_t lpt2) { return {PinListLayout::Addresses, 0, lpt1, lpt2}; }
PinContext Connectors() { return {PinListLayout::Connectors, 0, 0, 0}; }

} // namespace

// USB changes the layout for families 2 and 3, from Addresses to Connectors, but leaves family 0
// on Controller.
TEST(PinLayouts, LayoutFollowsFamilyAndUsb)
{
    struct Case { int32_t family; bool usb; PinListLayout want; } cases[] = {
        {0, false, PinListLayout::Controller}, {0, true, PinListLayout::Controller},
        {1, true, PinListLayout::Controller},  {2, false, PinListLayout::Addresses},
        {3, false, PinListLayout::Addresses},  {2, true, PinListLayout::Connectors},
        {3, true, PinListLayout::Connectors},  {4, false, PinListLayout::Connectors},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PinListLayoutFor(c.family, c.usb), c.want) << c.family << " usb " << c.usb;
}

// Every position of every layout and configuration names a pin whose
// inverse lookup finds that same position; the two entries of a pin differ
// only in the inverted flag.
TEST(PinLayouts, EveryPositionMapsToItsPinAndBack)
{
    const PinContext contexts[] = {Connectors(),  Addresses(0x378, 0x278), Controller(0),
                                   Controller(4), Controller(5),           Controller(6)};
    for (const PinContext& ctx : contexts)
        for (PinDirection dir : {In, Out}) {
            int mapped = 0;
            // 63 lies well past the longest list, the 42 input positions of Controller(4), so the
            // loop also covers positions without a pin.
            for (int p = 1; p < 64; ++p) {
                const PinRef pin = PinAtPosition(dir, ctx, p);
                // Port 0 marks a position without a pin, and such a position must have no text
                // either.
                if (pin.port == 0) {
                    EXPECT_TRUE(PinEntryText(dir, ctx, p).empty());
                    continue;
                }
                ++mapped;
                // The controller lookup searches the rows of other configurations too, so a pin
                // must not turn up there at a different position for the same direction.
                EXPECT_EQ(PositionOfPin(dir, ctx, pin), p) << "position " << p;
                // The partner within the pair: 5 gives 6, and 6 gives 5.
                const int twin = p % 2 ? p + 1 : p - 1;
                const PinRef other = PinAtPosition(dir, ctx, twin);
                EXPECT_EQ(other.port, pin.port);
                EXPECT_EQ(other.bit, pin.bit);
                EXPECT_NE(other.inverted, pin.inverted);
                EXPECT_EQ(PinEntryText(dir, ctx, p % 2 ? twin : p), PinEntryText(dir, ctx, p % 2 ? p : twin) + " inv");
            }
            // Without this, tables that map nothing would pass, since each position would leave
            // through the continue above.
            EXPECT_GT(mapped, 0);
        }
    // Position 0 has no pin but does have a text, and the empty PinRef leads back to 0 rather than
    // to -1.
    EXPECT_EQ(PinAtPosition(In, Controller(0), 0), PinRef{});
    EXPECT_EQ(PinEntryText(In, Controller(0), 0), "n/a");
    EXPECT_EQ(PositionOfPin(In, Controller(0), PinRef{}), 0);
}

// The inverted flag is not the same as " inv" in the text. The parallel port hardware inverts pins
// 1, 11 and 17, so their plain entries carry 1 and their " inv" entries 0: LPT1 Pin11 is {0x379,
// 7, 1} at position 3 and {0x379, 7, 0} at 4.
TEST(PinLayouts, KnownPositions)
{
    struct Case {
        PinDirection dir;
        PinContext ctx;
        int position;
        const char* text;
        PinRef pin;
    } cases[] = {
        {In, Controller(0), 1, "LPT1 Pin10", {0x379, 6, 0}},
        {In, Controller(0), 3, "LPT1 Pin11", {0x379, 7, 1}},
        {In, Controller(0), 4, "LPT1 Pin11 inv", {0x379, 7, 0}},
        {In, Controller(0), 5, "LPT1 Pin12", {0x379, 5, 0}},
        {Out, Controller(0), 1, "LPT1 Pin1", {0x37A, 0, 1}},
        {Out, Controller(0), 5, "LPT1 Pin16", {0x37A, 2, 0}},
        {Out, Controller(0), 7, "LPT1 Pin17", {0x37A, 3, 1}},
        {Out, Controller(5), 15, "LPT2 Pin2", {0x78, 0, 0}},
        {In, Controller(6), 21, "LPT2 Pin2", {0x78, 0, 0}},
        {In, Controller(5), 13, "LPT2 Pin11", {0x79, 4, 0}},
        {Out, Controller(5), 13, "LPT2 Pin17", {0x79, 2, 0}},
        {Out, Controller(5), 29, "LPT2 Pin9/14", {0x78, 7, 0}},
        {In, Controller(4), 27, "EA25 Pin22", {0x301, 0, 0}},
        {In, Controller(4), 12, "EA25 Pin14 inv", {0x300, 0, 1}},
        {Out, Controller(4), 9, "EA15 Pin9", {0x305, 0, 0}},
        {Out, Controller(4), 24, "EA15 Pin8 inv", {0x305, 7, 1}},
        {In, Addresses(0x378, 0x278), 1, "LPT1 Pin10", {0x379, 6, 0}},
        {Out, Addresses(0x378, 0x278), 1, "LPT1 Pin1", {0x37A, 0, 1}},
        {In, Addresses(0x378, 0x278), 20, "LPT2 Pin15 inv", {0x279, 3, 1}},
        {Out, Connectors(), 1, "LPT1 Pin1", {1, 0, 1}},
        {In, Connectors(), 20, "LPT2 Pin15 inv", {2, 3, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PinEntryText(c.dir, c.ctx, c.position), c.text) << c.text;
        EXPECT_EQ(PinAtPosition(c.dir, c.ctx, c.position), c.pin) << c.text;
    }
    // Positions beyond the tables of the configuration in force.
    EXPECT_EQ(PinAtPosition(In, Controller(6), 37), PinRef{});
    // The list has 25 entries with "n/a", so 24 is the last valid position and 25 the first one
    // beyond.
    EXPECT_EQ(PinAtPosition(Out, Controller(4), 25), PinRef{});
    EXPECT_EQ(PinAtPosition(Out, Connectors(), 17), PinRef{});
}

// PositionOfPin can return a position that the chosen configuration does not list: 27 below lies
// past the 21 input entries of Controller(5).
TEST(PinLayouts, ControllerLookupSpansAllConfigurations)
{
    // A board record keeps its board position with the second port chosen,
    // and connector number 1 reads as the first port's register.
    EXPECT_EQ(PositionOfPin(In, Controller(5), {0x301, 0, 0}), 27);
    EXPECT_EQ(PositionOfPin(Out, Controller(0), {0x78, 0, 0}), 15);
    EXPECT_EQ(PositionOfPin(In, Controller(0), {1, 6, 0}), 1);
    // The direction decides which register connector number 1 stands for: 0x379 for inputs, 0x37A
    // for outputs. Bit 2 of 0x37A is LPT1 Pin16, position 5.
    EXPECT_EQ(PositionOfPin(Out, Controller(0), {1, 2, 0}), 5);
    // No row: an address of another layout, or a bit the port lacks.
    EXPECT_EQ(PositionOfPin(In, Controller(0), {0x3BD, 6, 0}), -1);
    EXPECT_EQ(PositionOfPin(Out, Controller(5), {0x79, 5, 0}), -1);
    // Address rows are relative to the port's base: 0x378 puts the input register at 0x379, while
    // 0x3BC puts it at 0x3BD, so 0x379 is then unknown.
    EXPECT_EQ(PositionOfPin(In, Addresses(0x378, 0), {0x379, 6, 0}), 1);
    EXPECT_EQ(PositionOfPin(In, Addresses(0x3BC, 0), {0x379, 6, 0}), -1);
}

// Sizes include "n/a". One port gives 5 input pins, 1 + 5 * 2 = 11, and 4 output pins, 1 + 4 * 2 =
// 9; two ports give 21 and 17. A port with address 0 is left out, and configuration 7 gives the
// same sizes as 0.
TEST(PinLayouts, ListsByLayout)
{
    struct Case {
        PinContext ctx;
        PinListFacts facts;
        size_t inputs, outputs;
    } cases[] = {
        {Addresses(0x378, 0x278), {3, 0}, 21, 17},
        {Addresses(0x378, 0x278), {2, 0}, 11, 9},
        {Addresses(0, 0), {3, 0}, 1, 1},
        {Addresses(0, 0x278), {3, 0}, 11, 9},
        {Connectors(), {4, 49999}, 21, 17},
        {Connectors(), {4, 50000}, 11, 9},
        {Controller(0), {0, 0}, 11, 9},
        {Controller(4), {0, 0}, 43, 25},
        {Controller(5), {0, 0}, 21, 31},
        {Controller(6), {0, 0}, 37, 15},
        {Controller(7), {0, 0}, 11, 9},
    };
    for (const Case& c : cases) {
        const auto in = BuildPinList(In, c.ctx, c.facts), out = BuildPinList(Out, c.ctx, c.facts);
        EXPECT_EQ(in.size(), c.inputs);
        EXPECT_EQ(out.size(), c.outputs);
        EXPECT_EQ(in.front().text, "n/a");
        EXPECT_EQ(in.front().position, 0);
    }
    // The LPT2 entries of an address list without LPT1 keep their table
    // positions, which lie beyond the list.
    const auto lpt2Only = BuildPinList(In, Addresses(0, 0x278), {3, 0});
    EXPECT_EQ(lpt2Only[1].text, "LPT2 Pin10");
    // Code that stores a choice must take the position field and not the index: index 1 carries 11
    // because the ten LPT1 input entries hold positions 1 to 10.
    EXPECT_EQ(lpt2Only[1].position, 11);
    const auto bidi = BuildPinList(In, Controller(6), {0, 0});
    // Here index and position agree, as Controller(6) has "LPT2 Pin2" at position 21 as well.
    EXPECT_EQ(bidi[21].text, "LPT2 Pin2");
    EXPECT_EQ(bidi[36].text, "LPT2 Pin9/14 inv");
}
