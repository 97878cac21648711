// The keyboard's NumLock state for manual mode (NNL 0 keeps it on while the
// mode runs). Through Xkb where the program shows on an X11 display; without
// one (offscreen, Wayland) manual mode leaves NumLock alone.
#pragma once

#include <QString>

#include "sequences/manual/Manual.h"

// The access for the platform Qt runs on ("xcb" is X11); empty elsewhere, or
// when no display can be opened.
NumLockAccess MakeNumLockAccess(const QString& platformName);
// Hands manual mode the access for the running platform, or takes it back.
void InstallNumLockAccess();
void RemoveNumLockAccess();
