// The window system's help in telling a held key from one pressed again.
#pragma once

// Asks the X server (XKB) to send a held key's repeats as presses only, with
// one release when the key is let go, on this program's own connection; off
// gives the server's usual release and press pairs back. True when a held
// key's release is now a real one (on X11 with XKB, and switched on).
bool SetDetectableKeyRepeat(bool on);
