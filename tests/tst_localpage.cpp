/*
 * Tests the main window's local music page through its widgets and slots. Each test finds children
 * by object name, sets a folder-chooser callback, clicks buttons or emits list signals, and then
 * reads back rows, status text, settings and the player's queue. initTestCase writes fixture
 * folders once for the whole run, while init clears stored settings and resets the ModalBoxCloser,
 * which answers any message box and records its text. scanInto is the common setup: it chooses a
 * folder through selectMusicFolder and waits until the scan is over and the rows show. Rows read
 * as "Title - Artist  [mm:ss]", and per-row data sits in item roles.
 */
#include "localmusicmanager.h"
#include "localrows.h"
#include "lyricswidget.h"
#include "mainwindow.h"
#include "modalboxcloser.h"
#include "musicplayer.h"
#include "prefs_windowkit.h"
#include "wavwriter.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace WindowKit;

// The local music page: folder choice, scan messages, rows, local search, play, add, remove
// and clear.
class TestLocalPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void rowOrder_data();
    void rowOrder();
    void scanShowsProgressAndRows();
    void scanAsksForFolderOnlyWhenNoneIsStored_data();
    void scanAsksForFolderOnlyWhenNoneIsStored();
    void entryWithoutArtistAndDuration_data();
    void entryWithoutArtistAndDuration();
    void missingFolderReportsError();
    void emptyLibraryNoticeSaysWhatToDo_data();
    void emptyLibraryNoticeSaysWhatToDo();
    void undecodableFilesAreMarked();
    void undecodableFilesAreNeverQueued_data();
    void undecodableFilesAreNeverQueued();

    void filterMatchesTitleArtistOrAlbum_data();
    void filterMatchesTitleArtistOrAlbum();
    void activeFilterIsShownAndCounted_data();
    void activeFilterIsShownAndCounted();
    void filterFollowsTheLibrary();
    void playingARowQueuesTheShownList_data();
    void playingARowQueuesTheShownList();
    void playWithBadIndexWarns();
    void searchModeSwitch_data();
    void searchModeSwitch();
    void addAppendsOneSong();
    void removeDropsTheChosenEntry_data();
    void removeDropsTheChosenEntry();
    void clearEmptiesListAndKeepsScanFolder();
    void clearAsksFirst_data();
    void clearAsksFirst();
    void localSongShowsItsLyrics_data();
    void localSongShowsItsLyrics();

private:
    // A window whose library is the scan of folder; returns once the rows are shown.
    bool scanInto(MainWindow &window, const QString &folder);

    QTemporaryDir m_dir;
    QString m_threeFolder; // three tagged files of 3:25
    QString m_fiveFolder; // five files for search and play
    QString m_bareFolder; // one file without tags and without length
    QString m_brokenFolder; // a good file, a short untagged one, one that is no audio, one without tags and length
    // Answers and records message boxes for the whole run; started once in initTestCase.
    ModalBoxCloser m_closer;
};

