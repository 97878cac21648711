// An engine opened in a fresh folder of its own for a benchmark, with a parameter
// file of the given lines when there are any.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineParams.h"

class BenchEngine {
public:
    explicit BenchEngine(const std::vector<std::string>& parameterLines = {})
    {
        char pattern[] = "/tmp/korvant-bench-XXXXXX";
        m_dir = mkdtemp(pattern);
        if (!parameterLines.empty()) {
            std::string text;
            for (const std::string& line : parameterLines)
                text += line + "\n";
            // The engine refuses parameter files shorter than 1,799 bytes.
            while (text.size() < 1900)
                text += "* padding of a short benchmark parameter file ---------------------------\n";
            std::ofstream(m_dir + "/DRALBEX.SYS") << text;
        }
        RestoreEngineParamDefaults();
        SetEngineWorkDir(m_dir);
        dx_comm_open();
    }
    ~BenchEngine()
    {
        dx_comm_close();
        SetEngineWorkDir("");
        std::filesystem::remove_all(m_dir);
    }
    BenchEngine(const BenchEngine&) = delete;
    BenchEngine& operator=(const BenchEngine&) = delete;

private:
    std::string m_dir;
};
