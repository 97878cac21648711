// The texts of an error as the error reporter shows and records them, in plain
// C++ (UTF-8): the reporter (ErrorReporter.h) and the tools that start without
// Qt take them from here alike.
#pragma once

#include <functional>
#include <string>

struct ErrorTextLines {
    std::string log;       // operating log and protocol, with the "*** ERROR *** " prefix
    std::string heading;   // heading of the box
    std::string box;       // message line of the box
    std::string protocol;  // protocol line after the box closed
};

// `a`: the number code 58 and 71 show; `b`: the text codes 7, 8 and 64 show (or
// that follows the message); `text(section, id)`: the language text in force;
// `linkLostId`: the text id of error 100, which depends on the link in use.
ErrorTextLines ErrorTextLinesFor(int code, int a, const std::string& b,
                                 const std::function<std::string(int, int)>& text, int linkLostId);
