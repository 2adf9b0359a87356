// The play session kept between runs: its stored form read back through the settings store,
// damaged and edited values, entries gone by the next start, and whole windows closed and
// opened again (local songs, and catalogue songs from a catalogue server on 127.0.0.1).
#include "mainwindow.h"
#include "modalboxcloser.h"
#include "musicplayer.h"
#include "prefs_windowkit.h"
#include "sessionkeeper.h"
#include "settings.h"
#include "wavwriter.h"
#include "windowcatalogue.h"

#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Registers StoredSession so it can be a QTest data column.
Q_DECLARE_METATYPE(Settings::StoredSession)

using namespace WindowKit;
using namespace WindowTest;

namespace {

// Each song lasts eight seconds, longer than SeekMs plus the three-second bound used after
// resuming, so no song ends while a test checks it.
constexpr int SongMs = 8000;
constexpr qint64 SeekMs = 4000;
// Position checks allow 300 ms either way around the expected value.
constexpr qint64 PositionSlackMs = 300;

// Sets only id and sourceId. Title, path and duration stay empty, as in a stored catalogue entry.
Song catalogueEntry(int id, const QString &sourceId = QString())
{
    Song song;
    song.id = id;
    song.sourceId = sourceId;
    return song;
}

Song titled(Song song, const QString &title)
{
    song.title = title;
    return song;
}

QStringList sourceIds(const QList<Song> &songs)
{
    QStringList result;
    for (const Song &song : songs)
        result.append(song.sourceId);
    return result;
}

// id -1 marks the song as local, and seconds becomes its duration.
Song localEntry(const QString &path, const QString &title = QStringLiteral("Local"), int seconds = 0)
{
    Song song;
    song.id = -1;
    song.title = title;
    song.artist = QStringLiteral("Ann");
    song.duration = seconds;
    song.filePath = path;
    return song;
}

QList<int> ids(const QList<Song> &songs)
{
    QList<int> result;
    for (const Song &song : songs)
        result.append(song.id);
    return result;
}

QStringList titles(const QList<Song> &songs)
{
    QStringList result;
    for (const Song &song : songs)
        result.append(song.title);
    return result;
}

// Builds a raw stored session from QVariants, so tests can put in values of any type: text, lists,
// fractions or nothing.
Settings::StoredSession stored(const QVariant &version, const QByteArray &queue, const QVariant &current,
    const QVariant &position, const QVariant &volume, const QVariant &mode)
{
    return Settings::StoredSession { version, queue, current, position, volume, mode };
}

// A stored queue of two catalogue songs, ids 11 and 12.
const QByteArray TwoSongs = QByteArrayLiteral(R"([{"id": 11}, {"id": 12}])");

} // namespace

// The stored-form tests call SessionKeeper and Settings directly, while the window tests close a
// MainWindow and open another that reads the same settings. Only
// catalogueEntriesWaitForTheCatalogue starts a catalogue server, so every other window loads its
// catalogue with no server and that load fails.
class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roundTripThroughTheSettingsStore_data();
    void roundTripThroughTheSettingsStore();
    void damagedValuesAreIgnoredOneByOne_data();
    void damagedValuesAreIgnoredOneByOne();
    void damagedEntriesKeepTheOthersPlaces();
    void goneEntriesAreDropped_data();
    void goneEntriesAreDropped();
    void serverSongsAreFoundByTheirOwnIds_data();
    void serverSongsAreFoundByTheirOwnIds();

    void cueHoldsTheEntryPausedAtThePosition();

    void windowComesBackPausedAtThePosition();
    void autoPlayPlaysOnFromThePosition();
    void goneFileIsDroppedAndSaidOnce();
    void catalogueEntriesWaitForTheCatalogue();
    void startWithoutServerKeepsTheStoredSession();
    void damagedStoreStartsEmpty();

private:
    void openWindow();
    MusicPlayer *player() { return m_window->findChild<MusicPlayer *>(); }
    // Two local songs queued, the second paused at SeekMs, the volume and mode changed.
    void queueAndSeek();
    void closeWindow();
    QString song(const QString &name) const { return m_dir.filePath(name); }

    std::unique_ptr<ModalBoxCloser> m_closer;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<WindowCatalogue> m_catalogue;
    QTemporaryDir m_dir;
};

