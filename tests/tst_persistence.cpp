#include "librarystore.h"
#include "localmusicmanager.h"
#include "mainwindow.h"
#include "modalboxcloser.h"
#include "prefs_windowkit.h"
#include "settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace WindowKit;

namespace {

const QString ScanPathKey = QStringLiteral("localMusic/scanPath");
const QString MusicFilesKey = QStringLiteral("localMusic/musicFiles");
const QString FileCountKey = QStringLiteral("localMusic/fileCount");

QVariantMap storedEntry(const QString &path, const QString &title)
{
    return { { QStringLiteral("filePath"), path }, { QStringLiteral("fileName"), QFileInfo(path).fileName() },
        { QStringLiteral("title"), title }, { QStringLiteral("artist"), QStringLiteral("stored artist") },
        { QStringLiteral("album"), QString() }, { QStringLiteral("duration"), 999 },
        { QStringLiteral("fileType"), QStringLiteral("flac") } };
}

// The library as the store holds it.
QStringList storedPaths()
{
    return storedLibraryPaths();
}

// The library an older version kept in the settings: how a first start finds it.
void storeInSettings(const QVariantList &entries, const QVariant &count)
{
    QSettings settings;
    settings.setValue(MusicFilesKey, entries);
    if (count.isValid())
        settings.setValue(FileCountKey, count);
}

bool settingsHoldLibrary()
{
    QSettings settings;
    return settings.contains(MusicFilesKey) || settings.contains(FileCountKey);
}

bool setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace

// The local library across restarts: what is written, when, and what a restart brings back.
class TestPersistence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void scanStoresEveryEntryWithItsStamp();
    void restartDropsVanishedFilesAndProbesTheRest();
    void restoreTrustsTheListOverTheCount_data();
    void restoreTrustsTheListOverTheCount();
    void missingMusicFolderKeepsTheLibrary();
    void emptyScanKeepsTheStoredList();
    void destructionSavesTheLibrary();
    void clearSurvivesRestartAndKeepsTheFolder();
    void removingTheLastEntrySurvivesRestart();
    void vanishedFilesAreKeptUnreadableEntriesDropped();
    void carryOverIsCompleteAndRepeatable();
    void carryOverIntoABrokenStoreKeepsTheSettings();
    void onlyChangedFilesAreReadAgain_data();
    void onlyChangedFilesAreReadAgain();
    void damagedStoreIsSetAsideAndRebuilt();
    void scanDuringRestoreReplacesTheLibrary();
    void closingMidScanKeepsTheStoredList();

private:
    // Copies the fixture files into a fresh folder, so a test may delete some.
    QString freshFolder(int files);
    bool scanInto(MainWindow &window, const QString &folder);
    static QListWidget *list(MainWindow &window)
    {
        return window.findChild<QListWidget *>(QStringLiteral("localMusicList"));
    }

    QTemporaryDir m_dir;
    QStringList m_sources; // tagged: "Song 1" by "Artist 1" ...
    int m_folders = 0;
    ModalBoxCloser m_closer;
};

void TestPersistence::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Velora"));
    QCoreApplication::setApplicationName(QStringLiteral("VeloraPlayer"));
    QVERIFY(m_dir.isValid());
    QList<TaggedAudio> audio;
    for (int i = 1; i <= 3; ++i) {
        const QString path = m_dir.filePath(QStringLiteral("source%1.flac").arg(i));
        audio.append({ path, QStringLiteral("Song %1").arg(i), QStringLiteral("Artist %1").arg(i),
            QStringLiteral("Album %1").arg(i), 65 });
        m_sources.append(path);
    }
    QVERIFY(writeTaggedAudio(audio));
    m_closer.start();
}

void TestPersistence::init()
{
    clearSettings();
}

QString TestPersistence::freshFolder(int files)
{
    const QString folder = m_dir.filePath(QStringLiteral("folder%1").arg(++m_folders));
    QDir().mkpath(folder);
    for (int i = 0; i < files; ++i)
        QFile::copy(m_sources.at(i), folder + QStringLiteral("/%1.flac").arg(i + 1));
    return folder;
}