// The organisation and application names make every default-constructed QSettings, in the tests
// and in the window, use the same store.
void TestLocalPage::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Velora"));
    QCoreApplication::setApplicationName(QStringLiteral("VeloraPlayer"));
    QVERIFY(m_dir.isValid());
    m_threeFolder = m_dir.filePath(QStringLiteral("three"));
    m_fiveFolder = m_dir.filePath(QStringLiteral("five"));
    m_bareFolder = m_dir.filePath(QStringLiteral("bare"));
    QVERIFY(QDir().mkpath(m_threeFolder));
    QVERIFY(QDir().mkpath(m_fiveFolder + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(m_bareFolder));
    // Each entry is path, title, artist, album and length in seconds. The three-folder tracks run
    // 205 s, which shows as [03:25]. One of the five-folder files lies in a subfolder.
    QVERIFY(writeTaggedAudio({
        { m_threeFolder + QStringLiteral("/a.flac"), QStringLiteral("Alpha"), QStringLiteral("Ann"),
            QStringLiteral("One"), 205 },
        { m_threeFolder + QStringLiteral("/b.flac"), QStringLiteral("Beta"), QStringLiteral("Bob"),
            QStringLiteral("Two"), 205 },
        { m_threeFolder + QStringLiteral("/c.flac"), QStringLiteral("Gamma"), QStringLiteral("Cy"),
            QStringLiteral("Three"), 205 },
        // Matches of "lov" by title, artist and album, in three spellings, and two misses.
        { m_fiveFolder + QStringLiteral("/1.flac"), QStringLiteral("Love Song"), QStringLiteral("Ann"),
            QStringLiteral("Blue"), 1 },
        { m_fiveFolder + QStringLiteral("/2.flac"), QStringLiteral("Rain"), QStringLiteral("Bob"),
            QStringLiteral("Grey"), 1 },
        { m_fiveFolder + QStringLiteral("/3.flac"), QStringLiteral("Sun"), QStringLiteral("LOVELY"),
            QStringLiteral("Gold"), 1 },
        { m_fiveFolder + QStringLiteral("/4.flac"), QStringLiteral("Moon"), QStringLiteral("Cy"),
            QStringLiteral("Night"), 1 },
        { m_fiveFolder + QStringLiteral("/sub/5.flac"), QStringLiteral("Star"), QStringLiteral("Dee"),
            QStringLiteral("Glove Box"), 1 },
    }));
    QVERIFY(writeWav(m_bareFolder + QStringLiteral("/silence.wav"), 0));
    m_brokenFolder = m_dir.filePath(QStringLiteral("broken"));
    QVERIFY(QDir().mkpath(m_brokenFolder));
    QVERIFY(writeTaggedAudio({ { m_brokenFolder + QStringLiteral("/good.flac"), QStringLiteral("Good"),
        QStringLiteral("Ann"), QStringLiteral("One"), 1 } }));
    QVERIFY(writeWav(m_brokenFolder + QStringLiteral("/silence.wav"), 0));
    // Untagged and shorter than a second: its length in whole seconds is 0, yet it plays.
    QVERIFY(writeWav(m_brokenFolder + QStringLiteral("/short.wav"), 300));
    QFile junk(m_brokenFolder + QStringLiteral("/broken.mp3"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of filler under an .mp3 name: accepted by its suffix but not audio.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    // Started before any test, so boxes opened by any test are handled.
    m_closer.start();
}

void TestLocalPage::init()
{
    // Each test starts with no stored scan path, language or library, and with the closer's record
    // emptied.
    clearSettings();
    m_closer.clear();
    m_closer.setAnswer(QMessageBox::NoButton);
}

namespace {

// Finds the tab button whose dynamic "tabIndex" property is 4, the local music tab. Returns an
// empty string if there is none.
QString localTabText(MainWindow &window)
{
    for (QPushButton *button : window.findChildren<QPushButton *>()) {
        if (button->property("tabIndex").isValid() && button->property("tabIndex").toInt() == 4)
            return button->text();
    }
    return QString();
}

// "Title - Artist  [03:25]" -> "Title"
QStringList rowTitles(const QListWidget *list)
{
    QStringList titles;
    for (const QString &text : rowTexts(list))
        titles.append(text.section(QStringLiteral(" - "), 0, 0));
    return titles;
}

// Index 1 of the mode combo is local search, as the status texts in searchModeSwitch show. The
// search runs on Return.
void searchLocally(MainWindow &window, const QString &keyword)
{
    window.findChild<QComboBox *>(QStringLiteral("searchModeCombo"))->setCurrentIndex(1);
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchInput"));
    search->setText(keyword);
    QTest::keyClick(search, Qt::Key_Return);
}

} // namespace

// Entries as "artist|album|track|title" (a title "file:x" leaves the title empty, file name x).
void TestLocalPage::rowOrder_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("titles");
    // Artist is compared without case, so "alice" and "Alice" tie and album A comes before Z.
    QTest::newRow("artist first, case ignored")
        << QStringList { "bob|A|1|b", "Alice|Z|1|a1", "alice|A|2|a2" } << "en" << QStringList { "a2", "a1", "b" };
    // Track numbers are compared as numbers, so 10 sorts after 2. The album "Around" comes before
    // "Best".
    QTest::newRow("then album, then track by value")
        << QStringList { "Ann|Best|10|ten", "Ann|Best|2|two", "Ann|Around|5|five", "Ann|Best|1|one" } << "en"
        << QStringList { "five", "one", "two", "ten" };
    // Titles are compared with numbers by value and without case: 1, 9, 10.
    QTest::newRow("then title, numbers by value") << QStringList { "Ann|X|0|Song 10", "Ann|X|0|song 9",
        "Ann|X|0|Song 1" } << "en" << QStringList { "Song 1", "song 9", "Song 10" };
    // An untitled file sorts by its file name "b.wav", after "a". Its title stays empty, hence the
    // empty string in the result.
    QTest::newRow("untitled file sorts by its name")
        << QStringList { "Ann|X|0|file:b.wav", "Ann|X|0|a" } << "en" << QStringList { "a", "" };
    // An empty artist sorts as "Unknown Artist", between Abe and Zed.
    QTest::newRow("no artist sorts as the English unknown artist")
        << QStringList { "Zed|X|0|z", "|X|0|unknown", "Abe|X|0|a" } << "en" << QStringList { "a", "unknown", "z" };
    // Chinese sorting puts Chinese names before Latin ones.
    QTest::newRow("no artist sorts as the Chinese unknown artist")
        << QStringList { "Zed|X|0|z", "|X|0|unknown", "Abe|X|0|a" } << "zh" << QStringList { "unknown", "a", "z" };
    // Under the Chinese locale the names order by their reading: li, wang, zhang.
    QTest::newRow("Chinese names by their reading") << QStringList { "张三|X|0|zhang", "李四|X|0|li", "王五|X|0|wang" }
                                                    << "zh" << QStringList { "li", "wang", "zhang" };
}

// Builds the files straight from the entries and sorts them in place with the locale and the
// unknown-artist text chosen by language, then compares titles.
void TestLocalPage::rowOrder()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, language);
    QFETCH(QStringList, titles);
    QList<LocalMusicFile> files;
    for (const QString &entry : entries) {
        const QStringList parts = entry.split(QLatin1Char('|'));
        LocalMusicFile file;
        file.artist = parts.at(0);
        file.album = parts.at(1);
        file.trackNumber = parts.at(2).toInt();
        if (parts.at(3).startsWith(QLatin1String("file:")))
            file.fileName = parts.at(3).mid(5);
        else
            file.title = parts.at(3);
        files.append(file);
    }
    const bool english = language == QLatin1String("en");
    LocalRows::sort(files, english ? QLocale(QLocale::English) : QLocale(QLocale::Chinese, QLocale::China),
        english ? QStringLiteral("Unknown Artist") : QStringLiteral("未知艺术家"));
    QStringList sorted;
    for (const LocalMusicFile &file : std::as_const(files))
        sorted.append(file.title);
    QCOMPARE(sorted, titles);
}

