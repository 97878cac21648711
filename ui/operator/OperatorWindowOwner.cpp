#include "OperatorWindowOwner.h"

#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget>& Owner()
{
    static QPointer<QWidget> owner;
    return owner;
}

} // namespace

void SetOperatorWindowOwner(QWidget* owner) { Owner() = owner; }

QWidget* OperatorWindowOwner() { return Owner().data(); }