bool TestPersistence::scanInto(MainWindow &window, const QString &folder)
{
    auto *manager = window.findChild<LocalMusicManager *>();
    bool finished = false;
    QMetaObject::Connection connection
        = connect(manager, &LocalMusicManager::scanFinished, this, [&finished] { finished = true; });
    window.setFolderChooser([folder](QWidget *) { return folder; });
    QMetaObject::invokeMethod(&window, "selectMusicFolder");
    const bool ok = QTest::qWaitFor([&finished] { return finished; }, 20000);
    disconnect(connection);
    return ok;
}

void TestPersistence::scanStoresEveryEntryWithItsStamp()
{
    const QString folder = freshFolder(2);
    MainWindow window;
    QVERIFY(scanInto(window, folder));

    QTRY_COMPARE(storedPaths().size(), 2);
    QSettings settings;
    QCOMPARE(settings.value(ScanPathKey).toString(), folder);
    // The settings hold preferences only.
    QVERIFY(!settingsHoldLibrary());
    const QList<LocalMusicFile> stored = storedLibrary();
    const QList<LocalMusicFile> &library = window.findChild<LocalMusicManager *>()->musicFiles();
    QCOMPARE(stored.size(), library.size());
    for (int i = 0; i < stored.size(); ++i) {
        const LocalMusicFile &file = library.at(i);
        const LocalMusicFile &row = stored.at(i);
        QCOMPARE(row.filePath, file.filePath);
        QCOMPARE(row.fileName, file.fileName);
        QCOMPARE(row.title, file.title);
        QCOMPARE(row.artist, file.artist);
        QCOMPARE(row.album, file.album);
        QCOMPARE(row.duration, 65);
        QCOMPARE(row.fileType, QStringLiteral("flac"));
        QVERIFY(file.title.startsWith(QStringLiteral("Song ")));
        const LibraryStore::FileStamp stamp = LibraryStore::stampOf(file.filePath);
        QCOMPARE(row.fileSize, stamp.size);
        QCOMPARE(row.modifiedMs, stamp.modifiedMs);
    }
}

void TestPersistence::restartDropsVanishedFilesAndProbesTheRest()
{
    const QString folder = freshFolder(3);
    const QString gone = folder + QStringLiteral("/2.flac");
    // Carried over from the settings: stored metadata that the files contradict, and no stamps,
    // so every file is read again.
    QSettings().setValue(ScanPathKey, folder);
    storeInSettings(QVariantList { storedEntry(folder + QStringLiteral("/1.flac"), QStringLiteral("old 1")),
                        storedEntry(gone, QStringLiteral("old 2")),
                        storedEntry(folder + QStringLiteral("/3.flac"), QStringLiteral("old 3")) },
        3);
    QVERIFY(QFile::remove(gone));

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("文件已不存在:.*2\\.flac")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("从设置中加载了\\W+2\\W+首本地音乐文件")));
    MainWindow window;
    auto *manager = window.findChild<LocalMusicManager *>();
    QCOMPARE(manager->scanPath(), folder);
    // Saved as soon as the restore has read the files, before the window goes. Reading them
    // again and the write on the store's thread outlasted the default wait under the sanitizers
    // on a loaded machine.
    QTRY_COMPARE_WITH_TIMEOUT(
        storedPaths(), (QStringList { folder + QStringLiteral("/1.flac"), folder + QStringLiteral("/3.flac") }), 30000);
    QCOMPARE(manager->musicFiles().size(), 2);
    QTRY_COMPARE(manager->musicFiles().at(0).title, QStringLiteral("Song 1"));
    QTRY_COMPARE(manager->musicFiles().at(1).title, QStringLiteral("Song 3"));
    QCOMPARE(manager->musicFiles().at(1).duration, 65);

    QTRY_COMPARE(storedLibrary().value(1).title, QStringLiteral("Song 3"));
    QVERIFY(!settingsHoldLibrary());

    QTRY_COMPARE(rowTexts(list(window)),
        (QStringList { QStringLiteral("Song 1 - Artist 1  [01:05]"), QStringLiteral("Song 3 - Artist 3  [01:05]") }));
    // The restore starts no scan.
    QVERIFY(!manager->isScanning());
}

