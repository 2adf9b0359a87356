#pragma once

#include "models.h"
#include "settings.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class MusicPlayer;

// The play session kept between runs: the queue, the current entry and its position, the volume
// and the play mode. Writes them through Settings at exit and brings them back at the next
// start, paused. Catalogue songs are kept by id and can only come back once the catalogue has
// loaded; local songs are kept whole and come back at once when the queue holds nothing else.
// Entries that are gone by then are dropped. Every stored value is judged on reading: a damaged
// or edited value is ignored on its own, an unknown format version ignores the whole session.
class SessionKeeper : public QObject
{
    Q_OBJECT

public:
    static constexpr int FormatVersion = 1;

    // A session as read: a catalogue entry is a song with only its id (> 0) set, a local entry
    // a whole song with id -1 and an absolute path, a damaged entry an empty song (id 0) that
    // keeps the others' places until resolve() drops it. -1 for a current index, volume or play
    // mode that was absent or not usable.
    struct Session
    {
        QList<Song> queue;
        int currentIndex = -1;
        qint64 positionMs = 0;
        int volume = -1;
        int playMode = -1;
    };

    static QByteArray encodeQueue(const QList<Song> &queue);
    // The entries of a stored queue, damaged ones as empty songs; empty when it is no list at all.
    static QList<Song> decodeQueue(const QByteArray &data);
    // Nothing for an unknown or missing format version.
    static std::optional<Session> decode(const Settings::StoredSession &stored);

    // Looks a stored catalogue entry up, by its server's own id when it has one, else by its
    // number (nothing when the catalogue no longer has it), and tells whether a local file is there.
    using CatalogueLookup = std::function<std::optional<Song>(const Song &entry)>;
    using FileCheck = std::function<bool(const QString &path)>;
    // Replaces catalogue entries by their songs and drops the entries that are gone or damaged,
    // keeping the current entry current; when that one is gone there is no current entry and no
    // position. A position beyond the current song's end starts it from the beginning.
    // Returns how many entries were dropped.
    static int resolve(Session &session, const CatalogueLookup &catalogue, const FileCheck &fileExists);
    static bool needsCatalogue(const Session &session);

    SessionKeeper(Settings *settings, MusicPlayer *player, QObject *parent);

    // Reads the stored session: the volume and play mode are applied at once (through
    // `applyVolume`, so the window's controls follow), the queue when it needs no catalogue.
    void begin(const std::function<void(int volume)> &applyVolume);
    // True while catalogue entries wait for the catalogue.
    bool isPending() const { return m_pending.has_value(); }
    // The catalogue has loaded: a pending queue comes back with what it still holds.
    void catalogueLoaded(const CatalogueLookup &catalogue);
    // The user started or edited a queue before the pending one could come back: theirs wins.
    void abandonPending();
    // Whether this run brought a queue back (it then waits paused, or plays by auto-play).
    bool restoredQueue() const { return m_restoredQueue; }

    // Writes the player's session now. A queue still waiting for the catalogue is written back
    // as it was read, so a start without the server loses nothing.
    void store();

signals:
    // A queue came back; `dropped` entries of it were gone.
    void restored(int dropped);

private:
    void restore(Session session, int dropped);

    Settings *m_settings;
    MusicPlayer *m_player;
    std::optional<Session> m_pending;
    bool m_restoring = false;
    bool m_restoredQueue = false;
};
