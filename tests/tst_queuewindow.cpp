// The editable queue in the window: Play / Play next / Add to queue on the rows of every song
// list, queue rows reordered by dragging, and files and folders dropped onto the window.
#include "mainwindow.h"

#include "localmusicmanager.h"
#include "mainwindowhelpers.h"
#include "modalboxcloser.h"
#include "musicplayer.h"
#include "prefs_windowkit.h"
#include "wavwriter.h"
#include "windowcatalogue.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace WindowTest;

namespace {

// Long enough that nothing ends while a test looks.
constexpr int SongMs = 3000;

// Joins the songs' titles in queue order so a whole queue can be checked against a QStringList in
// one QCOMPARE; an empty list gives an empty list.
QStringList titlesOf(const QList<Song> &songs)
{
    QStringList titles;
    for (const Song &song : songs)
        titles.append(song.title);
    return titles;
}

} // namespace

// Each test opens its own window against a catalogue server and a modal-box closer that init
// creates fresh, while the media folder is written once in initTestCase and shared by every test.
// Settings are cleared before each test, so no queue or library from an earlier test reaches the
// next window.
class TestQueueWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void songRowMenus_data();
    void songRowMenus();
    void artistChartRowsHaveNoMenu();
    void menuOfARebuiltListDoesNothing();

    void dragReordersTheQueue_data();
    void dragReordersTheQueue();

    void dropFilesAndFolders_data();
    void dropFilesAndFolders();
    void dropWhilePlayingOnlyQueues();
    void dropOfAKnownFileKeepsOneLibraryEntry();

private:
    void openWindow();
    MusicPlayer *player() { return m_window->findChild<MusicPlayer *>(); }
    LocalMusicManager *library() { return m_window->findChild<LocalMusicManager *>(); }
    QString statusLine() { return widget<QLabel>(m_window.get(), "statusBar")->text(); }
    QList<Song> localSongs(const QStringList &titles) const;
    // A queue of these songs with the given entry current and paused once it really plays.
    void queuePaused(const QStringList &titles, int current);
    // Drags from outside the window and drops on `target`, as a file manager would.
    void dropUrls(QWidget *target, const QList<QUrl> &urls);
    QString file(const QString &relative) const { return m_media.filePath(relative); }

    // Owned through unique_ptr so cleanup can destroy them in a chosen order and init can replace
    // them with fresh ones for each test.
    std::unique_ptr<WindowCatalogue> m_catalogue;
    std::unique_ptr<ModalBoxCloser> m_closer;
    std::unique_ptr<MainWindow> m_window;
    // Deleted with its contents when the test object is destroyed, so the WAV files last for the
    // whole run.
    QTemporaryDir m_media;
};

void TestQueueWindow::initTestCase()
{
    QVERIFY(m_media.isValid());
    QDir root(m_media.path());
    // The folders come first so that every file written below has an existing parent folder.
    for (const char *folder : { "queue", "album/disc 2", "album/bonus", "empty", "local" })
        QVERIFY(root.mkpath(QString::fromUtf8(folder)));
    // The album files are written out of name order, so the name order that the folder-drop case
    // expects cannot come from the order of writing.
    for (const char *name : { "queue/Q0.wav", "queue/Q1.wav", "queue/Q2.wav", "queue/Q3.wav", "queue/Q4.wav",
             "album/02 Two.wav", "album/01 One.wav", "album/disc 2/01 Three.wav", "album/bonus/Four.wav",
             "local/L0.wav", "local/L1.wav", "single.wav" })
        QVERIFY(writeWav(file(QString::fromUtf8(name)), SongMs, 8000, false));
    // cover.txt sits inside the album folder and must be skipped by a folder drop, which is why
    // that case expects four songs. notes.txt is dropped on its own as an item that gets refused.
    for (const char *name : { "album/cover.txt", "notes.txt" }) {
        QFile text(file(QString::fromUtf8(name)));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not audio");
    }
}