void TestSession::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char *name : { "one.wav", "two.wav", "three.wav" })
        QVERIFY(writeWav(song(QString::fromLatin1(name)), SongMs, 8000, false));
}

void TestSession::init()
{
    clearSettings();
    m_closer = std::make_unique<ModalBoxCloser>();
    // Every modal box that appears is answered Yes.
    m_closer->setAnswer(QMessageBox::Yes);
    m_closer->start();
}

void TestSession::cleanup()
{
    m_window.reset();
    m_closer.reset();
    m_catalogue.reset();
}

void TestSession::openWindow()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    // Unlike the queue tests, this does not wait for catalogue rows, since most of these windows
    // have no server.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestSession::closeWindow()
{
    // close() runs the window's close handling. The following tests read back what it stored.
    // QVERIFY fails if the close is refused.
    QVERIFY(m_window->close());
    m_window.reset();
}

// ---- The stored form ----

void TestSession::roundTripThroughTheSettingsStore_data()
{
    QTest::addColumn<QList<Song>>("queue");
    QTest::addColumn<int>("current");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("mode");

    // The mixed queue holds a path with non-ASCII text, a space and '#', a local duration, and the
    // largest int as a catalogue id.
    const QList<Song> mixed { catalogueEntry(11), localEntry(QStringLiteral("/music/ä b/Lied #1.flac"), "Lied", 200),
        catalogueEntry(2147483647) };
    QTest::newRow("empty queue") << QList<Song>() << -1 << qint64(0) << 80 << int(MusicPlayer::ListLoop);
    QTest::newRow("mixed, current in the middle") << mixed << 1 << qint64(61234) << 0 << int(MusicPlayer::Shuffle);
    QTest::newRow("nothing current") << mixed << -1 << qint64(0) << 100 << int(MusicPlayer::Sequential);
    // 3725000 ms is 1 h 2 min 5 s, a position past an hour.
    QTest::newRow("past an hour") << QList<Song> { catalogueEntry(5) } << 0 << qint64(3725000) << 35
                                  << int(MusicPlayer::SingleLoop);
    QTest::newRow("server ids") << QList<Song> { catalogueEntry(1, "al-3/tr-1"), catalogueEntry(2, "7f2c") } << 1
                                << qint64(900) << 50 << int(MusicPlayer::ListLoop);
}

void TestSession::roundTripThroughTheSettingsStore()
{
    QFETCH(QList<Song>, queue);
    QFETCH(int, current);
    QFETCH(qint64, position);
    QFETCH(int, volume);
    QFETCH(int, mode);

    Settings settings;
    // The queue is encoded with the current format version, and sync writes the values to the
    // file.
    settings.setStoredSession(
        SessionKeeper::FormatVersion, SessionKeeper::encodeQueue(queue), current, position, volume, mode);
    settings.sync();
    // A fresh store reads the file back: the text form of every value.
    const std::optional<SessionKeeper::Session> read = SessionKeeper::decode(Settings().storedSession());
    QVERIFY(read);
    QCOMPARE(ids(read->queue), ids(queue));
    QCOMPARE(sourceIds(read->queue), sourceIds(queue));
    QCOMPARE(titles(read->queue), titles(queue));
    for (int i = 0; i < queue.size(); ++i) {
        QCOMPARE(read->queue.at(i).filePath, queue.at(i).filePath);
        QCOMPARE(read->queue.at(i).duration, queue.at(i).duration);
    }
    QCOMPARE(read->currentIndex, current);
    QCOMPARE(read->positionMs, position);
    QCOMPARE(read->volume, volume);
    QCOMPARE(read->playMode, mode);
}

