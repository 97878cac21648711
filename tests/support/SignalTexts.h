// A language's signal texts (section 9) for tests of the signal page: 118
// texts, the first 73 inputs. Input k is signal 100 + k except input 21 (219,
// spindle speed reached), 23 (221, the probe) and 30 (247, drives not
// ready); output j is signal j + 1 except output 29 (218).
#pragma once

#include <QString>

#include "core/Texts.h"

inline int TestInputSignal(int k) { return k == 21 ? 219 : k == 23 ? 221 : k == 30 ? 247 : 100 + k; }
inline int TestOutputSignal(int j) { return j == 29 ? 218 : j + 1; }

// Installs the texts in the current language; `missing` ids stay empty.
inline void InstallSignalTexts(std::initializer_list<int> missing = {})
{
    for (int id = 0; id < 118; ++id) {
        QString text = id < 73 ? QStringLiteral("I%1 Eingang %2").arg(TestInputSignal(id)).arg(id)
                               : QStringLiteral("Q%1 Ausgang %2").arg(TestOutputSignal(id - 73)).arg(id - 73);
        for (int m : missing)
            if (m == id)
                text.clear();
        TheTexts().table[TEXT_SIGNALS][id][TheTexts().languageIndex] = text;
    }
}

inline void RemoveSignalTexts()
{
    for (int id = 0; id < 118; ++id)
        TheTexts().table[TEXT_SIGNALS][id][TheTexts().languageIndex].clear();
}
