#pragma once

#include <QList>
#include <QSet>
#include <QString>

// A later page of a list may repeat entries of the pages before it: appends
// to `shown` those entries of `page` whose id (`idOf(entry)`) it does not
// hold yet, each once, and returns how many it appended.
template <typename Entry, typename IdOf>
int appendUnseen(QList<Entry>& shown, const QList<Entry>& page, IdOf idOf)
{
    QSet<QString> ids;
    for (const Entry& entry : std::as_const(shown))
        ids.insert(idOf(entry));
    int appended = 0;
    for (const Entry& entry : page) {
        if (ids.contains(idOf(entry)))
            continue;
        ids.insert(idOf(entry));
        shown.append(entry);
        ++appended;
    }
    return appended;
}
