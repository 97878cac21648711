#include <QApplication>
#include <cstdio>

#include "Home.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString error;
    if (!EnsureKorvantHome(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
