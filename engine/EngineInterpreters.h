// The interpreters of the command language, run by the cycle: the immediate '@'
// lines every cycle, then the one interpreter of the current engine mode.
#pragma once

void ImmediateInterpreter();
void SetupModeInterpreter();
void PointModeInterpreter();
void PathModeInterpreter();
void FollowModeInterpreter();
void LeavePointMode();
void LeavePathMode();
void LeaveFollowMode();