void TestQueueWindow::init()
{
    WindowKit::clearSettings();
    m_catalogue = std::make_unique<WindowCatalogue>();
    QVERIFY(m_catalogue->start());
    m_catalogue->useDefaultCatalogue();
    // Replaces the search reply with a single song, Beta with id 12. The resultsList cases
    // therefore expect Beta at row 0 after the search for "et".
    m_catalogue->setReply(QStringLiteral("search"),
        QByteArrayLiteral(R"({"songs": [{"id": 12, "album_id": 1, "title": "Beta", "artist": "Foo", "duration": 0,
                                         "file_path": "audio/b.wav"}]})"));
    m_closer = std::make_unique<ModalBoxCloser>();
    // Every test that ends with m_closer->count() == 0 is asserting that no modal box opened while
    // it ran.
    m_closer->start();
}

void TestQueueWindow::cleanup()
{
    // The window goes first, while the catalogue server and the box closer it may still talk to
    // are alive.
    m_window.reset();
    m_closer.reset();
    m_catalogue.reset();
}

void TestQueueWindow::openWindow()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QListWidget *songs = list(m_window.get(), "allSongsList");
    // Waits for the three catalogue songs. The row menu cases rely on row 1 of this list being
    // Beta.
    QVERIFY(QTest::qWaitFor([&] { return songs->count() == 3; }));
}

// Builds local songs with id -1, each with a path queue/<title>.wav. The titles must therefore be
// Q0 to Q4 for the files to exist, and no library import is needed.
QList<Song> TestQueueWindow::localSongs(const QStringList &titles) const
{
    QList<Song> songs;
    for (const QString &title : titles) {
        Song song;
        song.id = -1;
        song.title = title;
        song.artist = QStringLiteral("Queue");
        song.filePath = file(QStringLiteral("queue/%1.wav").arg(title));
        songs.append(song);
    }
    return songs;
}

void TestQueueWindow::queuePaused(const QStringList &titles, int current)
{
    // The row menu and drag tests then check that their actions leave this current entry and this
    // paused state untouched.
    player()->setPlaylist(localSongs(titles));
    player()->play(current);
    // Waiting for the position to move first makes sure the song really plays before it is paused,
    // and is not still loading.
    QTRY_VERIFY(player()->position() > 0);
    player()->pause();
    QTRY_COMPARE(player()->playbackState(), QMediaPlayer::PausedState);
}

void TestQueueWindow::dropUrls(QWidget *target, const QList<QUrl> &urls)
{
    // The same stack QMimeData serves both events, and it stays alive because sendEvent delivers
    // each event synchronously.
    QMimeData data;
    data.setUrls(urls);
    const QPoint pos = target->rect().center();
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // If the window refuses the drag, QVERIFY returns at once, so no drop event is sent.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
}

// ---- Row menus ----

void TestQueueWindow::songRowMenus_data()
{
    // Each row opens the context menu of one list row, picks one entry by its text, and then
    // checks the queue, the current entry and the status text that follow.
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("queue"); // titles afterwards
    QTest::addColumn<QString>("playing"); // the current entry afterwards
    QTest::addColumn<QString>("status");

    const QString next = QStringLiteral("下一首播放");
    const QString add = QStringLiteral("添加到播放列表");
    const QString play = QStringLiteral("播放");
    // name is the list's object name, row is the row whose menu is opened, and title is the song
    // that row shows. The rankingList row holds Gamma only after the chart type has been switched.
    struct List
    {
        const char *name;
        int row;
        QString title;
    };
    for (const List &list : { List { "allSongsList", 1, "Beta" }, List { "resultsList", 0, "Beta" },
             List { "rankingList", 0, "Gamma" }, List { "localMusicList", 1, "L1" } }) {
        // The queue starts as Q0, Q1, Q2 with Q1 current at index 1. Play next inserts at index 2,
        // giving Q0, Q1, title, Q2, while Add to queue appends. In both cases Q1 stays current.
        QTest::addRow("%s: play next", list.name)
            << list.name << list.row << next << QStringList { "Q0", "Q1", list.title, "Q2" } << "Q1"
            << QStringLiteral("下一首播放: %1").arg(list.title);
        QTest::addRow("%s: add to queue", list.name)
            << list.name << list.row << add << QStringList { "Q0", "Q1", "Q2", list.title } << "Q1"
            << QStringLiteral("已添加: %1").arg(list.title);
    }
    // Play does what a double-click does: a catalogue song joins the queue and starts, a local
    // row plays the shown local list.
    QTest::newRow("allSongsList: play") << "allSongsList" << 1 << play << QStringList { "Q0", "Q1", "Q2", "Beta" }
                                        << "Beta" << QString();
    // An empty status means the status text is not compared for this row.
    QTest::newRow("rankingList: play") << "rankingList" << 0 << play << QStringList { "Q0", "Q1", "Q2", "Gamma" }
                                       << "Gamma" << QString();
    // A local row replaces the queue with the local list, L0 and L1 from the imported folder, and
    // makes L1 current.
    QTest::newRow("localMusicList: play")
        << "localMusicList" << 1 << play << QStringList { "L0", "L1" } << "L1" << QStringLiteral("正在播放: L1");
}