// Returns false if the scan has not ended with enough rows within 20 seconds.
bool TestLocalPage::scanInto(MainWindow &window, const QString &folder)
{
    auto *manager = window.findChild<LocalMusicManager *>();
    auto *list = window.findChild<QListWidget *>(QStringLiteral("localMusicList"));
    window.setFolderChooser([folder](QWidget *) { return folder; });
    // Calls the slot by name, as the folder button would, so the injected chooser answers instead
    // of a dialog.
    QMetaObject::invokeMethod(&window, "selectMusicFolder");
    // Counts every file directly in the folder, neither filtered by suffix nor including
    // subfolders. The scan being over is the main condition, and the count only guards against
    // rows that are not drawn yet.
    const int expected = int(QDir(folder).entryList(QDir::Files).size());
    return QTest::qWaitFor([&] { return !manager->isScanning() && list->count() >= expected; }, 20000);
}

// One click on the folder button asks for a folder exactly once, scans it, and shows progress, the
// final message, the rows, the stored path and the tab count.
void TestLocalPage::scanShowsProgressAndRows()
{
    MainWindow window;
    auto *manager = window.findChild<LocalMusicManager *>();
    QStringList progress;
    QString finished;
    // Connected after the window, so each handler sees the window's message already set.
    connect(manager, &LocalMusicManager::scanProgress, this, [&] { progress.append(statusText(window)); });
    connect(manager, &LocalMusicManager::scanFinished, this, [&] { finished = statusText(window); });

    int asked = 0;
    window.setFolderChooser([&](QWidget *) {
        ++asked;
        return m_threeFolder;
    });
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("selectFolderBtn")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 20000);

    QCOMPARE(asked, 1);
    // One status per progress signal, from 0/3 to 3/3.
    QCOMPARE(progress,
        (QStringList { QStringLiteral("扫描中: 0/3"), QStringLiteral("扫描中: 1/3"), QStringLiteral("扫描中: 2/3"),
            QStringLiteral("扫描中: 3/3") }));
    QCOMPARE(finished, QStringLiteral("扫描完成，找到 3 首本地歌曲"));

    auto *list = window.findChild<QListWidget *>(QStringLiteral("localMusicList"));
    QTRY_COMPARE(list->count(), 3);
    QStringList rows = rowTexts(list);
    rows.sort(); // the folder lists its files in the file system's order
    QCOMPARE(rows,
        (QStringList { QStringLiteral("Alpha - Ann  [03:25]"), QStringLiteral("Beta - Bob  [03:25]"),
            QStringLiteral("Gamma - Cy  [03:25]") }));
    for (int i = 0; i < list->count(); ++i) {
        // UserRole holds the row's own index in the shown list, and every row has an icon.
        QCOMPARE(list->item(i)->data(Qt::UserRole).toInt(), i);
        QVERIFY(!list->item(i)->icon().isNull());
    }
    // The chosen folder is stored under localMusic/scanPath.
    QCOMPARE(QSettings().value(QStringLiteral("localMusic/scanPath")).toString(), m_threeFolder);
    // The local tab shows the library size.
    const auto localTabText = [&window] {
        for (QPushButton *button : window.findChildren<QPushButton *>()) {
            if (button->property("tabIndex").isValid() && button->property("tabIndex").toInt() == 4)
                return button->text();
        }
        return QString();
    };
    // A retry, because the tab label can update after the rows do.
    QTRY_COMPARE(localTabText(), QStringLiteral("本地音乐 (3)"));
}

void TestLocalPage::scanAsksForFolderOnlyWhenNoneIsStored_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("expectedAsks");
    QTest::addColumn<int>("expectedRows");
    QTest::newRow("no folder, user picks one") << false << QStringLiteral("three") << 1 << 3;
    QTest::newRow("no folder, user cancels") << false << QString() << 1 << 0;
    // With a stored folder, the scan button scans at once. Without one, it asks. An empty answer
    // counts as cancel: there are no rows and nothing is stored.
    QTest::newRow("stored folder scans at once") << true << QString() << 0 << 3;
}

void TestLocalPage::scanAsksForFolderOnlyWhenNoneIsStored()
{
    QFETCH(bool, stored);
    QFETCH(QString, answer);
    QFETCH(int, expectedAsks);
    QFETCH(int, expectedRows);
    if (stored) {
        QSettings settings;
        settings.setValue(QStringLiteral("localMusic/scanPath"), m_threeFolder);
    }
    MainWindow window;
    auto *manager = window.findChild<LocalMusicManager *>();
    int asks = 0;
    // A null string from the chooser stands for a cancelled dialog.
    const QString folder = answer.isEmpty() ? QString() : m_dir.filePath(answer);
    window.setFolderChooser([&](QWidget *) {
        ++asks;
        return folder;
    });
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("scanLocalBtn")), Qt::LeftButton);
    auto *list = window.findChild<QListWidget *>(QStringLiteral("localMusicList"));
    // Waits for rows only when some are expected, and then in every case for the scan to be idle.
    if (expectedRows > 0)
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), expectedRows, 20000);
    QTRY_VERIFY(!manager->isScanning());
    QCOMPARE(asks, expectedAsks);
    QCOMPARE(list->count(), expectedRows);
    if (expectedRows == 0)
        QVERIFY(!QSettings().contains(QStringLiteral("localMusic/scanPath")));
}

