// What a job file holds once the program has read it: the file is loaded as
// the program loads it (the home folder's parameters, the format taken from
// the file, the job loader with its post-passes) and the job is measured.
#pragma once

#include <string>
#include <vector>

struct JobInfoError {
    int number = 0;
    std::string heading;  // the error box's first line
    std::string text;     // its message line
};

// An axis-aligned box in millimetres; empty until something widens it.
struct JobBox {
    double min[3] = {0, 0, 0};
    double max[3] = {0, 0, 0};
    bool empty = true;
    void Widen(const double p[3]);
};

struct JobInfo {
    bool loaded = false;
    int format = -1;          // the data format the job was read in
    std::string formatName;
    long long elements = 0;   // records of the job
    long long moves = 0;      // motions: straight moves, an arc counted once
    long long holes = 0;      // drill formats: holes drilled
    JobBox box;               // every move, lifted ones included
    JobBox boxDown;           // cutting moves and holes
    double last[3] = {0, 0, 0};  // where the last move ends
    std::vector<JobInfoError> errors;
};

// Reads the parameters of the home folder ($KORVANT_HOME), as the program does
// at its start, into the parameter table. Plain C++ like all of this reader:
// korvant-jobinfo starts without Qt.
void LoadHomeParameters();

// Loads `path` (local 8-bit) with the parameters in force and measures the
// job. Every error box the load would show is collected instead of shown, in
// the texts of the home folder's first language; no application object is
// needed. The tool links the plain import host (job/ImportHostPlain.h).
JobInfo ReadJobInfo(const std::string& path);

// The figures as one JSON object (format, elements, moves, box_mm,
// box_down_mm, last_mm, errors; holes for the drill formats).
std::string JobInfoJson(const JobInfo& info);
