// The engine's heart beat: start-up, the 10 ms cycle, supervision, position reports
// and events, the watchdog and shut-down. The state lives in the Engine object
// (Engine.h); these free forms act on the process's engine, the one behind the
// program's built-in controller and the exports of libdralbex.so.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The host announces that it goes down (true) or runs again (false).
void EngineSetHostClosing(bool closing);
bool EngineHostClosing();

constexpr int ENGINE_TICK_MS = 10;
#ifdef DRALBEX_LIBRARY
constexpr const char* ENGINE_VERSION = "1.65/00X";
#else
constexpr const char* ENGINE_VERSION = "1.80/63X";
#endif

void EngineCycle();

// The engine clock: milliseconds since its first reading, 64-bit and monotonic.
void UpdateEngineClock();

int AxisIndex(char c);
char AxisLetter(int i);
// Decimal field: white space, a sign, digits. A number beyond 32 bits reads as
// INT32_MIN or INT32_MAX; DecimalFits is false for it.
int32_t AsciiToLong(const char* s);
bool DecimalFits(const char* s);
// The digits ParseHex reads fit 32 bits.
bool HexFits(const char* s);

// The two engine locks, only ever tried by the ticks. Exposed so that tests and
// benchmarks can hold the engine still.
std::mutex& EngineCycleLock();
std::mutex& EngineStepLock();

// The folder the engine reads and writes its files in (DRALBEX.SYS, DRALBEX2.SYS,
// dralbex.deb, the dump and protocol files). The host gives it; "" means the
// default: $KORVANT_HOME, else ~/.local/share/korvant, the program's home. It is
// never the current folder.
void SetEngineWorkDir(const std::string& dir);
std::string DefaultEngineFolder();
std::string EngineFolder();
// The file in the engine's folder; "" when no folder can be found, so that
// nothing is read or written at all.
std::string EnginePath(const char* name);

// The I/O panel lives outside the core; it registers these. `create`, `show` and
// `destroy` run on the host thread inside open and close; `showOutputPin` runs on
// the engine thread and must only post to the GUI thread.
struct EnginePanelHooks {
    bool (*create)();
    void (*show)();
    void (*destroy)();
    void (*showOutputPin)(int pin, bool on);
};
void SetEnginePanelHooks(const EnginePanelHooks* hooks);
const EnginePanelHooks* EnginePanel();

// The library's shell (its log window) plugs in here; the program sets none. All run
// on the host thread inside open and close except `showLog` at a restart, which runs
// on the engine thread and must only hand the request over.
struct EngineShellHooks {
    void (*opening)();   // before the banner: the log window comes first
    void (*showLog)();   // the parameter PR asks for the log window
    void (*opened)();    // the start-up is through
    void (*closing)();   // outputs are off: the log window goes, before the panel
    // A thread waits for another's open or close to finish; runs again and again
    // meanwhile. The library lets its GUI thread do the steps the other thread
    // hands it.
    void (*waiting)();
};
void SetEngineShellHooks(const EngineShellHooks* hooks);

// The folder of the engine's files: given by the host, else the default.
// The host and the engine's threads ask for it at any time.
class EngineFolderStore {
public:
    void SetWorkDir(const std::string& dir);
    // Resolves the folder again (the current folder may have changed).
    std::string Refresh();
    std::string Get();

private:
    std::string Resolve() const;  // under m_Lock

    std::mutex m_Lock;
    std::string m_WorkDir;
    std::string m_Folder;
};
