/*
 * Turns engine error codes into a log line, a reply to the host and, for some codes, switched-off
 * outputs. EngineError drives this, takes the text from EngineErrorText and logs it through
 * WriteLine, which feeds both the debug file and an optional sink. EngineDebugWrite and the time
 * stamp go to the file alone. The file handle and the sink pointer share g_DebugLock, so opening,
 * closing or replacing them cannot cut into a line being written.
 */
#include "EngineLog.h"
#include "Engine.h"

#include <cstdio>
#include <mutex>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineParams.h"
#include "SignalMap.h"
#include "StepRing.h"

namespace {

struct ErrorText {
    int code;
    const char* text;
};

// Searched, not indexed, so gaps are allowed: 18 or 20 has no row and is logged by number. A row
// reading "frei" still counts as a text.
const ErrorText ERROR_TEXTS[] = {
    {1, "Kommando für diesen Modus ungültig"},
    {2, "Geschwindigkeitstabelle ungültig"},
    {3, "Befehlsformat ungültig"},
    {4, "Geschwindigkeit ungültig"},
    {5, "Tastaturfehler"},
    {6, "Rampe ungültig"},
    {7, "Servicecode notwendig"},
    {8, "Servicecode ungültig"},
    {9, "Ausgangsnummer ungültig"},
    {10, "Bremsdifferenz ungültig"},
    {11, "Ausgangszustand ungültig"},
    {12, "Achse ungültig"},
    {13, "Auflösungszähler ungültig"},
    {14, "Endstufen nicht bereit"},
    {15, "Auflösungsnenner ungültig"},
    {16, "Flash-Speicher voll"},
    {17, "Umkehrspiel ungültig"},
    {19, "Referenzoffset ungültig"},
    {21, "Parameterkennung ungültig"},
    {22, "Speicher zu klein"},
    {23, "Parameterfehler in Datei"},
    {24, "Parameter überschreitet Grenzwerte"},
    {25, "Parameterdatei nicht gefunden"},
    {26, "Parameterdatei nicht geschrieben"},
    {27, "Ungültiger Modus (0/1/2/3/9)"},
    {28, "Modusumschaltung nur im Stillstand möglich"},
    {29, "Masterkommando unbekannt"},
    {30, "Maschine fährt bereits"},
    {31, "Kommando ungültig"},
    {32, "Endschalter EENDM1 angefahren"},
    {33, "Endschalter EENDP1 angefahren"},
    {34, "Endschalter EENDM2 angefahren"},
    {35, "Endschalter EENDP2 angefahren"},
    {36, "Endschalter EENDM3 angefahren"},
    {37, "Endschalter EENDP3 angefahren"},
    {38, "Endschalter EENDM4 angefahren"},
    {39, "Endschalter EENDP4 angefahren"},
    {40, "Stoppsignal erkannt"},
    {41, "Referenzfahrt nicht ausgeführt"},
    {42, "Drehzahltabelleneintrag ungültig"},
    {43, "Drehzahl ungültig"},
    {44, "Baudrate ungültig (0..9)"},
    {45, "Wartezeit ungültig"},
    {46, "Signalzustände ungültig"},
    {47, "Checksummenfehler bei Dateiempfang"},
    {48, "Timeout bei Dateiempfang"},
    {49, "Fehler beim Dateianlegen"},
    {50, "Fehler beim Download-Kommando"},
    {51, "Fehler beim Umbenennen"},
    {52, "Fehler beim Datum/Zeit setzen"},
    {53, "Fehler beim Datei löschen"},
    {54, "Datei nicht gefunden"},
    {55, "Parameterwert ungültig"},
    {56, "Maschine nicht bereit"},
    {57, "Fehler im Batch-Programm"},
    {58, "Eingang NOBATCH aktiv"},
    {59, "Abblauf TAVRIX.CMD nicht gefunden"},
    {60, "Parameterwert zu klein"},
    {61, "Parameterwert zu groß"},
    {62, "Endschalter angefahren"},
    {63, "Referenzfahrt nicht möglich"},
    {64, "Fehlende Quittung"},
    {65, "Fehler beim Dateiattribut setzen"},
    {66, "Eingang ungültig"},
    {67, "Wert ungültig"},
    {68, "Verbindung nicht aktiv"},
    {69, "SPS-Programm fehlerhaft"},
    {70, "SPS-Datei ungültig"},
    {71, "frei"},
    {72, "frei"},
    {73, "frei"},
    {400, "USB hardware not found"},
    {401, "invalid USB hardware"},
    {402, "USB communication lost"},
    {403, "Brixa watchdog >5s blocked"},
    {404, "frei"},
    {405, "frei"},
    {406, "frei"},
    {407, "frei"},
    {408, "frei"},
};

} // namespace

