// The plain answers a controller gives to the parameter and input queries of
// the start-up check (lines without their CR), shared by the scripted
// controllers of the tests. Empty when `line` is none of them.
#pragma once

#include <QByteArray>

inline QByteArray PlainQueryAnswer(const QByteArray& line)
{
    if (line.startsWith("&I") || line.startsWith("&Q"))
        return line.mid(1) + ",000h,0,0\r";
    if (line.startsWith("&C"))
        return line.mid(1) + ",0\r";
    if (line.startsWith('&') && line.size() == 3)
        return line.mid(1) + ",0\r";
    if (line.startsWith('&'))
        return line.mid(1) + "0\r";
    return {};
}
