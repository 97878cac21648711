// Commanded positions of the axes, kept in steps and in micrometres so that a
// change of resolution keeps the position the operator set.
#pragma once

#include <cstdint>
#include <string>

// Reads a line's fields one by one, each up to one of the given separators, the
// separators before a field skipped; the line's CR ends the last field.
class LineFields {
public:
    explicit LineFields(const char* from) : m_cursor(from) {}
    // False when the line holds no further field.
    bool Next(const char* separators, std::string& field);

private:
    const char* m_cursor;
};

enum class MoveUnit { Micrometres, Steps };