void TestSession::damagedValuesAreIgnoredOneByOne_data()
{
    QTest::addColumn<Settings::StoredSession>("session");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("current");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("mode");

    // read false happens only for a bad version. Other damage resets one field at a time: -1 for
    // current, volume or mode, and 0 for position.
    const QVariant v1(1);
    QTest::newRow("sound") << stored(v1, TwoSongs, 1, 500, 40, 3) << true << 2 << 1 << qint64(500) << 40 << 3;
    // Numbers stored as text are accepted as numbers.
    QTest::newRow("as text") << stored("1", TwoSongs, "1", "500", "40", "3") << true << 2 << 1 << qint64(500) << 40
                             << 3;
    QTest::newRow("unknown version") << stored(2, TwoSongs, 1, 500, 40, 3) << false << 0 << -1 << qint64(0) << -1 << -1;
    QTest::newRow("version not a number")
        << stored("one", TwoSongs, 1, 500, 40, 3) << false << 0 << -1 << qint64(0) << -1 << -1;
    QTest::newRow("no version") << stored(QVariant(), TwoSongs, 1, 500, 40, 3) << false << 0 << -1 << qint64(0) << -1
                                << -1;
    // A broken queue leaves no entries, so index 1 points past the end and becomes -1 with
    // position 0.
    QTest::newRow("queue not JSON") << stored(v1, "{[", 1, 500, 40, 3) << true << 0 << -1 << qint64(0) << 40 << 3;
    QTest::newRow("queue an object") << stored(v1, R"({"id": 11})", 0, 500, 40, 3) << true << 0 << -1 << qint64(0) << 40
                                     << 3;
    // With two songs, index 2 is past the end. Current becomes -1, and the position is reset with
    // it.
    QTest::newRow("index past the end") << stored(v1, TwoSongs, 2, 500, 40, 3) << true << 2 << -1 << qint64(0) << 40
                                        << 3;
    QTest::newRow("negative index") << stored(v1, TwoSongs, -1, 500, 40, 3) << true << 2 << -1 << qint64(0) << 40 << 3;
    QTest::newRow("index a list") << stored(v1, TwoSongs, QVariantList { 1 }, 500, 40, 3) << true << 2 << -1
                                  << qint64(0) << 40 << 3;
    QTest::newRow("huge index") << stored(v1, TwoSongs, "99999999999", 500, 40, 3) << true << 2 << -1 << qint64(0) << 40
                                << 3;
    // A negative position resets to 0 and the current index stays.
    QTest::newRow("negative position") << stored(v1, TwoSongs, 0, -5, 40, 3) << true << 2 << 0 << qint64(0) << 40 << 3;
    QTest::newRow("position not a number")
        << stored(v1, TwoSongs, 0, "soon", 40, 3) << true << 2 << 0 << qint64(0) << 40 << 3;
    // 150 and -1 are rejected while 0 and 100 survive the round trip, so volume must lie within 0
    // to 100.
    QTest::newRow("volume too loud") << stored(v1, TwoSongs, 0, 500, 150, 3) << true << 2 << 0 << qint64(500) << -1
                                     << 3;
    QTest::newRow("volume negative") << stored(v1, TwoSongs, 0, 500, -1, 3) << true << 2 << 0 << qint64(500) << -1 << 3;
    QTest::newRow("volume a word") << stored(v1, TwoSongs, 0, 500, "loud", 3) << true << 2 << 0 << qint64(500) << -1
                                   << 3;
    // Mode 3 is accepted and 4 is not. A name or a fraction is not read as a mode either.
    QTest::newRow("unknown play mode") << stored(v1, TwoSongs, 0, 500, 40, 4) << true << 2 << 0 << qint64(500) << 40
                                       << -1;
    QTest::newRow("play mode by name") << stored(v1, TwoSongs, 0, 500, 40, "Shuffle") << true << 2 << 0 << qint64(500)
                                       << 40 << -1;
    QTest::newRow("play mode a fraction")
        << stored(v1, TwoSongs, 0, 500, 40, 2.5) << true << 2 << 0 << qint64(500) << 40 << -1;
}

void TestSession::damagedValuesAreIgnoredOneByOne()
{
    QFETCH(Settings::StoredSession, session);
    QFETCH(bool, read);
    QFETCH(int, entries);
    QFETCH(int, current);
    QFETCH(qint64, position);
    QFETCH(int, volume);
    QFETCH(int, mode);

    // Without a value, decode has rejected the whole session and the fields are not checked.
    const std::optional<SessionKeeper::Session> decoded = SessionKeeper::decode(session);
    QCOMPARE(decoded.has_value(), read);
    if (!read)
        return;
    QCOMPARE(decoded->queue.size(), entries);
    QCOMPARE(decoded->currentIndex, current);
    QCOMPARE(decoded->positionMs, position);
    QCOMPARE(decoded->volume, volume);
    QCOMPARE(decoded->playMode, mode);
}