void TestPersistence::restoreTrustsTheListOverTheCount_data()
{
    QTest::addColumn<QVariant>("count");
    QTest::addColumn<int>("loaded");
    // Only a count that reads as 0 says "nothing stored"; any other count defers to the list.
    QTest::newRow("zero") << QVariant(0) << 0;
    QTest::newRow("absent") << QVariant() << 2;
    QTest::newRow("negative") << QVariant(-1) << 2;
    QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << 2;
    QTest::newRow("2^31") << QVariant(qlonglong(1) << 31) << 2;
    QTest::newRow("10^12") << QVariant(qlonglong(1000000000000)) << 2;
    QTest::newRow("10^12 as text") << QVariant(QStringLiteral("1000000000000")) << 2;
}

void TestPersistence::restoreTrustsTheListOverTheCount()
{
    QFETCH(QVariant, count);
    QFETCH(int, loaded);
    const QString folder = freshFolder(2);
    const QVariantList stored { storedEntry(folder + QStringLiteral("/1.flac"), QStringLiteral("a")),
        storedEntry(folder + QStringLiteral("/2.flac"), QStringLiteral("b")) };
    storeInSettings(stored, count);
    MainWindow window;
    QTRY_COMPARE(window.findChild<LocalMusicManager *>()->musicFiles().size(), loaded);
    QTRY_COMPARE(list(window)->count(), loaded);
    // The stored list is never lost over its count: carried over whole, or left where it is.
    if (loaded > 0) {
        QTRY_COMPARE(storedPaths().size(), 2);
        QTRY_VERIFY(!settingsHoldLibrary());
    } else {
        QCOMPARE(QSettings().value(MusicFilesKey).toList().size(), 2);
    }
}

// An unmounted drive: the stored library stays, its entries marked unavailable, and comes back
// whole once the folder is there again.
void TestPersistence::missingMusicFolderKeepsTheLibrary()
{
    const QString folder = freshFolder(3);
    {
        MainWindow window;
        QVERIFY(scanInto(window, folder));
    }
    const QString away = folder + QStringLiteral("-unmounted");
    QVERIFY(QDir().rename(folder, away));
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("不可用.*3")));
        MainWindow window;
        auto *manager = window.findChild<LocalMusicManager *>();
        QTRY_COMPARE(manager->musicFiles().size(), 3);
        QTRY_COMPARE(list(window)->count(), 3);
        for (const LocalMusicFile &file : manager->musicFiles()) {
            QVERIFY(!file.available);
            QVERIFY(file.title.startsWith(QStringLiteral("Song ")));
        }
        QCOMPARE(list(window)->item(0)->foreground().color(), QColor(Qt::gray));
        QCOMPARE(storedPaths().size(), 3);
        // A scan of the missing folder keeps the library too.
        QMetaObject::invokeMethod(&window, "scanLocalMusic");
        QCOMPARE(manager->musicFiles().size(), 3);
    }
    QCOMPARE(storedPaths().size(), 3);

    QVERIFY(QDir().rename(away, folder));
    MainWindow window;
    auto *manager = window.findChild<LocalMusicManager *>();
    QTRY_COMPARE(manager->musicFiles().size(), 3);
    for (const LocalMusicFile &file : manager->musicFiles())
        QVERIFY(file.available);
    QCOMPARE(storedPaths().size(), 3);
}

void TestPersistence::emptyScanKeepsTheStoredList()
{
    const QString folder = freshFolder(2);
    const QString empty = freshFolder(0);
    {
        MainWindow window;
        QVERIFY(scanInto(window, folder));
    }
    {
        MainWindow window;
        QTRY_COMPARE(window.findChild<LocalMusicManager *>()->musicFiles().size(), 2);
        QVERIFY(scanInto(window, empty));
        QVERIFY(window.findChild<LocalMusicManager *>()->musicFiles().isEmpty());
        QCOMPARE(QSettings().value(ScanPathKey).toString(), empty);
    }
    QCOMPARE(storedPaths().size(), 2);
    MainWindow window;
    QTRY_COMPARE(window.findChild<LocalMusicManager *>()->musicFiles().size(), 2);
    QCOMPARE(window.findChild<LocalMusicManager *>()->scanPath(), empty);
}

