// What the command sequencer calls of the windows and sequences built on top of
// the link. Each owner puts its entries here when it starts; an empty entry does
// nothing (or gives the neutral result named beside it).
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

struct SequencerHooks {
    // Job execution.
    std::function<void(int tool)> SelectTool;
    std::function<void(int bit)> SetJobOutputBit;  // +n sets, -n clears bit n-1
    std::function<void()> ShowPosInfo;
    std::function<void()> ShowStopwatch;

    // Manual operation: the USB handwheel's value, -1 without one.
    std::function<int32_t()> GetHandwheelAxis;
    // Signal test: its analog output setpoint, -1 without extended I/O.
    std::function<int32_t()> GetTestAnalogOutput;

    // Main window.
    std::function<void()> LoadTexte;           // captions of the main window again
    std::function<void()> AcceptLoadedFile;
    std::function<void()> SetOEMMode;
    std::function<void()> RemoveMenuShortcuts;   // PRELLO: start, homing, manual ... keys off
    std::function<void(bool show)> ShowLogo;     // the maker's picture in Image1 and Panel4
    std::function<void()> UpdateTechnologyButton;

    // Parameter dialog.
    std::function<void()> UpdateParamPageVisibility;
    std::function<void()> CBEinAusAlleClick;     // signal rows from the signal tables

    // Machine messages page: the row of record k (0..9) usable or not.
    std::function<void(int record, bool enabled)> EnableMessageRow;
};

extern SequencerHooks g_SequencerHooks;