// An untagged file with no length shows its base name, the placeholder artist in the current
// language and "--:--". The row follows a language switch made after the scan.
void TestLocalPage::entryWithoutArtistAndDuration_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("switchTo"); // a language chosen after the scan; empty: none
    QTest::addColumn<QString>("row");
    QTest::newRow("Chinese") << QStringLiteral("zh") << QString() << QStringLiteral("silence - 未知艺术家  [--:--]");
    QTest::newRow("English") << QStringLiteral("en") << QString()
                             << QStringLiteral("silence - Unknown Artist  [--:--]");
    QTest::newRow("switched to English") << QStringLiteral("zh") << QStringLiteral("en")
                                         << QStringLiteral("silence - Unknown Artist  [--:--]");
    QTest::newRow("switched to Chinese") << QStringLiteral("en") << QStringLiteral("zh")
                                         << QStringLiteral("silence - 未知艺术家  [--:--]");
}

void TestLocalPage::entryWithoutArtistAndDuration()
{
    QFETCH(QString, language);
    QFETCH(QString, switchTo);
    QFETCH(QString, row);
    // The language must be stored before the window is built, for the window to start in it.
    QSettings().setValue(QStringLiteral("language"), language);
    MainWindow window;
    QVERIFY(scanInto(window, m_bareFolder));
    auto *list = window.findChild<QListWidget *>(QStringLiteral("localMusicList"));
    QTRY_VERIFY(list->count() == 1);
    if (!switchTo.isEmpty())
        languageAction(window, switchTo)->trigger();
    QCOMPARE(rowTexts(list), QStringList { row });
}

// The stored path no longer exists, so the scan button scans at once and the error reaches the
// user as a message box.
void TestLocalPage::missingFolderReportsError()
{
    const QString missing = m_dir.filePath(QStringLiteral("gone"));
    QSettings().setValue(QStringLiteral("localMusic/scanPath"), missing);
    MainWindow window;
    // Cleared after construction, so only boxes caused by the click are counted.
    m_closer.clear();
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("scanLocalBtn")), Qt::LeftButton);
    QTRY_VERIFY(m_closer.texts().contains(QStringLiteral("扫描错误: 目录不存在: ") + missing));
}

void TestLocalPage::filterMatchesTitleArtistOrAlbum_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("titles");
    // In the rows' order: by artist (Ann, Bob, Cy, Dee, LOVELY).
    QTest::newRow("lower case") << QStringLiteral(
        "lov") << QStringList { QStringLiteral("Love Song"), QStringLiteral("Star"), QStringLiteral("Sun") };
    QTest::newRow("upper case") << QStringLiteral(
        "LOV") << QStringList { QStringLiteral("Love Song"), QStringLiteral("Star"), QStringLiteral("Sun") };
    QTest::newRow("artist only") << QStringLiteral("bob") << QStringList { QStringLiteral("Rain") };
    QTest::newRow("no match") << QStringLiteral("zzz") << QStringList {};
    // Keywords are trimmed, so spaces alone clear the filter and all five rows show.
    QTest::newRow("blank shows all") << QStringLiteral("   ")
                                     << QStringList { QStringLiteral("Love Song"), QStringLiteral("Rain"),
                                            QStringLiteral("Moon"), QStringLiteral("Star"), QStringLiteral("Sun") };
}

void TestLocalPage::filterMatchesTitleArtistOrAlbum()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, titles);
    MainWindow window;
    QVERIFY(scanInto(window, m_fiveFolder));
    auto *list = window.findChild<QListWidget *>(QStringLiteral("localMusicList"));
    QTRY_COMPARE(list->count(), 5);
    const QStringList expected = titles;

    auto *combo = window.findChild<QComboBox *>(QStringLiteral("searchModeCombo"));
    combo->setCurrentIndex(1);
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchInput"));
    search->setText(keyword);
    QTest::keyClick(search, Qt::Key_Return);

    QStringList shown;
    for (const QString &text : rowTexts(list))
        shown.append(text.section(QStringLiteral(" - "), 0, 0));
    QCOMPARE(shown, expected);
    // A blank keyword gives the show-all status. Any other keyword names itself in the status and
    // switches the central stack to page 4, the local page.
    if (keyword.trimmed().isEmpty()) {
        QCOMPARE(statusText(window), QStringLiteral("显示所有本地音乐"));
    } else {
        QCOMPARE(statusText(window), QStringLiteral("搜索本地: %1").arg(keyword));
        QCOMPARE(window.findChild<QStackedWidget *>(QStringLiteral("centralStack"))->currentIndex(), 4);
    }
}

