// A start of the engine begins from nothing: every part puts its own state back
// to what it was when the process started. Run by EngineOpen while the cycle
// stands still and no tick runs.
#pragma once