void TestSession::damagedEntriesKeepTheOthersPlaces()
{
    // Each damaged entry holds its place, so the stored index still names the right song.
    const QByteArray queue = QByteArrayLiteral(R"([{"id": "7"}, {"id": 2.5}, {"id": -3}, {"path": 5},
        {"path": "relative.wav"}, [1, 2], "x", {"id": 11}, {"id": 1e12}, {"path": "/a/b.wav", "title": 3}])");
    // Current 7 is the entry with id 11. Volume and mode are stored as empty QVariants.
    std::optional<SessionKeeper::Session> session
        = SessionKeeper::decode(stored(1, queue, 7, 1500, QVariant(), QVariant()));
    QVERIFY(session);
    // All ten entries are kept in place, nothing is removed at this stage, so index 7 still names
    // id 11.
    QCOMPARE(session->queue.size(), 10);
    QCOMPARE(session->currentIndex, 7);
    // The local entry /a/b.wav gets -1. Ids given as text, fractions, negatives or out of range,
    // and entries that are neither valid objects nor valid local paths, get 0.
    QCOMPARE(ids(session->queue), QList<int>({ 0, 0, 0, 0, 0, 0, 0, 11, 0, -1 }));
    // A title of the wrong type falls back to the file's name.
    QCOMPARE(session->queue.at(9).title, QStringLiteral("b"));

    Song eleven = catalogueEntry(11);
    eleven.title = QStringLiteral("Eleven");
    // The lookup finds only 11, and every path is reported to exist. The eight entries with id 0
    // are still dropped, so an unreadable entry never survives resolve.
    const int dropped = SessionKeeper::resolve(
        *session, [&](const Song &entry) { return entry.id == 11 ? std::optional<Song>(eleven) : std::nullopt; },
        [](const QString &) { return true; });
    QCOMPARE(dropped, 8);
    QCOMPARE(titles(session->queue), QStringList({ QStringLiteral("Eleven"), QStringLiteral("b") }));
    // Seven dropped entries came before id 11, so index 7 becomes 0. The position is kept because
    // the current song survived.
    QCOMPARE(session->currentIndex, 0);
    QCOMPARE(session->positionMs, qint64(1500));
}

void TestSession::goneEntriesAreDropped_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<int>("keptCurrent");
    QTest::addColumn<qint64>("keptPosition");

    // The queue: catalogue 11 (there), catalogue 99 (gone), local "here" (there, 10 s), local "gone".
    const QStringList kept { QStringLiteral("Eleven"), QStringLiteral("here") };
    // Entry 1 (catalogue 99) is dropped before "here", so current index 2 becomes 1 and the
    // position is kept.
    QTest::newRow("current stays, moves up") << 2 << qint64(4000) << kept << 2 << 1 << qint64(4000);
    QTest::newRow("current first") << 0 << qint64(4000) << kept << 2 << 0 << qint64(4000);
    // When the current entry is dropped, there is no current song, and its position is reset to 0.
    QTest::newRow("current gone from the catalogue") << 1 << qint64(4000) << kept << 2 << -1 << qint64(0);
    QTest::newRow("current file gone") << 3 << qint64(4000) << kept << 2 << -1 << qint64(0);
    // "here" lasts 10 s. A stored position of 10000 ms is not inside the song, so playback would
    // start over at 0 while the entry is kept.
    QTest::newRow("position past the end starts over") << 2 << qint64(10000) << kept << 2 << 1 << qint64(0);
    QTest::newRow("nothing current") << -1 << qint64(0) << kept << 2 << -1 << qint64(0);
}