void TestLocalPage::localSongShowsItsLyrics_data()
{
    QTest::addColumn<QByteArray>("lrc"); // written beside the song; empty: no file
    QTest::addColumn<QStringList>("lines");
    // The [ti:] header is not a line, and the timed lines keep only their text. A file with no
    // time stamps gives one line per text line.
    QTest::newRow("timed lyrics beside the song")
        << QByteArray("[ti:Alpha]\n[00:00.10]first\n[00:00.50]second\n") << QStringList { "first", "second" };
    QTest::newRow("plain lyrics beside the song") << QByteArray("just words\n") << QStringList { "just words" };
    QTest::newRow("no lyrics") << QByteArray() << QStringList {};
}

// A local song's lyrics come from the file beside it: the lyrics page shows them when it plays.
void TestLocalPage::localSongShowsItsLyrics()
{
    QFETCH(QByteArray, lrc);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    const QString audio = dir.filePath(QStringLiteral("song.flac"));
    QVERIFY(writeTaggedAudio({ { audio, QStringLiteral("Alpha"), QStringLiteral("Ann"), QStringLiteral("One"), 1 } }));
    if (!lrc.isEmpty()) {
        QFile file(dir.filePath(QStringLiteral("song.lrc")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lrc);
    }
    MainWindow window;
    auto *player = window.findChild<MusicPlayer *>();
    LocalMusicFile local;
    local.filePath = audio;
    local.fileName = QStringLiteral("song.flac");
    local.title = QStringLiteral("Alpha");
    local.artist = QStringLiteral("Ann");
    // The song comes from toSong, so its path points at song.flac, and the .lrc file with the same
    // base name beside it supplies the lyrics.
    player->setPlaylist({ local.toSong() });
    player->play(0);

    auto *lyrics = window.findChild<LyricsWidget *>(QStringLiteral("lyricsWidget"));
    QStringList shown;
    // Read right after play with no waiting, so the lyrics are loaded during play itself.
    for (const LyricLine &line : lyrics->lines())
        shown.append(line.text);
    QCOMPARE(shown, lines);
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("lyricsTitle"))->text(),
        lines.isEmpty() ? QStringLiteral("未播放") : QStringLiteral("Alpha"));
    player->stop();
}

void TestLocalPage::playingARowQueuesTheShownList_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("viaMenu");
    // A double click or the row menu's play entry queues exactly the rows on show, in their order,
    // and starts at the chosen row.
    QTest::newRow("whole library, third row") << QString() << 2 << false;
    QTest::newRow("search result, second row") << QStringLiteral("lov") << 1 << false;
    QTest::newRow("search result, menu") << QStringLiteral("lov") << 2 << true;
}

void TestLocalPage::playingARowQueuesTheShownList()
{
    QFETCH(QString, keyword);
    QFETCH(int, row);
    QFETCH(bool, viaMenu);
    MainWindow window;
    QVERIFY(scanInto(window, m_fiveFolder));
    auto *list = window.findChild<QListWidget *>(QStringLiteral("localMusicList"));
    auto *manager = window.findChild<LocalMusicManager *>();
    auto *player = window.findChild<MusicPlayer *>();
    QTRY_COMPARE(list->count(), 5);

    if (!keyword.isEmpty())
        searchLocally(window, keyword);
    // The rows in their order (by artist), as the library's files.
    QList<LocalMusicFile> shown;
    // Maps each shown title back to its library entry. The titles are unique in this folder, so
    // each row matches once.
    for (const QString &title : rowTitles(list)) {
        for (const LocalMusicFile &file : manager->musicFiles()) {
            if (file.title == title)
                shown.append(file);
        }
    }
    QCOMPARE(shown.size(), list->count());
    const QStringList rowOrder = keyword.isEmpty() ? QStringList { "Love Song", "Rain", "Moon", "Star", "Sun" }
                                                   : QStringList { "Love Song", "Star", "Sun" };
    QCOMPARE(rowTitles(list), rowOrder);

    QString status;
    if (viaMenu) {
        QVERIFY(triggerRowMenu(list, row, QStringLiteral("播放"), &status));
    } else {
        emit list->itemDoubleClicked(list->item(row));
        status = statusText(window);
    }

    const QList<Song> queue = player->playlist();
    QCOMPARE(queue.size(), shown.size());
    for (int i = 0; i < queue.size(); ++i) {
        // Queued local songs keep the id that toSong gives and an absolute file path.
        QCOMPARE(queue.at(i).id, -1);
        QCOMPARE(queue.at(i).filePath, shown.at(i).filePath);
        QVERIFY(QDir::isAbsolutePath(queue.at(i).filePath));
    }
    QCOMPARE(player->currentIndex(), row);
    QCOMPARE(player->currentSong().title, shown.at(row).title);
    QCOMPARE(status, QStringLiteral("正在播放: ") + shown.at(row).title);
    player->stop();
}

void TestLocalPage::playWithBadIndexWarns()
{
    MainWindow window;
    QVERIFY(scanInto(window, m_threeFolder));
    auto *player = window.findChild<MusicPlayer *>();
    m_closer.clear();
    // Index 3 is one past the last of the three rows. The window warns through a box and leaves
    // the queue empty.
    QMetaObject::invokeMethod(&window, "playLocalMusic", Q_ARG(int, 3));
    QVERIFY(m_closer.texts().contains(QStringLiteral("无效的歌曲索引")));
    QVERIFY(player->playlist().isEmpty());
}