void TestPersistence::destructionSavesTheLibrary()
{
    const QString folder = freshFolder(3);
    {
        MainWindow window;
        QVERIFY(scanInto(window, folder));
        QTRY_COMPARE(list(window)->count(), 3);
        QTRY_COMPARE(storedPaths().size(), 3);
        // A removal is not written at once; the window writes it when it goes.
        QVERIFY(triggerRowMenu(list(window), 0, QStringLiteral("从列表中移除")));
        QCOMPARE(storedPaths().size(), 3);
    }
    QCOMPARE(storedPaths().size(), 2);
    MainWindow window;
    QTRY_COMPARE(window.findChild<LocalMusicManager *>()->musicFiles().size(), 2);
}

void TestPersistence::clearSurvivesRestartAndKeepsTheFolder()
{
    const QString folder = freshFolder(2);
    {
        MainWindow window;
        QVERIFY(scanInto(window, folder));
        // Clear asks first.
        m_closer.setAnswer(QMessageBox::Yes);
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("clearLocalBtn")), Qt::LeftButton);
        m_closer.setAnswer(QMessageBox::NoButton);
        QVERIFY(window.findChild<LocalMusicManager *>()->musicFiles().isEmpty());
    }
    MainWindow window;
    auto *manager = window.findChild<LocalMusicManager *>();
    QVERIFY(manager->musicFiles().isEmpty());
    QCOMPARE(manager->scanPath(), folder);
    // The stored folder is scanned again without asking.
    int asks = 0;
    window.setFolderChooser([&asks](QWidget *) {
        ++asks;
        return QString();
    });
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("scanLocalBtn")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(list(window)->count(), 2, 20000);
    QCOMPARE(asks, 0);
}

void TestPersistence::removingTheLastEntrySurvivesRestart()
{
    const QString folder = freshFolder(1);
    {
        MainWindow window;
        QVERIFY(scanInto(window, folder));
        QTRY_COMPARE(list(window)->count(), 1);
        QVERIFY(triggerRowMenu(list(window), 0, QStringLiteral("从列表中移除")));
        QTRY_COMPARE(list(window)->count(), 0);
    }
    // An empty library writes nothing when saved; the removed file must not come back.
    MainWindow window;
    QVERIFY(window.findChild<LocalMusicManager *>()->musicFiles().isEmpty());
    QCOMPARE(window.findChild<LocalMusicManager *>()->scanPath(), folder);
}

void TestPersistence::vanishedFilesAreKeptUnreadableEntriesDropped()
{
    // Only unreadable elements: nothing is loaded, and nothing is rewritten over them.
    storeInSettings(QVariantList { QVariant(QStringLiteral("not a map")), QVariant(7) }, 2);
    {
        MainWindow window;
        QTest::qWait(50);
        QVERIFY(window.findChild<LocalMusicManager *>()->musicFiles().isEmpty());
        QCOMPARE(QSettings().value(MusicFilesKey).toList().size(), 2);
    }
    // Every stored file gone is most of them gone: they may be on a drive that is away, so
    // they are kept (unavailable) and only the unreadable element is dropped.
    storeInSettings(QVariantList { storedEntry(m_dir.filePath(QStringLiteral("none.flac")), QStringLiteral("x")),
                        QVariant(QStringLiteral("not a map")) },
        2);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("1.*暂时无法访问")));
    MainWindow window;
    auto *manager = window.findChild<LocalMusicManager *>();
    QTRY_COMPARE(manager->musicFiles().size(), 1);
    QVERIFY(!manager->musicFiles().first().available);
    QTRY_COMPARE(storedPaths(), QStringList { m_dir.filePath(QStringLiteral("none.flac")) });
}

