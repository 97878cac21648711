/*
 * Keeps the owner window with the current ProgramRoot; the QPointer makes the getter return null
 * once that widget is destroyed.
 */
#include "OperatorWindowOwner.h"
#include "core/ProgramRoot.h"

#include <QPointer>
#include <QWidget>

namespace {

struct OperatorWindowParent {
    QPointer<QWidget> owner{};
};

QPointer<QWidget>& Owner()
{
    return ProgramRoot::Current().Part<OperatorWindowParent>().owner;
}

} // namespace

void SetOperatorWindowOwner(QWidget* owner) { Owner() = owner; }

QWidget* OperatorWindowOwner() { return Owner().data(); }