void TestLocalPage::searchModeSwitch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("rows");
    // Switching the combo to local only posts a status message. The five rows stay even when a
    // keyword is left in the box.
    QTest::newRow("to local, empty box") << QString() << 1 << QStringLiteral("切换到本地搜索") << 5;
    // A keyword left in the box is not searched by the switch: only Enter or the magnifier do.
    QTest::newRow("to local, keyword") << QStringLiteral("lov") << 1 << QStringLiteral("切换到本地搜索") << 5;
}

void TestLocalPage::searchModeSwitch()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    QFETCH(QString, status);
    QFETCH(int, rows);
    MainWindow window;
    QVERIFY(scanInto(window, m_fiveFolder));
    auto *list = window.findChild<QListWidget *>(QStringLiteral("localMusicList"));
    QTRY_COMPARE(list->count(), 5);
    window.findChild<QLineEdit *>(QStringLiteral("searchInput"))->setText(text);
    auto *combo = window.findChild<QComboBox *>(QStringLiteral("searchModeCombo"));
    combo->setCurrentIndex(mode);
    QCOMPARE(statusText(window), status);
    QCOMPARE(list->count(), rows);
    // Back to online with an empty box: only the message.
    window.findChild<QLineEdit *>(QStringLiteral("searchInput"))->clear();
    combo->setCurrentIndex(0);
    QCOMPARE(statusText(window), QStringLiteral("切换到网络搜索"));
}

void TestLocalPage::addAppendsOneSong()
{
    MainWindow window;
    QVERIFY(scanInto(window, m_threeFolder));
    auto *list = window.findChild<QListWidget *>(QStringLiteral("localMusicList"));
    auto *manager = window.findChild<LocalMusicManager *>();
    auto *player = window.findChild<MusicPlayer *>();
    QString status;
    // The title is read from row 1 before acting, because row order is fixed by sorting, not by
    // the file system.
    const QString title = rowTitles(list).at(1);
    QVERIFY(triggerRowMenu(list, 1, QStringLiteral("添加到播放列表"), &status));
    QCOMPARE(player->playlist().size(), 1);
    QCOMPARE(player->playlist().first().title, title);
    // The queued song's path is one of the library's files.
    QVERIFY(std::any_of(manager->musicFiles().cbegin(), manager->musicFiles().cend(),
        [&](const LocalMusicFile &file) { return file.filePath == player->playlist().first().filePath; }));
    QCOMPARE(status, QStringLiteral("已添加: ") + title);
    // Outside the list: nothing happens, no message box.
    m_closer.clear();
    // An index past the end is ignored silently: no song and no box.
    QMetaObject::invokeMethod(&window, "addLocalToPlaylist", Q_ARG(int, 7));
    QCOMPARE(player->playlist().size(), 1);
    QCOMPARE(m_closer.count(), 0);
}

void TestLocalPage::removeDropsTheChosenEntry_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("removedTitle");
    QTest::newRow("whole library") << QString() << 1 << QString();
    // The row indexes the sorted search result; the library entry behind it must go, not the one
    // at the same position of the library.
    QTest::newRow("search result") << QStringLiteral("lov") << 1 << QStringLiteral("Star");
}

// Removal always takes one entry out of the library and refreshes the rows. With no keyword, the
// expected title is whichever row sits at that position.
void TestLocalPage::removeDropsTheChosenEntry()
{
    QFETCH(QString, keyword);
    QFETCH(int, row);
    QFETCH(QString, removedTitle);
    MainWindow window;
    QVERIFY(scanInto(window, m_fiveFolder));
    auto *list = window.findChild<QListWidget *>(QStringLiteral("localMusicList"));
    auto *manager = window.findChild<LocalMusicManager *>();
    QTRY_COMPARE(list->count(), 5);
    if (removedTitle.isEmpty())
        removedTitle = rowTitles(list).at(row);
    if (!keyword.isEmpty()) {
        searchLocally(window, keyword);
        // Under the "lov" filter, row 1 is Star.
        QVERIFY(list->item(row)->text().startsWith(removedTitle + QStringLiteral(" - ")));
    }
    const int shownBefore = list->count();

    QVERIFY(triggerRowMenu(list, row, QStringLiteral("从列表中移除")));
    // The library drops from five entries to four, and no entry with the removed title remains.
    QCOMPARE(manager->musicFiles().size(), 4);
    for (const LocalMusicFile &file : manager->musicFiles())
        QVERIFY2(file.title != removedTitle, qPrintable(file.title));
    QTRY_COMPARE(list->count(), shownBefore - 1);
    for (const QString &text : rowTexts(list))
        QVERIFY(!text.startsWith(removedTitle + QStringLiteral(" - ")));
}