// The first start after an older version: the library moves from the settings into the store,
// and the settings keys go only once the store holds every entry. A start cut short before it
// heard so leaves both; the next one carries over again, to the same result.
void TestPersistence::carryOverIsCompleteAndRepeatable()
{
    const QString folder = freshFolder(3);
    QVariantList entries;
    for (int i = 1; i <= 3; ++i)
        entries.append(storedEntry(folder + QStringLiteral("/%1.flac").arg(i), QStringLiteral("t%1").arg(i)));
    storeInSettings(entries, 3);
    {
        // Gone before the carry-over was heard of.
        MainWindow window;
    }
    QVERIFY(settingsHoldLibrary());
    QCOMPARE(QSettings().value(MusicFilesKey).toList().size(), 3);
    QCOMPARE(storedPaths().size(), 3);

    for (int start = 0; start < 2; ++start) {
        MainWindow window;
        auto *manager = window.findChild<LocalMusicManager *>();
        QTRY_COMPARE(list(window)->count(), 3);
        QTRY_VERIFY(!settingsHoldLibrary());
        QTRY_COMPARE(manager->musicFiles().at(2).title, QStringLiteral("Song 3"));
        QTRY_COMPARE(storedPaths(),
            (QStringList { folder + QStringLiteral("/1.flac"), folder + QStringLiteral("/2.flac"),
                folder + QStringLiteral("/3.flac") }));
    }
    // The settings file is small again: a preference change writes no library.
    Settings settings;
    settings.setDarkMode(true);
    settings.sync();
    QVERIFY(!settingsHoldLibrary());
    QVERIFY(QFileInfo(settings.fileName()).size() < 4096);
}

// A store that cannot be opened: the library of the settings is shown and stays in the settings.
void TestPersistence::carryOverIntoABrokenStoreKeepsTheSettings()
{
    const QString folder = freshFolder(2);
    storeInSettings(QVariantList { storedEntry(folder + QStringLiteral("/1.flac"), QStringLiteral("a")),
                        storedEntry(folder + QStringLiteral("/2.flac"), QStringLiteral("b")) },
        2);
    // A folder where the store's file belongs: it cannot be opened, nor is it renamed.
    QVERIFY(QDir().mkpath(LibraryStore::defaultPath()));
    {
        m_closer.clear();
        MainWindow window;
        QTRY_COMPARE(list(window)->count(), 2);
        QTRY_VERIFY(!m_closer.texts().filter(QStringLiteral("无法")).isEmpty());
    }
    QVERIFY(settingsHoldLibrary());
    QCOMPARE(QSettings().value(MusicFilesKey).toList().size(), 2);
    QVERIFY(QFileInfo(LibraryStore::defaultPath()).isDir());
    QVERIFY(QDir(LibraryStore::defaultPath()).removeRecursively());
}

// Rows come from the store; a file is read again only when its size or modification time
// changed since it was stored, whether at a restart or at a rescan.
void TestPersistence::onlyChangedFilesAreReadAgain_data()
{
    QTest::addColumn<bool>("rescan");
    QTest::newRow("restart") << false;
    QTest::newRow("rescan") << true;
}

