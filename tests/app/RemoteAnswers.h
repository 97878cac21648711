// The values the program writes back into a remote command's answer.
#pragma once

inline constexpr int kAnswerAccepted = 2;
inline constexpr int kAnswerRefused = -2;