void TestQueueWindow::songRowMenus()
{
    QFETCH(QString, list);
    QFETCH(int, row);
    QFETCH(QString, entry);
    QFETCH(QStringList, queue);
    QFETCH(QString, playing);
    QFETCH(QString, status);

    openWindow();
    // The spy exists before importPaths is called, so the finish signal cannot be missed. The
    // local folder gives localMusicList its two rows, L0 and L1.
    QSignalSpy imported(library(), &LocalMusicManager::importFinished);
    library()->importPaths({ file(QStringLiteral("local")) });
    QTRY_COMPARE(imported.size(), 1);
    // The result and ranking lists are empty until they are asked for: results by a search
    // confirmed with Return, and the ranking by opening tab 3 and choosing chart type 1.
    if (list == QLatin1String("resultsList")) {
        widget<QLineEdit>(m_window.get(), "searchInput")->setText(QStringLiteral("et"));
        QTest::keyClick(widget<QLineEdit>(m_window.get(), "searchInput"), Qt::Key_Return);
    } else if (list == QLatin1String("rankingList")) {
        QTest::mouseClick(tab(m_window.get(), 3), Qt::LeftButton);
        widget<QComboBox>(m_window.get(), "rankingTypeSelector")->setCurrentIndex(1);
    }
    auto *rows = m_window->findChild<QListWidget *>(list);
    QVERIFY(rows);
    QTRY_VERIFY(rows->count() > row);
    // Waits for rows tagged "song". The chart shown first holds artist rows (see
    // artistChartRowsHaveNoMenu), and a check on a row left from that chart would look at the
    // wrong kind of row.
    if (list == QLatin1String("rankingList"))
        QTRY_COMPARE(rows->item(0)->data(Qt::UserRole + 1).toString(), QStringLiteral("song"));
    // The queue is set up last, after every list is filled.
    queuePaused({ "Q0", "Q1", "Q2" }, 1);

    QString statusAfter;
    QVERIFY(WindowKit::triggerRowMenu(rows, row, entry, &statusAfter));

    QCOMPARE(titlesOf(player()->playlist()), queue);
    QCOMPARE(player()->currentSong().title, playing);
    if (!status.isEmpty())
        QCOMPARE(statusAfter, status);
    // The queue page shows the queue as it is now, the playing row marked.
    QListWidget *queueRows = WindowTest::list(m_window.get(), "playlistList");
    // QTRY, because the queue page may only be rebuilt after the menu action has returned.
    QTRY_COMPARE(queueRows->count(), queue.size());
    for (int i = 0; i < queue.size(); ++i) {
        QCOMPARE(queueRows->item(i)->text(), MainWindowHelpers::songRowText(player()->playlist().at(i)));
        // Only the row at the player's current index is bold.
        QCOMPARE(queueRows->item(i)->font().bold(), i == player()->currentIndex());
    }
    player()->stop();
    // No modal box opened during the whole menu action.
    QCOMPARE(m_closer->count(), 0);
}

void TestQueueWindow::artistChartRowsHaveNoMenu()
{
    // Opening tab 3 without changing the chart type leaves the artist chart, whose three rows are
    // tagged "artist".
    openWindow();
    QTest::mouseClick(tab(m_window.get(), 3), Qt::LeftButton);
    QListWidget *rows = list(m_window.get(), "rankingList");
    QTRY_COMPARE(rows->count(), 3);
    QCOMPARE(rows->item(0)->data(Qt::UserRole + 1).toString(), QStringLiteral("artist"));
    // The test expects triggerRowMenu to fail here, because an artist row offers no play-next
    // entry, and the queue to stay empty.
    QVERIFY(!WindowKit::triggerRowMenu(rows, 0, QStringLiteral("下一首播放")));
    QVERIFY(player()->playlist().isEmpty());
}

