#include "DocumentOpening.h"

#include <QDir>
#include <QFileInfo>

#include "core/Views.h"
#include "core/Frage.h"
#include "core/OperatorSeam.h"
#include "core/ProtocolLog.h"
#include "core/Texts.h"

bool OpenDocumentOrTell(const QString& path)
{
    if (ShellOpenFile(path))
        return true;
    ProtocolLog(QStringLiteral("No viewer opened %1").arg(path));
    OperatorRequest request;
    request.kind = OperatorBoxKind::Message;
    request.title = GetText(TEXT_TITLES, 4);
    request.heading = GetText(TEXT_MESSAGES, 186);
    if (request.heading.isEmpty())
        request.heading = QStringLiteral("No program on this computer opens this file:");
    request.text = QDir::toNativeSeparators(path);
    request.buttons = {{OPERATOR_OK, QStringLiteral("OK")}};
    request.escapeResult = OPERATOR_OK;
    AskOperator(request);
    return false;
}

// A help document that is not there says so and names it (question 17),
// rather than leaving the operator with a click that does nothing.
bool OpenHelpDocument(const QString& path)
{
    if (!QFileInfo::exists(path)) {
        ProtocolLog(QStringLiteral("Help file missing: %1").arg(path));
        TFrage box;
        box.Label2 = QDir::toNativeSeparators(path);
        box.Frage(17);
        return false;
    }
    return OpenDocumentOrTell(path);
}
