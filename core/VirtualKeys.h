// Key codes as the program's key tables and key handlers use them (the codes
// of a PC keyboard), and the mapping from Qt's key events.
#pragma once

#include <Qt>

enum VirtualKey : unsigned short {
    VK_BACK = 8, VK_TAB = 9, VK_CLEAR = 12, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18,
    VK_PAUSE = 19, VK_CAPITAL = 20, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34,
    VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_SNAPSHOT = 44, VK_INSERT = 45,
    VK_DELETE = 46, VK_LWIN = 91, VK_RWIN = 92, VK_APPS = 93,
    VK_NUMPAD0 = 96, VK_MULTIPLY = 106, VK_ADD = 107, VK_SUBTRACT = 109, VK_DECIMAL = 110,
    VK_DIVIDE = 111, VK_F1 = 112, VK_OEM_PLUS = 187, VK_OEM_COMMA = 188, VK_OEM_MINUS = 189,
    VK_OEM_PERIOD = 190, VK_NUMLOCK = 144, VK_SCROLL = 145, VK_OEM_1 = 186, VK_OEM_2 = 191,
    VK_OEM_3 = 192, VK_OEM_4 = 219, VK_OEM_5 = 220, VK_OEM_6 = 221, VK_OEM_7 = 222,
};

// The code of a key event: letters and digits of the main block are their
// upper-case character; keys of the numeric pad have codes of their own.
// 0 when the key has none.
unsigned short VirtualKeyOfKey(int qtKey, bool keypad);
// The same for a key event (a template, so that the headless layers need no
// GUI library for it).
template <class KeyEvent>
unsigned short VirtualKeyOf(const KeyEvent* e)
{
    return VirtualKeyOfKey(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
}