// Clearing while a filter is active empties both list and library, removes the stored list keys
// and keeps the stored scan folder.
void TestLocalPage::clearEmptiesListAndKeepsScanFolder()
{
    MainWindow window;
    QVERIFY(scanInto(window, m_threeFolder));
    QSettings settings;
    QVERIFY(settings.contains(QStringLiteral("localMusic/musicFiles")));
    auto *list = window.findChild<QListWidget *>(QStringLiteral("localMusicList"));

    // Clear while a search result is shown: the cleared library must not stay listed.
    window.findChild<QComboBox *>(QStringLiteral("searchModeCombo"))->setCurrentIndex(1);
    auto *search = window.findChild<QLineEdit *>(QStringLiteral("searchInput"));
    search->setText(QStringLiteral("a"));
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY(list->count() > 0);

    // The confirmation box is answered Yes.
    m_closer.setAnswer(QMessageBox::Yes);
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("clearLocalBtn")), Qt::LeftButton);
    // Empty at once after the click, and still empty after waiting, so no later refresh brings the
    // old filtered rows back.
    QCOMPARE(list->count(), 0);
    QCOMPARE(statusText(window), QStringLiteral("本地音乐列表已清除"));
    QTRY_COMPARE(list->count(), 0);
    // Re-reads the store, so the removal made through the window's own QSettings is seen.
    settings.sync();
    QVERIFY(!settings.contains(QStringLiteral("localMusic/musicFiles")));
    QVERIFY(!settings.contains(QStringLiteral("localMusic/fileCount")));
    QCOMPARE(settings.value(QStringLiteral("localMusic/scanPath")).toString(), m_threeFolder);
}

void TestLocalPage::emptyLibraryNoticeSaysWhatToDo_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("Chinese") << QStringLiteral(
        "zh") << QStringLiteral("本地音乐库是空的。点击“选择目录”选一个音乐文件夹，或者把音乐文件拖到窗口上。");
    QTest::newRow("English") << QStringLiteral("en")
                             << QStringLiteral("Your local library is empty. Click “Choose Directory” to pick a music "
                                               "folder, or drag music files onto the window.");
}

// An empty page names the buttons that fill it; the notice goes once there are rows.
void TestLocalPage::emptyLibraryNoticeSaysWhatToDo()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QSettings().setValue(QStringLiteral("language"), language);
    MainWindow window;
    // Shown, and switched to page 4, so that isVisible can report the notice's real state.
    window.show();
    window.findChild<QStackedWidget *>(QStringLiteral("centralStack"))->setCurrentIndex(4);
    auto *notice = window.findChild<QWidget *>(QStringLiteral("localNotice"));
    auto *noticeText = window.findChild<QLabel *>(QStringLiteral("localNoticeText"));
    QVERIFY(notice && noticeText);
    QTRY_VERIFY(notice->isVisible());
    QCOMPARE(noticeText->text(), text);
    QVERIFY(scanInto(window, m_threeFolder));
    // Once a scan fills the list, the notice hides.
    QTRY_VERIFY(!notice->isVisible());
}

// A file the player cannot decode is listed greyed, with the reason as its tool tip; a file
// that plays (tagged, or untagged but with audio) is not.
void TestLocalPage::undecodableFilesAreMarked()
{
    MainWindow window;
    QVERIFY(scanInto(window, m_brokenFolder));
    auto *list = window.findChild<QListWidget *>(QStringLiteral("localMusicList"));
    QTRY_COMPARE(list->count(), 4);
    QStringList marked;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        const QString title = item->text().section(QStringLiteral(" - "), 0, 0);
        // Gray text marks a row as undecodable. The flag under UserRole + 3 and a non-empty tool
        // tip must agree with it.
        const bool greyed = item->foreground().color() == QColor(Qt::gray);
        // The style sheets colour the rows themselves: the dimmed state is what they can follow.
        QCOMPARE(item->data(Qt::UserRole + 3).toBool(), greyed);
        QCOMPARE(greyed, !item->toolTip().isEmpty());
        if (greyed) {
            QCOMPARE(item->toolTip(), QStringLiteral("无法解码这个文件（已损坏或不是音频），不能播放"));
            marked.append(title);
        }
    }
    marked.sort();
    // The junk .mp3 and silence.wav are marked. good.flac and short.wav, untagged but with audio,
    // are not.
    QCOMPARE(marked, (QStringList { QStringLiteral("broken"), QStringLiteral("silence") }));
}

void TestLocalPage::undecodableFilesAreNeverQueued_data()
{
    QTest::addColumn<QString>("title"); // the row acted on
    QTest::addColumn<QString>("action"); // a row menu entry, or "double click"
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<QString>("status");
    // The refusal message names the file's title.
    const QString refused = QStringLiteral("无法播放“broken”：音频文件已损坏或格式不受支持");
    for (const char *action : { "double click", "播放", "下一首播放", "添加到播放列表" })
        QTest::addRow("broken: %s", action) << "broken" << QString::fromUtf8(action) << QStringList {} << refused;
    QTest::newRow("silence: add") << "silence"
                                  << "添加到播放列表" << QStringList {}
                                  << QStringLiteral("无法播放“silence”：音频文件已损坏或格式不受支持");
    // Playing a good row queues the shown rows, in their order, without the two that cannot play.
    QTest::newRow("good: double click") << "Good"
                                        << "double click" << QStringList { "short", "Good" }
                                        << QStringLiteral("正在播放: Good（跳过了 2 个无法解码的文件）");
    QTest::newRow("good: add") << "Good"
                               << "添加到播放列表" << QStringList { "Good" } << QStringLiteral("已添加: Good");
}