void TestSession::goneEntriesAreDropped()
{
    QFETCH(int, current);
    QFETCH(qint64, position);
    QFETCH(QStringList, kept);
    QFETCH(int, dropped);
    QFETCH(int, keptCurrent);
    QFETCH(qint64, keptPosition);

    SessionKeeper::Session session;
    session.queue = { catalogueEntry(11), catalogueEntry(99), localEntry(QStringLiteral("/m/here.wav"), "here", 10),
        localEntry(QStringLiteral("/m/gone.wav"), "gone") };
    session.currentIndex = current;
    session.positionMs = position;
    // The queue holds catalogue entries, so resolving it needs the catalogue.
    QVERIFY(SessionKeeper::needsCatalogue(session));
    const auto catalogue = [](const Song &entry) {
        if (entry.id != 11)
            return std::optional<Song>();
        Song song = catalogueEntry(11);
        song.title = QStringLiteral("Eleven");
        return std::optional<Song>(song);
    };
    const auto exists = [](const QString &path) { return path == QLatin1String("/m/here.wav"); };
    QCOMPARE(SessionKeeper::resolve(session, catalogue, exists), dropped);
    QCOMPARE(titles(session.queue), kept);
    QCOMPARE(session.currentIndex, keptCurrent);
    QCOMPARE(session.positionMs, keptPosition);
    // A queue of local entries alone does not need the catalogue.
    QVERIFY(!SessionKeeper::needsCatalogue(SessionKeeper::Session { { localEntry("/m/x.wav") }, 0, 0, -1, -1 }));
}

void TestSession::serverSongsAreFoundByTheirOwnIds_data()
{
    QTest::addColumn<QList<Song>>("queue");
    QTest::addColumn<QList<Song>>("catalogue");
    QTest::addColumn<QStringList>("kept");

    // A server with ids of its own gives its songs new numbers each run.
    const QList<Song> renumbered { titled(catalogueEntry(1, "b"), "B"), titled(catalogueEntry(2, "a"), "A") };
    const QList<Song> stored { catalogueEntry(7, "a"), catalogueEntry(8, "b") };
    // Stored "a" then "b" meet new ids 2 and 1. Both are found by sourceId and keep the stored
    // order: A, B.
    QTest::newRow("renumbered") << stored << renumbered << QStringList { "A", "B" };
    QTest::newRow("one gone") << QList<Song> { catalogueEntry(7, "a"), catalogueEntry(8, "c") } << renumbered
                              << QStringList { "A" };
    // A number kept from one kind of server never stands for a song of the other kind.
    QTest::newRow("numbered entry, server catalogue")
        << QList<Song> { catalogueEntry(2) } << renumbered << QStringList();
    QTest::newRow("server entry, numbered catalogue")
        << QList<Song> { catalogueEntry(7, "a") } << QList<Song> { titled(catalogueEntry(7), "Seven") }
        << QStringList();
}

void TestSession::serverSongsAreFoundByTheirOwnIds()
{
    QFETCH(QList<Song>, queue);
    QFETCH(QList<Song>, catalogue);
    QFETCH(QStringList, kept);

    std::optional<SessionKeeper::Session> session
        = SessionKeeper::decode(stored(SessionKeeper::FormatVersion, SessionKeeper::encodeQueue(queue), 0, 0, 50, 0));
    QVERIFY(session);
    // Looks up as the window does: by the server's id when the entry has one, else by number.
    const auto lookup = [&](const Song &entry) -> std::optional<Song> {
        for (const Song &song : catalogue) {
            if (entry.sourceId.isEmpty() ? song.id == entry.id : song.sourceId == entry.sourceId)
                return song;
        }
        return std::nullopt;
    };
    const int dropped = SessionKeeper::resolve(*session, lookup, [](const QString &) { return true; });
    QCOMPARE(titles(session->queue), kept);
    // Each entry not kept counts as one dropped.
    QCOMPARE(dropped, int(queue.size() - kept.size()));
}

// ---- The player ----

void TestSession::cueHoldsTheEntryPausedAtThePosition()
{
    MusicPlayer player;
    QSignalSpy started(&player, &MusicPlayer::songStarted);
    QSignalSpy changed(&player, &MusicPlayer::songChanged);
    player.setPlaylist({ localEntry(song("one.wav"), "One"), localEntry(song("two.wav"), "Two") });
    // cue selects entry 1 and emits songChanged once at once. Loading, pausing and seeking to
    // SeekMs follow asynchronously.
    player.cue(1, SeekMs);
    QCOMPARE(player.currentIndex(), 1);
    QCOMPARE(changed.count(), 1);
    QTRY_COMPARE(player.playbackState(), QMediaPlayer::PausedState);
    QTRY_VERIFY(player.duration() > 0);
    QTRY_VERIFY(qAbs(player.position() - SeekMs) < PositionSlackMs);
    // Held: nothing moves and no start is announced while it waits.
    QTest::qWait(300);
    QCOMPARE(player.playbackState(), QMediaPlayer::PausedState);
    QVERIFY(qAbs(player.position() - SeekMs) < PositionSlackMs);
    QCOMPARE(started.count(), 0);

    player.resume();
    QTRY_COMPARE(player.playbackState(), QMediaPlayer::PlayingState);
    // Being above SeekMs + 100 and below SeekMs + 3000 shows that playback resumed from the cued
    // position. The start signal is sent only now, once, naming Two.
    QTRY_VERIFY(player.position() > SeekMs + 100);
    QVERIFY(player.position() < SeekMs + 3000);
    QTRY_COMPARE(started.count(), 1);
    QCOMPARE(started.first().first().value<Song>().title, QStringLiteral("Two"));
}

