#pragma once

#include <QString>
#include <QStringList>

namespace plat {

// Moves a damaged file aside beside itself as "<file>.broken-<n>-<time>"
// (n one more than the highest copy already there, the time in UTC as
// yyyyMMddTHHmmss), so every earlier copy is kept and whatever a copy holds
// can still be rescued by hand. Companions named "<file><suffix>" (a
// store's journal files) move with it to "<copy><suffix>". One log line
// says what was set aside, why, and where it went. Answers the copy's path;
// empty when there was no file or it could not be moved (logged too).
QString setAsideDamagedFile(const QString& path, const QString& why, const QStringList& companionSuffixes = {});

// The copies set aside for `path`, oldest first.
QStringList setAsideCopiesOf(const QString& path);

} // namespace plat
