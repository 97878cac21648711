// The windows of the special functions, as the views of their models.
#pragma once

#include <memory>

#include "SonderFunctions.h"
#include "sequences/special/SonderViews.h"

// The status window's help page (F1).
constexpr int kSteuerungHelpPage = 1020;
constexpr int kSignaltestHelpPage = 1021;
constexpr int kMotortestHelpPage = 1022;

std::unique_ptr<SonderWindow> NewSteuerungWindow(StatusWindowModel& model);
std::unique_ptr<SonderWindow> NewSignaltestWindow(SignalTestModel& model);
std::unique_ptr<SonderWindow> NewMotortestWindow(MotorTestModel& model);
// The I/O board test's window of the given kind (its tag is its help page).
std::unique_ptr<SonderWindow> NewIoTestWindow(IoTestWindowKind kind);
