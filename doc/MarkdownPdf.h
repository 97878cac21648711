// Turns a Markdown text into a PDF document with Qt's own Markdown reader and
// PDF writer, so that the manual needs nothing but Qt at build time.
#pragma once

#include <QString>

// Writes `markdown` (GitHub dialect: headings, lists, tables, code) as A4 pages
// to `pdfPath`, through a temporary file that takes the old one's place.
// Returns false with a reason in `error` when the file cannot be written.
bool WriteMarkdownPdf(const QString& markdown, const QString& title, const QString& pdfPath,
                      QString* error = nullptr);