// ---- Whole windows ----

void TestSession::queueAndSeek()
{
    MusicPlayer *p = player();
    p->setPlaylist({ localEntry(song("one.wav"), "One", SongMs / 1000), localEntry(song("two.wav"), "Two") });
    p->setPlayMode(MusicPlayer::SingleLoop);
    p->setVolume(35);
    p->play(1);
    // Waits for real playback and a known duration before pausing. The seek then happens on a
    // paused, loaded song.
    QTRY_VERIFY(p->position() > 0 && p->duration() > 0);
    p->pause();
    QTRY_COMPARE(p->playbackState(), QMediaPlayer::PausedState);
    p->setPosition(SeekMs);
    QTRY_VERIFY(qAbs(p->position() - SeekMs) < PositionSlackMs);
}

void TestSession::windowComesBackPausedAtThePosition()
{
    openWindow();
    queueAndSeek();
    closeWindow();

    openWindow();
    MusicPlayer *p = player();
    // All entries are local, so this session is restored before any catalogue load, and the queue,
    // index, mode and volume are checked at once.
    QCOMPARE(titles(p->playlist()), QStringList({ QStringLiteral("One"), QStringLiteral("Two") }));
    QCOMPARE(p->currentIndex(), 1);
    QCOMPARE(p->playMode(), MusicPlayer::SingleLoop);
    QCOMPARE(p->volume(), 35);
    QTRY_COMPARE(p->playbackState(), QMediaPlayer::PausedState);
    QTRY_VERIFY(qAbs(p->position() - SeekMs) < PositionSlackMs);
    // The window shows it: the queue page's rows, the song's name, the volume slider.
    QCOMPARE(list(m_window.get(), "playlistList")->count(), 2);
    QVERIFY(widget<QLabel>(m_window.get(), "currentSongLabel")->text().contains(QStringLiteral("Two")));
    const QList<QSlider *> sliders = m_window->findChildren<QSlider *>();
    for (QSlider *slider : sliders) {
        // Only vertical sliders are compared, taken here as the volume control.
        if (slider->orientation() == Qt::Vertical)
            QCOMPARE(slider->value(), 35);
    }
    // And it stays paused through the first catalogue load (no server here: it fails).
    QTest::qWait(500);
    QCOMPARE(p->playbackState(), QMediaPlayer::PausedState);
    QCOMPARE(p->playlist().size(), 2);
}

void TestSession::autoPlayPlaysOnFromThePosition()
{
    openWindow();
    queueAndSeek();
    closeWindow();
    Settings().setAutoPlay(true);

    openWindow();
    MusicPlayer *p = player();
    QTRY_COMPARE(p->playbackState(), QMediaPlayer::PlayingState);
    QCOMPARE(p->currentIndex(), 1);
    QTRY_VERIFY(p->position() > SeekMs);
    QVERIFY(p->position() < SeekMs + 3000);
}

void TestSession::goneFileIsDroppedAndSaidOnce()
{
    // doomed.wav exists while the queue is stored and is removed between the two runs.
    const QString doomed = song("doomed.wav");
    QVERIFY(writeWav(doomed, SongMs, 8000, false));
    openWindow();
    player()->setPlaylist({ localEntry(doomed, "Doomed"), localEntry(song("three.wav"), "Three") });
    closeWindow();
    QVERIFY(QFile::remove(doomed));
    // Resets the box count, so the final check covers only the second window.
    m_closer->clear();

    openWindow();
    QCOMPARE(titles(player()->playlist()), QStringList({ QStringLiteral("Three") }));
    // After the first catalogue load has had its say (it fails here: no server).
    QTRY_COMPARE(statusText(*m_window), QStringLiteral("上次的播放列表中有 1 首歌曲已不存在，已移除"));
    QCOMPARE(m_closer->count(), 0);
}

