// A fresh home folder and a parameter table at its defaults for every test.
#pragma once

#include "TestHome.h"

#include "core/ParamTable.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

class FilesTest : public HomeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Gives a record the limits and category a test relies on.
    static void Define(int index, int32_t min, int32_t max, ParamCategory category);
    QString homeFile(const char* name) const { return home.file(QString::fromLatin1(name)); }
    void write(const char* name, const QByteArray& data) const { WriteWholeFile(homeFile(name), data); }
    QByteArray read(const char* name) const { return ReadWholeFile(homeFile(name)); }
};

// Hands `text` to a reader of an open stream.
void ReadFromText(const QByteArray& text, void (*reader)(QIODevice&));

// True when `text` has a line that equals `line` exactly.
bool HasLine(const QByteArray& text, const QByteArray& line);
