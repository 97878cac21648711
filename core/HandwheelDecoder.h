// Turns the input reports of the USB handwheels into the shared record
// `TheKeyState().handwheelInput` (core/KeyState.h). Pure: no device, no clock of its own; the
// device side hands in each report with the time it arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The handwheel models the machine parameter HANDRAD selects (0 = none).
enum HandwheelType : int32_t {
    HANDWHEEL_NONE = 0,
    HANDWHEEL_OWN = 1,       // the own pendant
    HANDWHEEL_PHB04B = 2,    // "XHC-PHB04B-4"
    HANDWHEEL_HB04 = 3,      // "XHC-HB04"
};

// True when a device with these ids is one to check out for `type`
// (enumeration). Type 2 takes the whole product range 0xEB00..0xEBFF except the
// type-3 id 0xEB70.
bool HandwheelIdsFit(int32_t type, uint16_t vendorId, uint16_t productId);

// True for the own pendant's ids, whose reports are shown raw whatever model is
// selected.
bool HandwheelShowsRawReport(uint16_t vendorId, uint16_t productId);

// "R %02X  " with the report id, then "%02X " for each byte.
std::string HandwheelRawReportText(uint8_t reportId, const uint8_t* data, size_t size);

enum class HandwheelReportOutcome {
    Ignored,    // no device checked out, no model, or too short: nothing changed
    TimeOnly,   // ids of another model: only the report time was refreshed
    Decoded,
};

// The state one handwheel form keeps between reports. The form owns it; a new
// form (another model chosen) starts with a fresh one.
class HandwheelDecoder {
public:
    // Decodes one report of a device with the given ids into `TheKeyState().handwheelInput`.
    // `data` holds the bytes after the report id. Nothing happens while
    // `TheKeyState().handwheelPresent` is false (not even the time stamp).
    HandwheelReportOutcome DecodeHandwheelReport(int32_t type, uint16_t vendorId, uint16_t productId,
                                                 uint8_t reportId, const uint8_t* data, size_t size,
                                                 int64_t nowMs);

    // Forgets the reports seen so far: the next four again only take over the
    // selector positions.
    void Reset();

    int32_t ReportCount() const { return reportCount_; }

private:
    void DecodeOwn(const uint8_t* data, size_t size, int64_t nowMs);
    void DecodePhb04b(const uint8_t* data, int64_t nowMs);
    void DecodeHb04(const uint8_t* data, int64_t nowMs);

    int32_t reportCount_ = 0;   // counted up to 4
    uint8_t prevReport_[8] = {};
};

// The wheel-speed estimator is shared by the three models (each keeps its own
// previous-report time); this brings it back to its program-start state.
void ResetHandwheelSpeedEstimator();