void TestLocalPage::undecodableFilesAreNeverQueued()
{
    QFETCH(QString, title);
    QFETCH(QString, action);
    QFETCH(QStringList, queue);
    QFETCH(QString, status);
    MainWindow window;
    QVERIFY(scanInto(window, m_brokenFolder));
    auto *list = window.findChild<QListWidget *>(QStringLiteral("localMusicList"));
    auto *player = window.findChild<MusicPlayer *>();
    QTRY_COMPARE(list->count(), 4);
    // Rows are found by title because their positions come from sorting.
    const int row = int(rowTitles(list).indexOf(title));
    QVERIFY(row >= 0);
    m_closer.clear();
    QString after;
    if (action == QLatin1String("double click")) {
        emit list->itemDoubleClicked(list->item(row));
        after = statusText(window);
    } else {
        QVERIFY(triggerRowMenu(list, row, action, &after));
    }
    QStringList queued;
    for (const Song &song : player->playlist())
        queued.append(song.title);
    QCOMPARE(queued, queue);
    QCOMPARE(after, status);
    // A note, not a box.
    QCOMPARE(m_closer.count(), 0);
    player->stop();
}

void TestLocalPage::activeFilterIsShownAndCounted_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("tab");
    // The notice reads shown and total counts, and the tab reads shown/total. A keyword with no
    // matches still shows the bar, with 0.
    QTest::newRow("some match") << "zh"
                                << "lov"
                                << "筛选“lov”：显示 3 首，共 5 首"
                                << "本地音乐 (3/5)";
    QTest::newRow("none match") << "zh"
                                << "zzz"
                                << "没有与“zzz”匹配的本地歌曲（共 5 首）"
                                << "本地音乐 (0/5)";
    QTest::newRow("English") << "en"
                             << "lov"
                             << "Filter “lov”: showing 3 of 5 songs"
                             << "Local Music (3/5)";
}

// A filter left active is said on the page with a button that ends it, and the local tab counts
// what shows of all.
void TestLocalPage::activeFilterIsShownAndCounted()
{
    QFETCH(QString, language);
    QFETCH(QString, keyword);
    QFETCH(QString, notice);
    QFETCH(QString, tab);
    QSettings().setValue(QStringLiteral("language"), language);
    MainWindow window;
    window.show();
    QVERIFY(scanInto(window, m_fiveFolder));
    auto *list = window.findChild<QListWidget *>(QStringLiteral("localMusicList"));
    QTRY_COMPARE(list->count(), 5);
    // The tab text before any filter, to compare with after the clear.
    const QString wholeTab = localTabText(window);
    auto *bar = window.findChild<QWidget *>(QStringLiteral("localFilterNotice"));
    QVERIFY(bar);
    QVERIFY(!bar->isVisible());

    searchLocally(window, keyword);
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("localFilterNoticeText"))->text(), notice);
    QTRY_COMPARE(localTabText(window), tab);
    // No "nothing found" box: the page says it.
    QCOMPARE(m_closer.count(), 0);

    auto *clear = window.findChild<QPushButton *>(QStringLiteral("localFilterNoticeButton"));
    QVERIFY(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(list->count(), 5);
    QVERIFY(!bar->isVisible());
    QTRY_COMPARE(localTabText(window), wholeTab);
    // The box no longer holds a text that would filter again.
    QVERIFY(window.findChild<QLineEdit *>(QStringLiteral("searchInput"))->text().isEmpty());
}

// A removal while a filter is active leaves the filter on the rest of the library.
void TestLocalPage::filterFollowsTheLibrary()
{
    MainWindow window;
    QVERIFY(scanInto(window, m_fiveFolder));
    auto *list = window.findChild<QListWidget *>(QStringLiteral("localMusicList"));
    QTRY_COMPARE(list->count(), 5);
    searchLocally(window, QStringLiteral("lov"));
    QCOMPARE(rowTitles(list), (QStringList { "Love Song", "Star", "Sun" }));
    QVERIFY(triggerRowMenu(list, 0, QStringLiteral("从列表中移除")));
    QTRY_COMPARE(rowTitles(list), (QStringList { "Star", "Sun" }));
    QTRY_COMPARE(localTabText(window), QStringLiteral("本地音乐 (2/4)"));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("localFilterNoticeText"))->text(),
        QStringLiteral("筛选“lov”：显示 2 首，共 4 首"));
}

// Each answer sees exactly one confirmation box. Yes empties rows, library and the stored list. No
// keeps all three rows.
void TestLocalPage::clearAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("rowsAfter");
    QTest::newRow("yes clears") << int(QMessageBox::Yes) << 0;
    QTest::newRow("no keeps") << int(QMessageBox::No) << 3;
}

void TestLocalPage::clearAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(int, rowsAfter);
    MainWindow window;
    QVERIFY(scanInto(window, m_threeFolder));
    auto *list = window.findChild<QListWidget *>(QStringLiteral("localMusicList"));
    QTRY_COMPARE(list->count(), 3);
    m_closer.clear();
    m_closer.setAnswer(QMessageBox::StandardButton(answer));
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("clearLocalBtn")), Qt::LeftButton);
    QCOMPARE(m_closer.texts(), QStringList { QStringLiteral("确定要清除本地音乐列表吗？磁盘上的文件不会被删除。") });
    QCOMPARE(list->count(), rowsAfter);
    QCOMPARE(window.findChild<LocalMusicManager *>()->musicFiles().size(), rowsAfter);
    // The stored list key exists exactly when the library still has entries.
    QCOMPARE(QSettings().contains(QStringLiteral("localMusic/musicFiles")), rowsAfter > 0);
}

QTEST_MAIN(TestLocalPage)
#include "tst_localpage.moc"