// The menu runs its own event loop, in which a catalogue reload can empty the list: the chosen
// row is gone, and its action must not reach a deleted item or another song.
void TestQueueWindow::menuOfARebuiltListDoesNothing()
{
    openWindow();
    QListWidget *rows = list(m_window.get(), "allSongsList");
    bool triggered = false;
    // The menu's own event loop also runs this timer, which is how the test can act while the menu
    // is open.
    QTimer poller;
    poller.setInterval(10);
    connect(&poller, &QTimer::timeout, &poller, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped first, so that the rebuild and the trigger happen only once.
        poller.stop();
        rows->clear();
        rows->addItem(QStringLiteral("someone else's row"));
        for (QAction *action : menu->actions()) {
            // Closes the menu before triggering the action, and only for the entry whose object
            // name is songQueueAction.
            if (action->objectName() == QLatin1String("songQueueAction")) {
                menu->close();
                action->trigger();
                triggered = true;
            }
        }
    });
    poller.start();
    // The signal is emitted directly to open the menu on row 1 (Beta). The emit returns only after
    // the menu's loop has ended, so triggered is already set by the next check.
    emit rows->customContextMenuRequested(rows->visualItemRect(rows->item(1)).center());
    QVERIFY(triggered);
    // An empty queue shows that the action added neither Beta nor the foreign row that took its
    // place.
    QVERIFY(player()->playlist().isEmpty());
}

// ---- Dragging queue rows ----

void TestQueueWindow::dragReordersTheQueue_data()
{
    // Every move is run in list loop and in shuffle mode, with Q2 (index 2) current and paused.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("dropBefore"); // the row the dragged one lands before, numbered before the move
    QTest::addColumn<QStringList>("queue");

    for (int mode : { int(MusicPlayer::ListLoop), int(MusicPlayer::Shuffle) }) {
        const char *name = mode == MusicPlayer::Shuffle ? "shuffle" : "list loop";
        // Moving from 2 to before 5 on five rows means past the last row, so Q2 ends up last: Q0,
        // Q1, Q3, Q4, Q2.
        QTest::addRow("%s: the playing row down", name)
            << mode << 2 << 5 << QStringList { "Q0", "Q1", "Q3", "Q4", "Q2" };
        // Q4 moves from 4 to before Q1: Q0, Q4, Q1, Q2, Q3, and the current Q2 shifts from index 2
        // to 3.
        QTest::addRow("%s: a row up across the playing one", name)
            << mode << 4 << 1 << QStringList { "Q0", "Q4", "Q1", "Q2", "Q3" };
        // Q0 moves from 0 to before Q4, which was index 4: Q1, Q2, Q3, Q0, Q4, and Q2 shifts down
        // to index 1.
        QTest::addRow("%s: a row down across the playing one", name)
            << mode << 0 << 4 << QStringList { "Q1", "Q2", "Q3", "Q0", "Q4" };
    }
}

