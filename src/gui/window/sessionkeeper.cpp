/*
 * Turns the play session into stored values and back, and brings it into the player in two steps.
 * encodeQueue writes each queue entry as JSON, local files whole and catalogue songs by id; decode
 * judges each stored value on its own and gives -1 or an empty song where one is unusable. begin
 * applies the volume and play mode at once, then either restores a queue that needs no catalogue
 * straight away or keeps it in m_pending until catalogueLoaded passes a lookup. resolve turns
 * entries into songs and drops the rest before restore hands them to the player. A playlist change
 * that restore did not cause abandons the pending queue.
 */
#include "sessionkeeper.h"

#include "musicplayer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <limits>

namespace {

const QString IdKey = QStringLiteral("id");
const QString SourceIdKey = QStringLiteral("sourceId");
const QString PathKey = QStringLiteral("path");
const QString TitleKey = QStringLiteral("title");
const QString ArtistKey = QStringLiteral("artist");
const QString DurationKey = QStringLiteral("duration");
const QString GenreKey = QStringLiteral("genre");

// Marks a local file entry, which is stored by path and never by id; entries with ids above 0 go
// through the catalogue, and 0 is an empty, damaged entry.
constexpr int LocalSongId = -1;

// A whole number within int's range, else nothing: 2.5, "7", true and 1e12 are no index or id.
std::optional<int> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The round trip through qint64 rejects fractions: 2.5 becomes 2, which differs, so it fails,
    // while 3.0 comes back as 3. The range check then rejects 1e12.
    if (number != static_cast<double>(static_cast<qint64>(number)) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(number);
}

// A stored number: settings files give back text, typed stores numbers; anything else is no number.
std::optional<qint64> storedNumber(const QVariant &value)
{
    // Only integer and text types are tried; a double or bool variant gives nothing even where it
    // would convert, and text such as "12abc" fails toLongLong.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (ok)
            return number;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Both bounds are inclusive; when highest is below lowest, as for an empty queue (0 to -1), every
// value fails.
std::optional<int> storedInt(const QVariant &value, int lowest, int highest)
{
    const std::optional<qint64> number = storedNumber(value);
    if (!number || *number < lowest || *number > highest)
        return std::nullopt;
    return static_cast<int>(*number);
}

Song decodeEntry(const QJsonValue &value)
{
    const QJsonObject entry = value.toObject();
    // An entry with a path key is a local file whatever else it holds; an empty or relative path
    // makes it a damaged entry rather than a guessed file.
    if (entry.contains(PathKey)) {
        const QString path = entry.value(PathKey).toString();
        if (path.isEmpty() || !QDir::isAbsolutePath(path))
            return Song();
        Song song;
        song.id = LocalSongId;
        song.filePath = path;
        song.title = entry.value(TitleKey).toString();
        if (song.title.isEmpty())
            song.title = QFileInfo(path).completeBaseName();
        song.artist = entry.value(ArtistKey).toString();
        // A missing or unusable duration counts as 0, and a negative one is raised to 0.
        song.duration = qMax(0, wholeNumber(entry.value(DurationKey)).value_or(0));
        song.genre = entry.value(GenreKey).toString();
        return song;
    }
    const std::optional<int> id = wholeNumber(entry.value(IdKey));
    Song song;
    // An id of 0 or below, or no whole number, leaves the empty song (id 0), even for -1, since a
    // local entry needs its path. It keeps its place until resolve drops it.
    if (id && *id > 0) {
        song.id = *id;
        song.sourceId = entry.value(SourceIdKey).toString();
    }
    return song;
}

// Songs of a server with ids of its own are known by those (their numbers are given anew each
// run); the others by number. A song of one kind never stands for an entry of the other.
bool isSameSong(const Song &song, const Song &entry)
{
    if (song.sourceId != entry.sourceId)
        return false;
    return !entry.sourceId.isEmpty() || song.id == entry.id;
}

} // namespace

QByteArray SessionKeeper::encodeQueue(const QList<Song> &queue)
{
    QJsonArray entries;
    for (const Song &song : queue) {
        QJsonObject entry;
        // Local files are stored whole, since nothing could look them up again; an empty genre is
        // left out, and decoding reads a missing one as empty.
        if (song.id == LocalSongId) {
            entry.insert(PathKey, song.filePath);
            entry.insert(TitleKey, song.title);
            entry.insert(ArtistKey, song.artist);
            entry.insert(DurationKey, song.duration);
            if (!song.genre.isEmpty())
                entry.insert(GenreKey, song.genre);
        } else {
            entry.insert(IdKey, song.id);
            // A server's own id outlives the number it was given in this run.
            if (!song.sourceId.isEmpty())
                entry.insert(SourceIdKey, song.sourceId);
        }
        entries.append(entry);
    }
    return QJsonDocument(entries).toJson(QJsonDocument::Compact);
}

QList<Song> SessionKeeper::decodeQueue(const QByteArray &data)
{
    QList<Song> queue;
    const QJsonDocument document = QJsonDocument::fromJson(data);
    // Unparseable data or a JSON object instead of a list gives an empty queue, not an error.
    if (!document.isArray())
        return queue;
    const QJsonArray entries = document.array();
    queue.reserve(entries.size());
    for (const QJsonValue &value : entries)
        queue.append(decodeEntry(value));
    return queue;
}

std::optional<SessionKeeper::Session> SessionKeeper::decode(const Settings::StoredSession &stored)
{
    // A missing version gives nothing, which never equals FormatVersion, so the whole session is
    // ignored; a version stored as the text "1" still matches.
    if (storedNumber(stored.version) != FormatVersion)
        return std::nullopt;
    Session session;
    session.queue = decodeQueue(stored.queue);
    // The index must point into the decoded queue, damaged entries included: with three entries, 2
    // is kept and 3 becomes -1.
    session.currentIndex = storedInt(stored.currentIndex, 0, int(session.queue.size()) - 1).value_or(-1);
    // A position only counts with a current entry; a negative one becomes 0.
    if (session.currentIndex >= 0)
        session.positionMs = qMax<qint64>(0, storedNumber(stored.positionMs).value_or(0));
    session.volume = storedInt(stored.volume, 0, 100).value_or(-1);
    // Any number from Sequential's value to Shuffle's is taken as a play mode.
    session.playMode = storedInt(stored.playMode, MusicPlayer::Sequential, MusicPlayer::Shuffle).value_or(-1);
    return session;
}

bool SessionKeeper::needsCatalogue(const Session &session)
{
    for (const Song &song : session.queue) {
        // Damaged (0) and local (-1) entries need no catalogue, so a queue of those alone is
        // restored at once.
        if (song.id > 0)
            return true;
    }
    return false;
}

int SessionKeeper::resolve(Session &session, const CatalogueLookup &catalogue, const FileCheck &fileExists)
{
    QList<Song> kept;
    kept.reserve(session.queue.size());
    int current = -1;
    for (int i = 0; i < session.queue.size(); ++i) {
        const Song &entry = session.queue.at(i);
        std::optional<Song> song;
        // Catalogue entries are looked up, local ones are kept as read when their file is there,
        // and damaged entries get nothing and are dropped.
        if (entry.id > 0)
            song = catalogue(entry);
        else if (entry.id == LocalSongId && fileExists(entry.filePath))
            song = entry;
        // A lookup that answers with a different song (another server id, or another number
        // without one) counts as gone.
        if (!song || !isSameSong(*song, entry))
            continue;
        // The new index counts only the entries kept before it: current 3 with entry 1 dropped
        // becomes 2. When the current entry itself is dropped, current stays -1.
        if (i == session.currentIndex)
            current = int(kept.size());
        kept.append(*song);
    }
    const int dropped = int(session.queue.size() - kept.size());
    session.queue = kept;
    session.currentIndex = current;
    if (current < 0) {
        session.positionMs = 0;
    } else {
        // Durations are in seconds: a song of 200 s ends at 200000 ms, so a stored position of
        // 200000 or more restarts it. With a duration of 0 the position is kept as it is.
        const qint64 lengthMs = qint64(kept.at(current).duration) * 1000;
        if (lengthMs > 0 && session.positionMs >= lengthMs)
            session.positionMs = 0;
    }
    return dropped;
}

SessionKeeper::SessionKeeper(Settings *settings, MusicPlayer *player, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_player(player)
{
    // restore sets m_restoring around its own setPlaylist, so only other playlist changes end the
    // wait.
    connect(m_player, &MusicPlayer::playlistChanged, this, [this] {
        if (!m_restoring)
            abandonPending();
    });
}

void SessionKeeper::begin(const std::function<void(int volume)> &applyVolume)
{
    if (!m_settings->hasStoredSession())
        return;
    std::optional<Session> session = decode(m_settings->storedSession());
    if (!session)
        return;
    if (session->volume >= 0)
        applyVolume(session->volume);
    if (session->playMode >= 0)
        m_player->setPlayMode(static_cast<MusicPlayer::PlayMode>(session->playMode));
    if (session->queue.isEmpty())
        return;
    // The whole queue waits, local entries included so their order is kept; volume and mode are
    // already applied.
    if (needsCatalogue(*session)) {
        m_pending = *session;
        return;
    }
    // The lookup always answers nothing, which never matters here since needsCatalogue found no
    // entry that would ask it.
    const int dropped = resolve(
        *session, [](const Song &) { return std::nullopt; },
        [](const QString &path) { return QFileInfo(path).isFile(); });
    restore(*session, dropped);
}

void SessionKeeper::catalogueLoaded(const CatalogueLookup &catalogue)
{
    if (!m_pending)
        return;
    // Cleared first, so a second call finds nothing pending and the queue comes back only once.
    Session session = *m_pending;
    m_pending.reset();
    const int dropped = resolve(session, catalogue, [](const QString &path) { return QFileInfo(path).isFile(); });
    restore(session, dropped);
}

void SessionKeeper::abandonPending()
{
    m_pending.reset();
}

void SessionKeeper::restore(Session session, int dropped)
{
    m_restoring = true;
    m_player->setPlaylist(session.queue);
    if (session.currentIndex >= 0)
        m_player->cue(session.currentIndex, session.positionMs);
    m_restoring = false;
    // A queue emptied by resolve does not count as restored, yet restored is still emitted with
    // the number dropped.
    m_restoredQueue = !session.queue.isEmpty();
    emit restored(dropped);
}

void SessionKeeper::store()
{
    // Volume and play mode come from the player, which begin set from the stored values unless
    // they were changed since.
    if (m_pending) {
        // Nothing was played or queued meanwhile (that would have ended the wait).
        m_settings->setStoredSession(FormatVersion, encodeQueue(m_pending->queue), m_pending->currentIndex,
            m_pending->positionMs, m_player->volume(), m_player->playMode());
        return;
    }
    // A current index outside the playlist is stored as no current entry with position 0.
    const int current = m_player->currentIndex();
    const bool hasCurrent = current >= 0 && current < m_player->playlist().size();
    m_settings->setStoredSession(FormatVersion, encodeQueue(m_player->playlist()), hasCurrent ? current : -1,
        hasCurrent ? qMax<qint64>(0, m_player->position()) : 0, m_player->volume(), m_player->playMode());
}