void TestPersistence::onlyChangedFilesAreReadAgain()
{
    QFETCH(bool, rescan);
    const QString folder = freshFolder(3);
    const QString same = folder + QStringLiteral("/1.flac");
    const QString changed = folder + QStringLiteral("/2.flac");
    const QString gone = folder + QStringLiteral("/3.flac");
    {
        MainWindow window;
        QVERIFY(scanInto(window, folder));
    }
    QCOMPARE(storedPaths().size(), 3);

    // New tags of the same length in both files; the first gets its stamp back, so only a read
    // of the file could notice.
    const LibraryStore::FileStamp before = LibraryStore::stampOf(same);
    QVERIFY(writeTaggedAudio(
        { { same, QStringLiteral("Newt 1"), QStringLiteral("Artist 1"), QStringLiteral("Album 1"), 65 },
            { changed, QStringLiteral("Newt 2"), QStringLiteral("Artist 2"), QStringLiteral("Album 2"), 65 } }));
    QCOMPARE(LibraryStore::stampOf(same).size, before.size);
    QVERIFY(setModified(same, QDateTime::fromMSecsSinceEpoch(before.modifiedMs)));
    QCOMPARE(LibraryStore::stampOf(same).modifiedMs, before.modifiedMs);
    QVERIFY(setModified(changed, QDateTime::fromMSecsSinceEpoch(before.modifiedMs + 5000)));
    QVERIFY(QFile::remove(gone));

    MainWindow window;
    auto *manager = window.findChild<LocalMusicManager *>();
    QTRY_COMPARE(list(window)->count(), 2);
    if (rescan)
        QVERIFY(scanInto(window, folder));
    QTRY_COMPARE(manager->musicFiles().size(), 2);
    QTRY_COMPARE(manager->musicFiles().at(1).title, QStringLiteral("Newt 2"));
    QCOMPARE(manager->musicFiles().at(0).filePath, same);
    QCOMPARE(manager->musicFiles().at(0).title, QStringLiteral("Song 1"));
    QTRY_COMPARE(rowTexts(list(window)),
        (QStringList { QStringLiteral("Song 1 - Artist 1  [01:05]"), QStringLiteral("Newt 2 - Artist 2  [01:05]") }));
    QTRY_COMPARE(storedPaths(), (QStringList { same, changed }));
    QTRY_COMPARE(storedLibrary().value(1).title, QStringLiteral("Newt 2"));
    QCOMPARE(storedLibrary().value(1).modifiedMs, before.modifiedMs + 5000);
}

// A store that is no database of ours: reported, set aside untouched, and a scan rebuilds it.
void TestPersistence::damagedStoreIsSetAsideAndRebuilt()
{
    const QString folder = freshFolder(2);
    const QString path = LibraryStore::defaultPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QByteArray junk("this is no library, just some bytes\n");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(junk);
    }
    QSettings().setValue(ScanPathKey, folder);

    m_closer.clear();
    MainWindow window;
    QTRY_VERIFY(!m_closer.texts().filter(QStringLiteral("损坏")).isEmpty());
    const QStringList aside
        = QDir(QFileInfo(path).absolutePath())
              .entryList({ QFileInfo(path).fileName() + QStringLiteral(".damaged-*") }, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QFile kept(QFileInfo(path).absolutePath() + u'/' + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), junk);
    QVERIFY(window.findChild<LocalMusicManager *>()->musicFiles().isEmpty());

    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("scanLocalBtn")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(list(window)->count(), 2, 20000);
    QTRY_COMPARE(storedPaths().size(), 2);
}

void TestPersistence::scanDuringRestoreReplacesTheLibrary()
{
    const QString stored = freshFolder(3);
    const QString scanned = freshFolder(1);
    QVariantList entries;
    for (int i = 1; i <= 3; ++i)
        entries.append(storedEntry(stored + QStringLiteral("/%1.flac").arg(i), QString()));
    storeInSettings(entries, 3);
    MainWindow window;
    // Chosen before the restore ran: the scan's library alone remains, nothing of the restore.
    QVERIFY(scanInto(window, scanned));
    QTest::qWait(50);
    auto *manager = window.findChild<LocalMusicManager *>();
    QCOMPARE(manager->musicFiles().size(), 1);
    QCOMPARE(manager->musicFiles().first().filePath, scanned + QStringLiteral("/1.flac"));
    QTRY_COMPARE(storedPaths(), QStringList { scanned + QStringLiteral("/1.flac") });
}

void TestPersistence::closingMidScanKeepsTheStoredList()
{
    const QString first = freshFolder(2);
    const QString second = freshFolder(3);
    {
        MainWindow window;
        QVERIFY(scanInto(window, first));
    }
    const QStringList stored = storedPaths();
    QCOMPARE(stored.size(), 2);
    {
        MainWindow window;
        QTRY_COMPARE(window.findChild<LocalMusicManager *>()->musicFiles().size(), 2);
        window.setFolderChooser([second](QWidget *) { return second; });
        QMetaObject::invokeMethod(&window, "selectMusicFolder");
        // Closed with the scan under way: it holds one file of three.
        QVERIFY(window.findChild<LocalMusicManager *>()->isScanning());
    }
    QCOMPARE(storedPaths(), stored);
}

QTEST_MAIN(TestPersistence)
#include "tst_persistence.moc"
