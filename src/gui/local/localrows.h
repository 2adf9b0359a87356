#pragma once

#include "models.h"

#include <QList>
#include <QLocale>
#include <QString>

// Pure computations of the local page's rows: which entries a filter keeps and their order.
namespace LocalRows {

// True when the entry's title, artist or album contains text, ignoring case.
bool matchesFilter(const LocalMusicFile &file, const QString &text);

// The artist a row shows and sorts by: the entry's, else unknownArtist.
QString shownArtist(const LocalMusicFile &file, const QString &unknownArtist);

// Orders the rows by artist, album, track number and title (the file name when untitled),
// each compared as the language of locale sorts words, ignoring case, numbers by their value.
// Stable: entries equal in all four keep their order.
void sort(QList<LocalMusicFile> &files, const QLocale &locale, const QString &unknownArtist);

} // namespace LocalRows