void TestQueueWindow::dragReordersTheQueue()
{
    QFETCH(int, mode);
    QFETCH(int, from);
    QFETCH(int, dropBefore);
    QFETCH(QStringList, queue);

    openWindow();
    player()->setPlayMode(MusicPlayer::PlayMode(mode));
    queuePaused({ "Q0", "Q1", "Q2", "Q3", "Q4" }, 2);
    // The upcoming order is saved by title, not by index. After a move the indexes change, but the
    // same songs must still come in the same order.
    const QStringList toComeBefore = [this] {
        QStringList titles;
        for (int index : player()->shuffleOrder())
            titles.append(player()->playlist().at(index).title);
        return titles;
    }();
    QTest::mouseClick(tab(m_window.get(), 2), Qt::LeftButton);
    QListWidget *rows = list(m_window.get(), "playlistList");
    QTRY_COMPARE(rows->count(), 5);
    // The spy is created after queuePaused, so only a song change caused by the move would be
    // counted.
    QSignalSpy started(player(), &MusicPlayer::songChanged);

    // What the list does with a row dropped inside it: the offscreen platform runs no real drag.
    rows->setCurrentRow(from);
    // A model moveRow is what the list does with an internal drop, and it has to update the
    // player's queue as well as the rows.
    QVERIFY(rows->model()->moveRow(QModelIndex(), from, QModelIndex(), dropBefore));

    QCOMPARE(titlesOf(player()->playlist()), queue);
    QCOMPARE(player()->currentSong().title, QStringLiteral("Q2"));
    QCOMPARE(player()->playbackState(), QMediaPlayer::PausedState);
    QCOMPARE(started.size(), 0);
    QStringList toCome;
    for (int index : player()->shuffleOrder())
        toCome.append(player()->playlist().at(index).title);
    QCOMPARE(toCome, toComeBefore);
    // Rows, their queue indexes and the playing marker match the queue.
    QCOMPARE(rows->count(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(rows->item(i)->text(), MainWindowHelpers::songRowText(player()->playlist().at(i)));
        // UserRole holds the queue index of each row, and after the move it must run 0 to 4 again
        // in row order.
        QCOMPARE(rows->item(i)->data(Qt::UserRole).toInt(), i);
        QCOMPARE(rows->item(i)->font().bold(), queue.at(i) == QLatin1String("Q2"));
    }
    // A double-click on a moved row plays the song it shows.
    const int target = queue.indexOf(QStringLiteral("Q4"));
    emit rows->itemDoubleClicked(rows->item(target));
    QCOMPARE(player()->currentSong().title, QStringLiteral("Q4"));
    player()->stop();
}

// ---- Dropping files ----

void TestQueueWindow::dropFilesAndFolders_data()
{
    // Each row drops some paths on one widget, then checks the queue and the status text, and
    // whether anything was refused or imported.
    QTest::addColumn<QStringList>("dropped"); // paths under the media folder, or full URLs
    QTest::addColumn<QString>("target"); // object name of the widget dropped on
    QTest::addColumn<QStringList>("queue"); // titles of the queued songs, in order
    QTest::addColumn<QString>("status");

    // The album folder's own files come in name order, then its sub-folders in name order, bonus
    // before disc 2. cover.txt is left out.
    const QStringList album { "01 One", "02 Two", "Four", "01 Three" };
    // The two files are queued in the order they were dropped, L1 before L0, not sorted by name.
    QTest::newRow("two files on the album grid") << QStringList { "local/L1.wav", "local/L0.wav" } << "albumList"
                                                 << QStringList { "L1", "L0" } << "已添加 2 首歌曲到播放列表";
    // Name order, a folder's own files before its sub-folders', each sub-folder whole.
    QTest::newRow("a folder on the queue")
        << QStringList { "album" } << "playlistList" << album << "已添加 4 首歌曲到播放列表";
    // A single song gets the one-song status text, not the count form.
    QTest::newRow("one file") << QStringList { "single.wav" } << "centralStack" << QStringList { "single" }
                              << "已添加: single";
    // The web URL and the text file count as the two refused items, while the WAV is still added.
    QTest::newRow("audio with things refused")
        << QStringList { "single.wav", "https://example.org/song.mp3", "notes.txt" } << "albumList"
        << QStringList { "single" } << "已添加 1 首歌曲到播放列表，2 项不是本机上的音频文件或文件夹，未添加";
    // missing.wav does not exist, so nothing here is usable and the status starts with the refusal
    // prefix that dropFilesAndFolders checks for.
    QTest::newRow("nothing usable") << QStringList { "https://example.org/song.mp3", "notes.txt", "missing.wav" }
                                    << "albumList" << QStringList() << "无法添加：只能拖入本机上的音频文件或文件夹";
    // This is not a refusal: the import still runs once and finishes with an empty queue.
    QTest::newRow("a folder without audio")
        << QStringList { "empty" } << "albumList" << QStringList() << "拖入的文件夹中没有音频文件";
}

void TestQueueWindow::dropFilesAndFolders()
{
    QFETCH(QStringList, dropped);
    QFETCH(QString, target);
    QFETCH(QStringList, queue);
    QFETCH(QString, status);

    openWindow();
    QList<QUrl> urls;
    for (const QString &entry : dropped)
        urls.append(entry.contains(QLatin1String("://")) ? QUrl(entry) : QUrl::fromLocalFile(file(entry)));
    auto *widgetTarget = m_window->findChild<QWidget *>(target);
    QVERIFY(widgetTarget);
    // For a scroll area the drop goes to its viewport, which is the widget that receives drags in
    // a real window.
    if (auto *view = qobject_cast<QAbstractScrollArea *>(widgetTarget))
        widgetTarget = view->viewport();
    QSignalSpy imported(library(), &LocalMusicManager::importFinished);
    QSignalSpy started(player(), &MusicPlayer::songStarted);

    dropUrls(widgetTarget, urls);

    // A status starting with the refusal prefix marks a drop that must not start an import at all.
    // Every other case, including the empty folder, waits for exactly one finished import.
    const bool refusedOutright = status.startsWith(QStringLiteral("无法添加"));
    if (refusedOutright) {
        QCOMPARE(statusLine(), status);
        QCOMPARE(imported.size(), 0);
        QVERIFY(player()->playlist().isEmpty());
        return;
    }
    QTRY_COMPARE(imported.size(), 1);
    QCOMPARE(titlesOf(player()->playlist()), queue);
    QCOMPARE(statusLine(), status);
    // Settings were cleared in init, so the library holds exactly the songs this drop added, each
    // stored under an absolute path.
    QCOMPARE(library()->musicFiles().size(), queue.size());
    for (const LocalMusicFile &entry : library()->musicFiles())
        QVERIFY(QDir::isAbsolutePath(entry.filePath));
    // Nothing played: the first dropped song starts.
    if (!queue.isEmpty()) {
        QTRY_COMPARE(started.size(), 1);
        QCOMPARE(player()->currentSong().title, queue.first());
    }
    QCOMPARE(m_closer->count(), 0);
    player()->stop();
}

void TestQueueWindow::dropWhilePlayingOnlyQueues()
{
    openWindow();
    // Q1 is current and paused. The drop must append L0 and L1 without changing the song, resuming
    // playback or emitting songChanged.
    queuePaused({ "Q0", "Q1" }, 1);
    QSignalSpy changed(player(), &MusicPlayer::songChanged);
    QSignalSpy imported(library(), &LocalMusicManager::importFinished);
    dropUrls(m_window.get(), { QUrl::fromLocalFile(file(QStringLiteral("local"))) });
    QTRY_COMPARE(imported.size(), 1);
    QCOMPARE(titlesOf(player()->playlist()), (QStringList { "Q0", "Q1", "L0", "L1" }));
    QCOMPARE(player()->currentSong().title, QStringLiteral("Q1"));
    QCOMPARE(player()->playbackState(), QMediaPlayer::PausedState);
    QCOMPARE(changed.size(), 0);
    player()->stop();
}

// The library keeps one entry per file; the queue takes the song again, as it takes any song
// twice.
void TestQueueWindow::dropOfAKnownFileKeepsOneLibraryEntry()
{
    openWindow();
    QSignalSpy imported(library(), &LocalMusicManager::importFinished);
    // The first drop imports L0 and L1, and since nothing was playing it starts L0.
    dropUrls(m_window.get(), { QUrl::fromLocalFile(file(QStringLiteral("local"))) });
    QTRY_COMPARE(imported.size(), 1);
    player()->pause();
    // Both URLs name the same L0, the second with "../" in the path. The queue gains L0 only once
    // and the library stays at two entries.
    dropUrls(m_window.get(),
        { QUrl::fromLocalFile(file(QStringLiteral("local/L0.wav"))),
            QUrl::fromLocalFile(file(QStringLiteral("local/../local/L0.wav"))) });
    QTRY_COMPARE(imported.size(), 2);
    QCOMPARE(library()->musicFiles().size(), 2);
    // The queue already held L0 and now holds it a second time at the end.
    QCOMPARE(titlesOf(player()->playlist()), (QStringList { "L0", "L1", "L0" }));
    // The library as it was stored for the next start: the dropped files, once each.
    QCOMPARE(list(m_window.get(), "localMusicList")->count(), 2);
    player()->stop();
}

QTEST_MAIN(TestQueueWindow)
#include "tst_queuewindow.moc"
