// Event handler type of the own components: called with the component (or the
// object the event names) as sender.
#pragma once

#include <QObject>
#include <functional>

using TNotifyEvent = std::function<void(QObject* sender)>;
