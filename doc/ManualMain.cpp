// Build-time tool: korvant-manual MARKDOWN PDF [TITLE]
#include <QFile>
#include <QGuiApplication>
#include <cstdio>

#include "MarkdownPdf.h"

// Exit status 2 stands for wrong usage, 1 for a source that cannot be opened or a PDF that cannot
// be written.
int main(int argc, char** argv)
{
    // Fonts need a platform, the build machine may have no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is chosen during this construction, so the environment variable has to be set
    // before it.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name is the first entry, so three entries mean that both paths are present.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: korvant-manual MARKDOWN PDF [TITLE]\n");
        return 2;
    }
    QFile source(args[1]);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "korvant-manual: %s: %s\n", qPrintable(args[1]), qPrintable(source.errorString()));
        return 1;
    }
    const QString title = args.size() > 3 ? args[3] : QStringLiteral("Korvant");
    QString error;
    if (!WriteMarkdownPdf(QString::fromUtf8(source.readAll()), title, args[2], &error)) {
        std::fprintf(stderr, "korvant-manual: %s: %s\n", qPrintable(args[2]), qPrintable(error));
        return 1;
    }
    return 0;
}
