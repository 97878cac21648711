/*
 * Lays the text out in a QTextDocument and prints it through a QPdfWriter into a QSaveFile, so a
 * failed run leaves an earlier PDF as it was.
 */
#include "MarkdownPdf.h"

#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

bool WriteMarkdownPdf(const QString& markdown, const QString& title, const QString& pdfPath, QString* error)
{
    QSaveFile file(pdfPath);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    {
        // The writer works on `file` through a pointer; the inner block destroys it before the
        // commit closes that file.
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Korvant"));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(20, 18, 20, 18), QPageLayout::Millimeter));
        QTextDocument document;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(10);
        document.setDefaultFont(font);
        document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
        document.print(&writer);
    }
    // Printing returns no result, so a write that failed on the way, such as on a full disk, shows
    // up here.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