void Engine::WriteLine(const char* format, const char* text, bool detail)
{
    char line[512];
    // A longer line is cut at 511 characters, its line end included; the sink still gets the whole
    // text.
    std::snprintf(line, sizeof line, format, text);
    std::lock_guard lock(g_DebugLock);
    if (g_DebugFile) {
        std::fputs(line, g_DebugFile);
        // Flushed each time, so the file keeps what was logged if the process dies.
        std::fflush(g_DebugFile);
    }
    if (g_LogSink)
        g_LogSink(text, detail);
}

namespace {

// Codes that switch outputs off: power stages or machine not ready, and the eight numbered limit
// switches.
bool IsSafetyError(int code) { return code == 14 || code == 56 || (code >= 32 && code <= 39); }

} // namespace

const char* EngineErrorText(int code)
{
    for (const ErrorText& e : ERROR_TEXTS)
        if (e.code == code)
            return e.text;
    return nullptr;
}

// The outputs go off before logging, so file access cannot delay them. Each code is answered,
// known or not: 14 gives "*014" and a carriage return.
int Engine::EngineError(int code)
{
    const int sigea = EngineParamValue(EP_SIGEA);
    // SIGEA 0 leaves the outputs alone; SIGEA 2 with output 248 on sets the signal byte to 64
    // instead of 0.
    if (IsSafetyError(code) && sigea != 0) {
        SetSignalByte(sigea == 2 && IsOutputOn(248) ? 64 : 0);
        for (int n = 0; n <= 14; ++n)
            ClearOutput(n);
        if (g_SpindleOutputPresent)
            PushSpecialEntry(SK_DREHZAHL, 0);
    }
    if (const char* text = EngineErrorText(code)) {
        EngineLog(text);
    } else {
        char unknown[40];
        std::snprintf(unknown, sizeof unknown, "Fehler %d", code);
        EngineLog(unknown);
    }
    char reply[16];
    std::snprintf(reply, sizeof reply, "*%03d\r", code);
    PutReplyString(reply);
    return 1;
}

void Engine::EngineLog(const char* text) { WriteLine("--- %s \n", text, false); }

void Engine::EngineLogDetail(const char* text) { WriteLine("---    %s\n", text, true); }

void Engine::EngineDebugWrite(const char* text)
{
    std::lock_guard lock(g_DebugLock);
    if (g_DebugFile) {
        std::fputs(text, g_DebugFile);
        std::fflush(g_DebugFile);
    }
}

void Engine::WriteDebugTimeStamp()
{
    // Updated first, so the stamp is current. It has no line end, so the next write continues the
    // line: 12345 ms with a stall of 7 gives "0012345-007" and three blanks.
    UpdateEngineClock();
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%07lld-%03d   ", static_cast<long long>(EngineMillis()),
                  EngineClockStall());
    EngineDebugWrite(stamp);
}

bool Engine::EngineDebugOpen()
{
    const std::string path = EnginePath("dralbex.deb");
    std::lock_guard lock(g_DebugLock);
    if (g_DebugFile)
        std::fclose(g_DebugFile);
    // Mode "w" empties the file at each opening. On failure the handle is null and the writers
    // skip the file.
    g_DebugFile = std::fopen(path.c_str(), "w");
    return g_DebugFile != nullptr;
}

void Engine::EngineDebugClose()
{
    std::lock_guard lock(g_DebugLock);
    if (g_DebugFile)
        std::fclose(g_DebugFile);
    // Null makes the writers skip the file and a second close do nothing.
    g_DebugFile = nullptr;
}

bool Engine::EngineDebugIsOpen()
{
    std::lock_guard lock(g_DebugLock);
    return g_DebugFile != nullptr;
}

void Engine::SetEngineLogSink(EngineLogSink sink)
{
    // Waits for a running sink call to end, so the old sink is not called once this returns.
    std::lock_guard lock(g_DebugLock);
    g_LogSink = sink;
}