void TestSession::catalogueEntriesWaitForTheCatalogue()
{
    m_catalogue = std::make_unique<WindowCatalogue>();
    QVERIFY(m_catalogue->start());
    m_catalogue->useDefaultCatalogue();
    // getSongs gets no answer, so the first window's catalogue never arrives.
    m_catalogue->setSilent(QStringLiteral("getSongs"));
    Settings().setStoredSession(SessionKeeper::FormatVersion,
        SessionKeeper::encodeQueue({ catalogueEntry(99), localEntry(song("one.wav"), "One"), catalogueEntry(12) }), 2,
        0, 60, MusicPlayer::Sequential);

    openWindow();
    // Until the catalogue has answered, the queue waits: empty, but the volume is back.
    QTest::qWait(300);
    QVERIFY(player()->playlist().isEmpty());
    // The volume does not wait for the catalogue, but the queue does.
    QCOMPARE(player()->volume(), 60);
    m_catalogue->setAnswering(QStringLiteral("getSongs"));
    // Destroyed without close(), and the next start still finds the stored queue untouched.
    m_window.reset();

    // The same start with an answering server: 99 is no longer in the catalogue.
    openWindow();
    QTRY_COMPARE(titles(player()->playlist()), QStringList({ QStringLiteral("One"), QStringLiteral("Beta") }));
    // 99 is dropped, so the stored index 2 moves to 1. Entry 12 is filled in from the catalogue as
    // Beta.
    QCOMPARE(player()->currentIndex(), 1);
    QCOMPARE(player()->playlist().at(1).id, 12);
    QTRY_COMPARE(player()->playbackState(), QMediaPlayer::PausedState);
    QCOMPARE(statusText(*m_window), QStringLiteral("上次的播放列表中有 1 首歌曲已不存在，已移除"));
}

void TestSession::startWithoutServerKeepsTheStoredSession()
{
    // Catalogue songs cannot be judged without the catalogue: they are kept for the next start.
    const QByteArray queue = SessionKeeper::encodeQueue({ catalogueEntry(11), catalogueEntry(12) });
    Settings().setStoredSession(SessionKeeper::FormatVersion, queue, 1, 2500, 60, MusicPlayer::Shuffle);
    openWindow();
    // There is no catalogue server, so the catalogue entries are never resolved and the queue
    // stays empty.
    QTest::qWait(500);
    QVERIFY(player()->playlist().isEmpty());
    player()->setVolume(45);
    // Closing stores the session again. Its queue, index, position and mode remain as first
    // stored, and only the volume changes to 45.
    closeWindow();

    const std::optional<SessionKeeper::Session> kept = SessionKeeper::decode(Settings().storedSession());
    QVERIFY(kept);
    QCOMPARE(ids(kept->queue), QList<int>({ 11, 12 }));
    QCOMPARE(kept->currentIndex, 1);
    QCOMPARE(kept->positionMs, qint64(2500));
    QCOMPARE(kept->volume, 45);
    QCOMPARE(kept->playMode, int(MusicPlayer::Shuffle));
}

void TestSession::damagedStoreStartsEmpty()
{
    openWindow();
    // A fresh window's volume and mode are recorded first and serve as the expected fallback.
    const int freshVolume = player()->volume();
    const MusicPlayer::PlayMode freshMode = player()->playMode();
    m_window.reset();

    // The version is valid, so decode accepts the session, but the queue, index, position, volume
    // and mode are all rejected. The window starts with an empty queue and keeps its defaults.
    Settings().setStoredSession(SessionKeeper::FormatVersion, "garbage", 5, -7, 900, 12);
    openWindow();
    QVERIFY(player()->playlist().isEmpty());
    QCOMPARE(player()->volume(), freshVolume);
    QCOMPARE(player()->playMode(), freshMode);
    QCOMPARE(player()->playbackState(), QMediaPlayer::StoppedState);
}

QTEST_MAIN(TestSession)
#include "tst_session.moc"
