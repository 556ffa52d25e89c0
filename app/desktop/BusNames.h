#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>

class QObject;

namespace pelmora {

// How long the window's thread waits for the bus daemon's word on a name: it answers at once unless it
// hangs, and then the name counts as without owner.
inline constexpr int busAnswerMilliseconds = 1000;

// Whether `name` has an owner on the bus, waiting at most `milliseconds` for the bus to say; false when
// it does not.
bool nameHasOwner(const QDBusConnection& bus, const QString& name, int milliseconds = busAnswerMilliseconds);

// Asks the bus who owns `name` without waiting: `answered` gets the owner's unique name, "" for none or
// when the bus does not answer, on `context`'s thread unless `context` went first. A watcher of the
// name set up before the asking hears every change after the answer, which the bus sends in order.
void askNameOwner(const QDBusConnection& bus, const QString& name, QObject* context,
                  std::function<void(const QString& owner)> answered);

} // namespace pelmora
