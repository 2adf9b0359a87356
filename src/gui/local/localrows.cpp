/*
 * Filters and orders the local page's entries. The sort ranks each distinct artist and album text
 * once with a locale collator, turns every row into a key of small integers plus its original
 * index, stable-sorts those keys, and moves the entries into a new list in key order.
 */
#include "localrows.h"

#include <QCollator>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

QString shownTitle(const LocalMusicFile &file)
{
    return file.title.isEmpty() ? file.fileName : file.title;
}

// Ranks each distinct text once: a large library holds few artists and albums, so the
// collator runs over those, and the rows are then ordered by small integers.
QHash<QString, int> ranks(const QStringList &texts, const QCollator &collator)
{
    QStringList distinct = texts;
    // Only exact duplicates go here; texts the collator holds equal are grouped by the ranking
    // loop below.
    distinct.removeDuplicates();
    std::sort(distinct.begin(), distinct.end(),
        [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    QHash<QString, int> rank;
    rank.reserve(distinct.size());
    int next = 0;
    // Sorted ["ABBA", "abba", "Beatles"] gives ranks 0, 0, 1: the rank only rises when a text
    // differs from the one before it.
    for (int i = 0; i < distinct.size(); ++i) {
        // Texts the collator holds equal ("abba", "ABBA") share a rank, so the next key decides.
        if (i > 0 && collator.compare(distinct.at(i - 1), distinct.at(i)) != 0)
            ++next;
        rank.insert(distinct.at(i), next);
    }
    return rank;
}

} // namespace

namespace LocalRows {

bool matchesFilter(const LocalMusicFile &file, const QString &text)
{
    return file.title.contains(text, Qt::CaseInsensitive) || file.artist.contains(text, Qt::CaseInsensitive)
        || file.album.contains(text, Qt::CaseInsensitive);
}

QString shownArtist(const LocalMusicFile &file, const QString &unknownArtist)
{
    return file.artist.isEmpty() ? unknownArtist : file.artist;
}

void sort(QList<LocalMusicFile> &files, const QLocale &locale, const QString &unknownArtist)
{
    // Zero or one entry is already in order, so no collator is built.
    if (files.size() < 2)
        return;
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric mode puts "Track 2" before "Track 10".
    collator.setNumericMode(true);

    QStringList artists;
    QStringList albums;
    artists.reserve(files.size());
    albums.reserve(files.size());
    for (const LocalMusicFile &file : std::as_const(files)) {
        artists.append(shownArtist(file, unknownArtist));
        albums.append(file.album);
    }
    const QHash<QString, int> artistRank = ranks(artists, collator);
    const QHash<QString, int> albumRank = ranks(albums, collator);

    struct Key
    {
        int artist;
        int album;
        int track;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(files.size()));
    // Every lookup finds its text, because both rank tables were built from these same lists.
    for (qsizetype i = 0; i < files.size(); ++i)
        keys.push_back({ artistRank.value(artists.at(i)), albumRank.value(albums.at(i)), files.at(i).trackNumber, i });
    std::stable_sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) {
        if (a.artist != b.artist)
            return a.artist < b.artist;
        if (a.album != b.album)
            return a.album < b.album;
        if (a.track != b.track)
            return a.track < b.track;
        // Titles differ per row, so they are compared with the collator directly, and only when
        // artist, album and track all tie.
        return collator.compare(shownTitle(files.at(a.index)), shownTitle(files.at(b.index))) < 0;
    });

    QList<LocalMusicFile> sorted;
    sorted.reserve(files.size());
    // Each entry is moved out of files exactly once, and files is replaced right after, so no
    // moved-from entry is read.
    for (const Key &key : keys)
        sorted.append(std::move(files[key.index]));
    files = std::move(sorted);
}

} // namespace LocalRows
