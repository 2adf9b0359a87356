#include "musicplayer.h"

#include "wavwriter.h"

#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Long enough that no song ends while a row runs.
constexpr int SongMs = 3000;

const QStringList Modes { QStringLiteral("sequential"), QStringLiteral("list loop"), QStringLiteral("single loop"),
    QStringLiteral("shuffle") };

QStringList titlesOf(const QList<Song> &songs)
{
    QStringList titles;
    for (const Song &song : songs)
        titles.append(song.title);
    return titles;
}

// The shuffle order as the songs it names; an index outside the queue shows as "?".
QStringList orderTitles(const MusicPlayer &player)
{
    QStringList titles;
    for (int index : player.shuffleOrder())
        titles.append(
            index >= 0 && index < player.playlist().size() ? player.playlist().at(index).title : QStringLiteral("?"));
    return titles;
}

} // namespace

// Queue edits (insert after the current entry, append, move, remove) in every play mode: the
// queue, the current entry and the shuffle order must still agree afterwards, and nothing that
// plays may restart.
class TestQueueEdits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void edits_data();
    void edits();
    void shuffleOrderDrainsAfterEdits();

private:
    QList<Song> songs(const QStringList &titles) const;

    QTemporaryDir m_dir;
    QString m_wav;
};

void TestQueueEdits::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_wav = m_dir.filePath(QStringLiteral("song.wav"));
    QVERIFY(writeWav(m_wav, SongMs, 8000, false));
}

QList<Song> TestQueueEdits::songs(const QStringList &titles) const
{
    QList<Song> result;
    for (const QString &title : titles) {
        Song song;
        song.id = -1;
        song.title = title;
        song.artist = QStringLiteral("Tester");
        song.filePath = m_wav;
        result.append(song);
    }
    return result;
}

void TestQueueEdits::edits_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("current"); // entry playing before the edit, -1: none
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("queue"); // afterwards; empty: unchanged and no signal
    QTest::addColumn<QString>("currentTitle"); // afterwards, "" = none
    // What next() plays afterwards in Sequential and in ListLoop; "" = it stops (or nothing).
    QTest::addColumn<QString>("nextSequential");
    QTest::addColumn<QString>("nextLoop");
    // Songs that now lead or end the shuffle order, in Shuffle mode.
    QTest::addColumn<QStringList>("front");
    QTest::addColumn<QStringList>("back");

    struct Row
    {
        const char *name;
        int current;
        QString edit;
        int from;
        int to;
        QStringList added;
        QStringList queue;
        QString currentTitle;
        QString nextSequential;
        QString nextLoop;
        bool front; // the added songs lead the order (else they end it)
    };
    const QStringList two { QStringLiteral("n0"), QStringLiteral("n1") };
    const QString insert = QStringLiteral("insertNext");
    const QString append = QStringLiteral("append");
    const QString move = QStringLiteral("move");
    const QString remove = QStringLiteral("remove");
    const QList<Row> rows {
        { "insert after the current entry", 2, insert, 0, 0, two, { "s0", "s1", "s2", "n0", "n1", "s3", "s4" }, "s2",
            "n0", "n0", true },
        { "insert with nothing current goes first", -1, insert, 0, 0, two, { "n0", "n1", "s0", "s1", "s2", "s3", "s4" },
            "", "n0", "n0", true },
        { "insert after the last entry", 4, insert, 0, 0, two, { "s0", "s1", "s2", "s3", "s4", "n0", "n1" }, "s4", "n0",
            "n0", true },
        { "insert nothing", 2, insert, 0, 0, {}, {}, "s2", "s3", "s3", true },
        { "append", 2, append, 0, 0, two, { "s0", "s1", "s2", "s3", "s4", "n0", "n1" }, "s2", "s3", "s3", false },
        { "append while on the last entry", 4, append, 0, 0, two, { "s0", "s1", "s2", "s3", "s4", "n0", "n1" }, "s4",
            "n0", "n0", false },
        { "move the current entry to the end", 2, move, 2, 4, {}, { "s0", "s1", "s3", "s4", "s2" }, "s2", "", "s0",
            false },
        { "move the current entry to the front", 2, move, 2, 0, {}, { "s2", "s0", "s1", "s3", "s4" }, "s2", "s0", "s0",
            false },
        { "move an earlier entry past the current one", 2, move, 0, 3, {}, { "s1", "s2", "s3", "s0", "s4" }, "s2", "s3",
            "s3", false },
        { "move a later entry before the current one", 2, move, 4, 0, {}, { "s4", "s0", "s1", "s2", "s3" }, "s2", "s3",
            "s3", false },
        { "move a later entry right behind the current one", 2, move, 4, 3, {}, { "s0", "s1", "s2", "s4", "s3" }, "s2",
            "s4", "s4", false },
        { "move with nothing current", -1, move, 4, 0, {}, { "s4", "s0", "s1", "s2", "s3" }, "", "s4", "s4", false },
        { "move onto itself", 2, move, 3, 3, {}, {}, "s2", "s3", "s3", false },
        { "move from outside the queue", 2, move, 5, 0, {}, {}, "s2", "s3", "s3", false },
        { "move to outside the queue", 2, move, 0, 5, {}, {}, "s2", "s3", "s3", false },
        { "move from a negative index", 2, move, -1, 0, {}, {}, "s2", "s3", "s3", false },
        { "remove an earlier entry", 2, remove, 0, 0, {}, { "s1", "s2", "s3", "s4" }, "s2", "s3", "s3", false },
        { "remove a later entry", 2, remove, 3, 0, {}, { "s0", "s1", "s2", "s4" }, "s2", "s4", "s4", false },
    };
    for (int mode = MusicPlayer::Sequential; mode <= MusicPlayer::Shuffle; ++mode) {
        for (const Row &row : rows) {
            QTest::addRow("%s, %s", row.name, qPrintable(Modes.at(mode)))
                << mode << row.current << row.edit << row.from << row.to << row.added << row.queue << row.currentTitle
                << row.nextSequential << row.nextLoop << (row.front ? row.added : QStringList())
                << (row.front ? QStringList() : row.added);
        }
    }
}

