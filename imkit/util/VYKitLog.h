#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The kit log: appends the text, time-stamped, to <Documents>/application-0.log
// (readable by the user only) and copies it to the console as a debug line
// of the category "imkit", off by default. Lines say ids, sizes and states,
// never what a user wrote. The first line
// of a launch rotates the files (application-0.log becomes -1, …, the oldest
// of 31 is dropped); so does the first line after the home moved, in the new
// home's Documents. Callable from any thread; the file is written on a
// logging queue of its own, in call order. Build the text first: received
// text is never a format.
void VYKitLog(const QString& text);

// Waits until every line logged so far has reached the file.
void VYKitLogFlush();

// The time stamp that starts a line: "2016-04-07 09:05: 7.042 " (seconds
// padded with a blank, milliseconds with zeros).
QByteArray VYKitLogTimePrefix(const QDateTime& localTime);