void TestQueueEdits::edits()
{
    QFETCH(int, mode);
    QFETCH(int, current);
    QFETCH(QString, edit);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, added);
    QFETCH(QStringList, queue);
    QFETCH(QString, currentTitle);
    QFETCH(QString, nextSequential);
    QFETCH(QString, nextLoop);
    QFETCH(QStringList, front);
    QFETCH(QStringList, back);

    const QStringList original { "s0", "s1", "s2", "s3", "s4" };
    MusicPlayer player;
    player.setPlayMode(MusicPlayer::PlayMode(mode));
    player.setPlaylist(songs(original));
    if (current >= 0)
        player.play(current);
    const QStringList orderBefore = orderTitles(player);

    QSignalSpy changed(&player, &MusicPlayer::playlistChanged);
    QSignalSpy started(&player, &MusicPlayer::songChanged);
    if (edit == QLatin1String("insertNext"))
        player.insertNext(songs(added));
    else if (edit == QLatin1String("append"))
        player.appendSongs(songs(added));
    else if (edit == QLatin1String("move"))
        player.moveEntry(from, to);
    else
        player.removeFromPlaylist(from);

    const bool unchanged = queue.isEmpty();
    QCOMPARE(titlesOf(player.playlist()), unchanged ? original : queue);
    QCOMPARE(changed.size(), unchanged ? 0 : 1);
    // Whatever played goes on: nothing restarts, and the current index follows its song.
    QCOMPARE(started.size(), 0);
    QCOMPARE(player.currentSong().title, currentTitle);
    if (currentTitle.isEmpty())
        QCOMPARE(player.currentIndex(), -1);

    // The order still names the entries that were to come, renumbered; in Shuffle the added
    // songs lead it (inserted to play next) or end it (appended).
    QStringList expectedOrder;
    for (const QString &title : orderBefore) {
        if (titlesOf(player.playlist()).contains(title))
            expectedOrder.append(title);
    }
    if (mode == MusicPlayer::Shuffle)
        expectedOrder = front + expectedOrder + back;
    QCOMPARE(orderTitles(player), expectedOrder);

    // The next step goes where the edited queue says.
    player.next();
    QString expectedNext;
    switch (mode) {
    case MusicPlayer::Sequential:
        expectedNext = nextSequential;
        break;
    case MusicPlayer::ListLoop:
        expectedNext = nextLoop;
        break;
    case MusicPlayer::SingleLoop:
        expectedNext = currentTitle;
        break;
    default:
        expectedNext = expectedOrder.first();
        break;
    }
    QCOMPARE(player.currentSong().title, expectedNext);
}

// After several edits in Shuffle, one pass of next() plays every entry still to come once, each
// from its new place, before a new order is drawn.
void TestQueueEdits::shuffleOrderDrainsAfterEdits()
{
    MusicPlayer player;
    player.setPlayMode(MusicPlayer::Shuffle);
    player.setPlaylist(songs({ "s0", "s1", "s2", "s3", "s4" }));
    player.play(2);
    player.next();
    const QString first = player.currentSong().title;

    player.moveEntry(0, 4);
    player.insertNext(songs({ "n0" }));
    player.appendSongs(songs({ "a0", "a1" }));
    player.removeFromPlaylist(int(titlesOf(player.playlist()).indexOf(QStringLiteral("a0"))));
    player.moveEntry(int(player.playlist().size()) - 1, 0);

    const QStringList expected = orderTitles(player);
    QCOMPARE(expected.first(), QStringLiteral("n0"));
    QCOMPARE(QSet<QString>(expected.cbegin(), expected.cend()).size(), expected.size());
    QVERIFY(!expected.contains(first));
    QStringList played;
    for (int i = 0; i < expected.size(); ++i) {
        player.next();
        played.append(player.currentSong().title);
    }
    QCOMPARE(played, expected);
    QVERIFY(player.shuffleOrder().isEmpty());
}

QTEST_MAIN(TestQueueEdits)
#include "tst_queueedits.moc"
