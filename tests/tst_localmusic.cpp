/*
 * Tests the local music manager against real files copied into a fresh temporary folder for each
 * test. The helpers put shipped samples or text files into that folder, and each test builds a
 * manager, runs a scan, an import or a single add, and checks the resulting list and signals.
 * SignalLog records every manager signal as a line in emission order, so a test can compare the
 * whole sequence at once. Scans advance one file per queued call, so tests either drive the event
 * loop by hand or wait with QTRY and QSignalSpy. Data-driven cases cover the suffix check,
 * conversion to Song and duration text.
 */
#include "localmusicmanager.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <utility>

namespace {

// Joins the VELORA_TEST_DATA_DIR macro, its local subfolder and name by string-literal
// concatenation, so callers pass a bare sample file name.
QString dataFile(const QString &name)
{
    return QStringLiteral(VELORA_TEST_DATA_DIR "/local/") + name;
}

// Copies a shipped test file to root/relativePath, making the folders on the way.
bool place(const QString &root, const QString &relativePath, const QString &source = QStringLiteral("tagged.mp3"))
{
    // Resolves relativePath against root, so a nested path such as "sub/e.ogg" lands below the
    // test folder.
    const QString target = QDir(root).filePath(relativePath);
    // The result of mkpath is not checked here. If the folder cannot be made, the copy below fails
    // and the caller's QVERIFY reports it.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy refuses to overwrite an existing target, so placing the same relative path twice
    // returns false.
    return QFile::copy(dataFile(source), target);
}

// Returns true only when the file opened and every byte was written. A short write counts as a
// failure, and the file closes when it goes out of scope.
bool writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Every signal of the manager as one line, in the order of emission.
class SignalLog : public QObject
{
public:
    // The manager becomes the parent, and each connection uses this log as context, so the lambdas
    // stop being called once the log is gone.
    explicit SignalLog(LocalMusicManager *manager)
        : QObject(manager)
    {
        connect(manager, &LocalMusicManager::scanStarted, this, [this] { lines << QStringLiteral("started"); });
        // Progress lines keep only the counts. The names go to progressNames, so tests can check
        // the first one against the start message and the rest against the library's file names.
        connect(manager, &LocalMusicManager::scanProgress, this, [this](int current, int total, const QString &name) {
            lines << QStringLiteral("progress %1/%2").arg(current).arg(total);
            progressNames << name;
        });
        connect(manager, &LocalMusicManager::scanFinished, this,
            [this](int total) { lines << QStringLiteral("finished %1").arg(total); });
        connect(manager, &LocalMusicManager::scanError, this, [this, manager](const QString &error) {
            lines << QStringLiteral("error");
            errors << error;
            // Records whether the manager still reported scanning at the moment the error was
            // emitted, which tells whether a handler could start another scan.
            scanningDuringError = manager->isScanning();
        });
        connect(
            manager, &LocalMusicManager::musicListChanged, this, [this] { lines << QStringLiteral("listChanged"); });
    }

    QStringList lines;
    QStringList progressNames;
    QStringList errors;
    // Starts true, so the false check in missingFolder passes only if an error handler actually
    // ran and saw an idle manager.
    bool scanningDuringError = true;
};

// Keeps library order, which the walk and import tests rely on.
QStringList fileNames(const QList<LocalMusicFile> &files)
{
    QStringList names;
    for (const LocalMusicFile &file : files)
        names << file.fileName;
    return names;
}

// Looks up the manager's QFileSystemWatcher child. When there is none, it returns a marker entry
// instead of an empty list, so an "is empty" or folder-list comparison fails rather than passing
// by accident.
QStringList watchedFolders(const LocalMusicManager &manager)
{
    const auto *watcher = manager.findChild<QFileSystemWatcher *>();
    return watcher ? watcher->directories() : QStringList { QStringLiteral("<no watcher>") };
}

} // namespace

class TestLocalMusic : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void scanOfExampleFolder();
    void scanProcessesOneFilePerTurn();
    void walkIsBreadthFirst();
    void emptyFolder();
    void missingFolder();
    void secondScanWhileScanningOnlyMovesThePath();
    void newScanReplacesLibrary();
    void linkLoopsAreWalkedOnce();
    void rawAacGetsTagsThroughFallback();
    void destroyedMidScan();
    void destroyedDuringFallbackProbe();

    void isSupportedFile_data();
    void isSupportedFile();
    void supportedFormatsInOrder();
    void addMusicFile();
    void importAddsBesideTheLibrary();
    void importsRunOneAfterAnother();
    void clearMusicList();
    void artistsAndAlbumsKeepOrderAndCase();
    void setScanPathRepointsWatcher();
    void toSong_data();
    void toSong();
    void formattedDuration_data();
    void formattedDuration();

private:
    // Held by pointer so init can replace it before every test. Replacing it destroys the previous
    // QTemporaryDir, which by default removes its folder and everything placed in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString root() const { return m_dir->path(); }
};

void TestLocalMusic::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Five entries, of which only three have a listed suffix. A.MP3 counts despite its upper-case
// suffix, while c.txt and the suffix-less d do not, so the total is 3. The subfolder's e.ogg is
// found too.
void TestLocalMusic::scanOfExampleFolder()
{
    QVERIFY(place(root(), QStringLiteral("A.MP3")));
    QVERIFY(place(root(), QStringLiteral("b.flac"), QStringLiteral("contributor.flac")));
    QVERIFY(writeText(QDir(root()).filePath(QStringLiteral("c.txt")), "text"));
    QVERIFY(writeText(QDir(root()).filePath(QStringLiteral("d")), "no extension"));
    QVERIFY(place(root(), QStringLiteral("sub/e.ogg"), QStringLiteral("tagged.ogg")));

    LocalMusicManager manager;
    SignalLog log(&manager);
    QSignalSpy finished(&manager, &LocalMusicManager::scanFinished);
    manager.startScan(root());
    QTRY_COMPARE(finished.count(), 1);

    // One progress line per file plus the initial 0/3, then finished with the count. listChanged
    // comes only after finished.
    QCOMPARE(log.lines,
        QStringList({ "started", "progress 0/3", "progress 1/3", "progress 2/3", "progress 3/3", "finished 3",
            "listChanged" }));
    // The first progress signal carries the fixed start message rather than a file name.
    QCOMPARE(log.progressNames.first(), QStringLiteral("开始扫描..."));
    QVERIFY(!manager.isScanning());

    // The folder's own files first (in listing order), then the level below.
    const QStringList names = fileNames(manager.musicFiles());
    QCOMPARE(names.size(), 3);
    // The order within one folder follows the file system's listing, so the two top-level files
    // are compared as a set. The file one level down must come after them.
    QCOMPARE(QSet<QString>(names.begin(), names.begin() + 2), QSet<QString>({ "A.MP3", "b.flac" }));
    QCOMPARE(names.at(2), QStringLiteral("e.ogg"));
    // Each later progress signal names the file just read, in the same order the files end up in
    // the library.
    QCOMPARE(log.progressNames.mid(1), names);

    // A lookup by name, because the position of A.MP3 among the top-level files is not fixed.
    const LocalMusicFile upper = manager.musicFiles().at(names.indexOf(QStringLiteral("A.MP3")));
    QCOMPARE(upper.filePath, QDir(root()).absoluteFilePath(QStringLiteral("A.MP3")));
    QCOMPARE(upper.fileType, QStringLiteral("mp3"));
    QCOMPARE(upper.title, QStringLiteral("Morning Song"));
    // The expected strings are the tag values stored in the samples. For b.flac, copied from
    // contributor.flac, the artist comes out as the contributor value.
    QCOMPARE(upper.artist, QStringLiteral("Album Artist"));
    QCOMPARE(upper.album, QStringLiteral("Local Album"));
    QCOMPARE(upper.genre, QStringLiteral("Jazz"));
    QCOMPARE(upper.trackNumber, 3);
    QCOMPARE(upper.year, 2019);
    QCOMPARE(manager.musicFiles().at(names.indexOf(QStringLiteral("b.flac"))).artist, QStringLiteral("Contrib Artist"));
}

// The first file is done before startScan returns; every further one needs a turn of the loop.
void TestLocalMusic::scanProcessesOneFilePerTurn()
{
    for (int i = 0; i < 3; ++i)
        QVERIFY(place(root(), QStringLiteral("song%1.mp3").arg(i)));

    LocalMusicManager manager;
    SignalLog log(&manager);
    manager.startScan(root());
    // The first file is read inside startScan itself. At that point the log already holds the 0/3
    // start and the 1/3 step for that file.
    QCOMPARE(manager.musicFiles().size(), 1);
    QVERIFY(manager.isScanning());
    QCOMPARE(log.lines, QStringList({ "started", "progress 0/3", "progress 1/3" }));

    QCoreApplication::processEvents(); // runs exactly the one queued call that is pending
    QCOMPARE(manager.musicFiles().size(), 2);
    // The remaining file needs one more queued turn, which QTRY_VERIFY provides while it waits.
    QTRY_VERIFY(!manager.isScanning());
    QCOMPARE(manager.musicFiles().size(), 3);
}

// The expected order is traced level by level. Level 0 is top.mp3. Level 1 is level1.mp3 and
// level1too.mp3 in listing order, so they are compared as a set. Then comes a/b/deeper.mp3 at
// level 2 and a/b/c/deepest.mp3 at level 3.
void TestLocalMusic::walkIsBreadthFirst()
{
    QVERIFY(place(root(), QStringLiteral("a/b/c/deepest.mp3")));
    QVERIFY(place(root(), QStringLiteral("a/b/deeper.mp3")));
    QVERIFY(place(root(), QStringLiteral("z/level1.mp3")));
    QVERIFY(place(root(), QStringLiteral("top.mp3")));
    QVERIFY(place(root(), QStringLiteral("a/level1too.mp3")));

    LocalMusicManager manager;
    QSignalSpy finished(&manager, &LocalMusicManager::scanFinished);
    manager.startScan(root());
    QTRY_COMPARE(finished.count(), 1);

    const QStringList names = fileNames(manager.musicFiles());
    QCOMPARE(names.size(), 5);
    QCOMPARE(names.first(), QStringLiteral("top.mp3"));
    QCOMPARE(QSet<QString>(names.begin() + 1, names.begin() + 3), QSet<QString>({ "level1.mp3", "level1too.mp3" }));
    QCOMPARE(names.mid(3), QStringList({ "deeper.mp3", "deepest.mp3" }));
}

// The folder holds only a text file and an empty subfolder. The library starts with one added file
// to show that a scan finding nothing still empties it.
void TestLocalMusic::emptyFolder()
{
    QVERIFY(writeText(QDir(root()).filePath(QStringLiteral("c.txt")), "text"));
    QVERIFY(QDir(root()).mkdir(QStringLiteral("nothing")));

    LocalMusicManager manager;
    manager.addMusicFile(dataFile(QStringLiteral("tagged.mp3")));
    SignalLog log(&manager);
    manager.startScan(root());

    // The whole empty scan completes inside startScan. It emits finished 0 but no listChanged,
    // even though the earlier file was dropped.
    QCOMPARE(log.lines, QStringList({ "started", "progress 0/0", "finished 0" }));
    QCOMPARE(log.progressNames, QStringList({ "开始扫描..." }));
    QVERIFY(!manager.isScanning());
    QVERIFY(manager.musicFiles().isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(log.lines.size(), 3); // nothing queued behind
}

// A scan of a path that does not exist reports an error instead of finishing.
void TestLocalMusic::missingFolder()
{
    const QString missing = QDir(root()).filePath(QStringLiteral("gone"));
    LocalMusicManager manager;
    manager.addMusicFile(dataFile(QStringLiteral("tagged.mp3")));
    SignalLog log(&manager);
    manager.startScan(missing);

    QCOMPARE(log.lines, QStringList({ "started", "error" }));
    // The error text is a fixed prefix followed by the path exactly as given.
    QCOMPARE(log.errors, QStringList({ "目录不存在: " + missing }));
    // Idle already while the error is handled, so the handler may start another scan.
    QVERIFY(!log.scanningDuringError);
    QVERIFY(!manager.isScanning());
    // An unmounted drive is no reason to forget the library.
    QCOMPARE(manager.musicFiles().size(), 1);
    // The scan path is still moved to the missing folder, but no watcher entry is made for it.
    QCOMPARE(manager.scanPath(), missing);
    QVERIFY(watchedFolders(manager).isEmpty());

    // A file is not a folder, and an empty path does not mean the working folder.
    const QString file = QDir(root()).filePath(QStringLiteral("file.mp3"));
    QVERIFY(place(root(), QStringLiteral("file.mp3")));
    manager.startScan(file);
    const QString workingFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root()));
    // The working folder is switched to root, which holds file.mp3. If an empty path were read as
    // the current folder, this scan would find that file.
    manager.startScan(QString());
    // The working folder is restored before any check, so a failed comparison cannot leave the
    // process in root.
    QVERIFY(QDir::setCurrent(workingFolder));
    // The empty path yields the prefix with nothing after it.
    QCOMPARE(log.errors, QStringList({ "目录不存在: " + missing, "目录不存在: " + file, "目录不存在: " }));
    QCOMPARE(manager.musicFiles().size(), 1);
    QVERIFY(!manager.isScanning());
}

// A second startScan during a scan does not restart anything. It only changes scanPath and the
// watched folder, while the first walk runs to its end.
void TestLocalMusic::secondScanWhileScanningOnlyMovesThePath()
{
    const QString first = QDir(root()).filePath(QStringLiteral("first"));
    const QString second = QDir(root()).filePath(QStringLiteral("second"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(place(first, QStringLiteral("a%1.mp3").arg(i)));
    QVERIFY(place(second, QStringLiteral("b.mp3")));

    LocalMusicManager manager;
    SignalLog log(&manager);
    manager.startScan(first);
    QVERIFY(manager.isScanning());
    // The first scan is still mid-walk here, because only its first file has been read.
    manager.startScan(second);
    QCOMPARE(manager.scanPath(), second);
    QCOMPARE(watchedFolders(manager), QStringList({ second }));

    QTRY_VERIFY(!manager.isScanning());
    // Flushes anything queued after the scan ended, so a late second scan would show up as another
    // "started" line.
    QCoreApplication::processEvents();
    QCOMPARE(log.lines.count(QStringLiteral("started")), 1);
    QCOMPARE(log.lines.count(QStringLiteral("finished 3")), 1);
    QCOMPARE(manager.musicFiles().size(), 3);
    // Every entry must come from the first folder, whose file names all start with 'a'.
    for (const LocalMusicFile &file : manager.musicFiles())
        QVERIFY2(file.fileName.startsWith(QLatin1Char('a')), qPrintable(file.fileName));
}

// A finished second scan replaces the library instead of appending, so only b.mp3 remains.
void TestLocalMusic::newScanReplacesLibrary()
{
    const QString first = QDir(root()).filePath(QStringLiteral("first"));
    const QString second = QDir(root()).filePath(QStringLiteral("second"));
    QVERIFY(place(first, QStringLiteral("a.mp3")));
    QVERIFY(place(second, QStringLiteral("b.mp3")));

    LocalMusicManager manager;
    QSignalSpy finished(&manager, &LocalMusicManager::scanFinished);
    manager.startScan(first);
    QTRY_COMPARE(finished.count(), 1);
    manager.startScan(second);
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(fileNames(manager.musicFiles()), QStringList({ "b.mp3" }));
}

// Links to folders are followed, but no real folder is entered twice.
void TestLocalMusic::linkLoopsAreWalkedOnce()
{
    // Sets up the links. back-to-top and self form loops. again reaches sub by a second path.
    // elsewhere leads out of the tree to c.mp3 and is followed. broken points at nothing and
    // yields no file.
    const QString tree = QDir(root()).filePath(QStringLiteral("tree"));
    const QString outside = QDir(root()).filePath(QStringLiteral("outside"));
    QVERIFY(place(tree, QStringLiteral("a.mp3")));
    QVERIFY(place(tree, QStringLiteral("sub/b.mp3")));
    QVERIFY(place(outside, QStringLiteral("c.mp3")));
    QVERIFY(QFile::link(tree, QDir(tree).filePath(QStringLiteral("sub/back-to-top"))));
    QVERIFY(QFile::link(QDir(tree).filePath(QStringLiteral("sub")), QDir(tree).filePath(QStringLiteral("sub/self"))));
    QVERIFY(QFile::link(QDir(tree).filePath(QStringLiteral("sub")), QDir(tree).filePath(QStringLiteral("again"))));
    QVERIFY(QFile::link(outside, QDir(tree).filePath(QStringLiteral("sub/elsewhere"))));
    QVERIFY(
        QFile::link(QDir(root()).filePath(QStringLiteral("nowhere")), QDir(tree).filePath(QStringLiteral("broken"))));

    LocalMusicManager manager;
    QSignalSpy finished(&manager, &LocalMusicManager::scanFinished);
    manager.startScan(tree);
    QTRY_COMPARE(finished.count(), 1);

    QStringList names = fileNames(manager.musicFiles());
    names.sort();
    QCOMPARE(names, QStringList({ "a.mp3", "b.mp3", "c.mp3" }));
    // The count carried by scanFinished agrees with the list: 3, with no entry repeated through a
    // link.
    QCOMPARE(finished.first().first().toInt(), 3);
}

// The tags of the AAC sample are still read; the file type comes from the suffix.
void TestLocalMusic::rawAacGetsTagsThroughFallback()
{
    QVERIFY(place(root(), QStringLiteral("raw.aac"), QStringLiteral("tagged.aac")));
    LocalMusicManager manager;
    QSignalSpy finished(&manager, &LocalMusicManager::scanFinished);
    manager.startScan(root());
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(manager.musicFiles().size(), 1);
    QCOMPARE(manager.musicFiles().first().title, QStringLiteral("Morning Song"));
    QCOMPARE(manager.musicFiles().first().fileType, QStringLiteral("aac"));
}

// Deleting the manager while its next file is queued must drop that call.
void TestLocalMusic::destroyedMidScan()
{
    for (int i = 0; i < 3; ++i)
        QVERIFY(place(root(), QStringLiteral("song%1.mp3").arg(i)));
    QPointer<LocalMusicManager> manager = new LocalMusicManager;
    manager->startScan(root());
    QVERIFY(manager->isScanning());
    delete manager;
    // The pending queued call must die with the manager.
    QCoreApplication::processEvents();
    // Two rounds give any surviving queued call, or a call it posts in turn, the chance to run.
    // Reaching the check without a crash is part of what is tested.
    QCoreApplication::processEvents();
    QVERIFY(manager.isNull());
}

// The media-player fallback runs a nested event loop; the window may drop the manager meanwhile.
void TestLocalMusic::destroyedDuringFallbackProbe()
{
    QVERIFY(place(root(), QStringLiteral("raw.aac"), QStringLiteral("tagged.aac")));
    QVERIFY(place(root(), QStringLiteral("next.aac"), QStringLiteral("tagged.aac")));
    QPointer<LocalMusicManager> manager = new LocalMusicManager;
    // The timer is posted before startScan. It can only fire inside an event loop that startScan
    // runs while reading the AAC file, and there it schedules the manager's deletion.
    QTimer::singleShot(0, manager, [manager] { manager->deleteLater(); });
    manager->startScan(root());
    // The manager is gone once startScan returns, so startScan must not touch its own members
    // after the nested loop ends.
    QVERIFY(manager.isNull());
    QCoreApplication::processEvents();

    manager = new LocalMusicManager;
    QTimer::singleShot(0, manager, [manager] { manager->deleteLater(); });
    // The same check for a single added file, which also reaches the AAC reading path.
    manager->addMusicFile(QDir(root()).filePath(QStringLiteral("raw.aac")));
    QVERIFY(manager.isNull());
}

// Only the last suffix counts, compared without regard to case, and it must be one of the listed
// formats. So "aif", "opus", a bare "mp3", a trailing dot and "mp3.part" are all rejected.
void TestLocalMusic::isSupportedFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("supported");

    QTest::newRow("lower case") << "song.mp3" << true;
    QTest::newRow("upper case") << "SONG.MP3" << true;
    QTest::newRow("mixed case") << "song.Mp3" << true;
    QTest::newRow("flac upper") << "/music/x.FLAC" << true;
    QTest::newRow("wav") << "a.wav" << true;
    QTest::newRow("m4a") << "a.M4a" << true;
    QTest::newRow("aac") << "a.aac" << true;
    QTest::newRow("ogg") << "a.ogg" << true;
    QTest::newRow("wma") << "a.wma" << true;
    QTest::newRow("aiff") << "a.AIFF" << true;
    QTest::newRow("alac") << "a.alac" << true;
    QTest::newRow("several dots") << "01.Intro.mp3" << true;
    QTest::newRow("aif short form") << "song.aif" << false;
    QTest::newRow("opus") << "song.opus" << false;
    QTest::newRow("text") << "c.txt" << false;
    QTest::newRow("no dot") << "mp3" << false;
    QTest::newRow("trailing dot") << "song." << false;
    QTest::newRow("audio name, other suffix") << "song.mp3.part" << false;
    QTest::newRow("empty") << "" << false;
}

void TestLocalMusic::isSupportedFile()
{
    QFETCH(QString, path);
    QFETCH(bool, supported);
    LocalMusicManager manager;
    QCOMPARE(manager.isSupportedFile(path), supported);
}

void TestLocalMusic::supportedFormatsInOrder()
{
    // The exact list and its order are checked, not just membership.
    QCOMPARE(LocalMusicManager::supportedFormats(),
        QStringList({ "mp3", "flac", "wav", "m4a", "aac", "ogg", "wma", "aiff", "alac" }));
}

// An import adds to the library instead of replacing it: the scan folder stays, a file the
// library holds is not read twice, folders are walked depth first in name order, each real
// folder once, and what is not audio is passed over.
void TestLocalMusic::importAddsBesideTheLibrary()
{
    // The expected order is traced step by step. single.mp3 comes first as the first argument.
    // Then the dropped folder gives its own files by name, A.mp3 and b.mp3. Then subfolder x gives
    // e.mp3 and then x/z/d.mp3. Then y gives c.mp3. The x/loop link back to dropped adds nothing,
    // and notes.txt and missing.mp3 are skipped.
    const QString music = QDir(root()).filePath(QStringLiteral("music"));
    const QString dropped = QDir(root()).filePath(QStringLiteral("dropped"));
    QVERIFY(place(music, QStringLiteral("known.mp3")));
    QVERIFY(place(dropped, QStringLiteral("b.mp3")));
    QVERIFY(place(dropped, QStringLiteral("A.mp3")));
    QVERIFY(place(dropped, QStringLiteral("y/c.mp3")));
    QVERIFY(place(dropped, QStringLiteral("x/z/d.mp3")));
    QVERIFY(place(dropped, QStringLiteral("x/e.mp3")));
    QVERIFY(writeText(QDir(dropped).filePath(QStringLiteral("notes.txt")), "text"));
    QVERIFY(QFile::link(dropped, QDir(dropped).filePath(QStringLiteral("x/loop"))));
    QVERIFY(place(root(), QStringLiteral("single.mp3")));

    LocalMusicManager manager;
    QSignalSpy scanned(&manager, &LocalMusicManager::scanFinished);
    manager.startScan(music);
    QTRY_COMPARE(scanned.count(), 1);
    // Attached only after the scan, so the log holds just the signals caused by the import.
    SignalLog log(&manager);
    QList<LocalMusicFile> imported;
    int finished = 0;
    connect(&manager, &LocalMusicManager::importFinished, this, [&](const QList<LocalMusicFile> &files) {
        imported = files;
        ++finished;
    });

    const QString known = QDir(music).filePath(QStringLiteral("known.mp3"));
    // known.mp3 is already in the library, and y/../b.mp3 is a second spelling of dropped/b.mp3.
    // Neither may create a second entry.
    manager.importPaths({ QDir(root()).filePath(QStringLiteral("single.mp3")), dropped,
        QDir(dropped).filePath(QStringLiteral("notes.txt")), QDir(root()).filePath(QStringLiteral("missing.mp3")),
        known, QDir(dropped).filePath(QStringLiteral("y/../b.mp3")) });
    QVERIFY(manager.isImporting());
    QCOMPARE(finished, 0); // never inside the call
    QTRY_COMPARE(finished, 1);

    QCOMPARE(
        fileNames(imported), QStringList({ "single.mp3", "A.mp3", "b.mp3", "e.mp3", "d.mp3", "c.mp3", "known.mp3" }));
    // Every reported path is absolute with ".." resolved. This is how the second spelling of b.mp3
    // is recognised as the same file.
    for (const LocalMusicFile &file : std::as_const(imported))
        QVERIFY2(QDir::isAbsolutePath(file.filePath) && !file.filePath.contains(QLatin1String("..")),
            qPrintable(file.filePath));
    // New files are appended after the existing entry, and known.mp3 keeps its single original
    // place.
    QCOMPARE(fileNames(manager.musicFiles()),
        QStringList({ "known.mp3", "single.mp3", "A.mp3", "b.mp3", "e.mp3", "d.mp3", "c.mp3" }));
    QCOMPARE(manager.scanPath(), music);
    // The import emits one listChanged and none of the scan signals.
    QCOMPARE(log.lines, QStringList { QStringLiteral("listChanged") });
    QVERIFY(!manager.isImporting());
}

// Three imports issued back to back are each finished separately, in call order.
void TestLocalMusic::importsRunOneAfterAnother()
{
    QVERIFY(place(root(), QStringLiteral("one/a.mp3")));
    QVERIFY(place(root(), QStringLiteral("two/b.mp3")));
    QVERIFY(writeText(QDir(root()).filePath(QStringLiteral("two/notes.txt")), "text"));
    LocalMusicManager manager;
    SignalLog log(&manager);
    QList<QStringList> results;
    connect(&manager, &LocalMusicManager::importFinished, this,
        [&](const QList<LocalMusicFile> &files) { results.append(fileNames(files)); });

    manager.importPaths({ QDir(root()).filePath(QStringLiteral("one")) });
    manager.importPaths({ QDir(root()).filePath(QStringLiteral("two/notes.txt")) });
    manager.importPaths({ QDir(root()).filePath(QStringLiteral("two")), QDir(root()).filePath(QStringLiteral("one")) });
    QTRY_COMPARE(results.size(), 3);

    QCOMPARE(results.at(0), QStringList { QStringLiteral("a.mp3") });
    // The second call holds only a text file. It still emits importFinished, with an empty list,
    // but no listChanged.
    QCOMPARE(results.at(1), QStringList()); // nothing audio: finished, and the library untouched
    // The third call returns b.mp3 and a.mp3 in argument order, but only b.mp3 is new to the
    // library.
    QCOMPARE(results.at(2), QStringList({ "b.mp3", "a.mp3" }));
    QCOMPARE(fileNames(manager.musicFiles()), QStringList({ "a.mp3", "b.mp3" }));
    // Only the first and third imports changed the library.
    QCOMPARE(log.lines, QStringList({ "listChanged", "listChanged" }));
}

void TestLocalMusic::addMusicFile()
{
    LocalMusicManager manager;
    SignalLog log(&manager);
    QVERIFY(place(root(), QStringLiteral("Artist - Title.mp3"), QStringLiteral("Artist - Title.mp3")));
    QVERIFY(place(root(), QStringLiteral("notes.txt")));

    // notes.txt holds MP3 data, copied from tagged.mp3, but it is rejected by its suffix alone and
    // no signal is emitted.
    manager.addMusicFile(QDir(root()).filePath(QStringLiteral("notes.txt")));
    QVERIFY(manager.musicFiles().isEmpty());
    QVERIFY(log.lines.isEmpty());

    const QString untagged = QDir(root()).filePath(QStringLiteral("Artist - Title.mp3"));
    manager.addMusicFile(untagged);
    manager.addMusicFile(untagged); // no duplicate check
    QCOMPARE(log.lines, QStringList({ "listChanged", "listChanged" }));
    QCOMPARE(manager.musicFiles().size(), 2);
    const LocalMusicFile file = manager.musicFiles().first();
    QCOMPARE(file.filePath, untagged);
    QCOMPARE(file.fileName, QStringLiteral("Artist - Title.mp3"));
    // Without tags, the title falls back to the file name minus its suffix, and the artist stays
    // empty. The text is not split at " - ".
    QCOMPARE(file.title, QStringLiteral("Artist - Title"));
    QVERIFY(file.artist.isEmpty());
    QCOMPARE(file.fileType, QStringLiteral("mp3"));
}

void TestLocalMusic::clearMusicList()
{
    LocalMusicManager manager;
    manager.addMusicFile(dataFile(QStringLiteral("tagged.mp3")));
    SignalLog log(&manager);
    // Clearing emits exactly one listChanged.
    manager.clearMusicList();
    QVERIFY(manager.musicFiles().isEmpty());
    QCOMPARE(log.lines, QStringList({ "listChanged" }));
}

// Adds, in order: an upper-case tagged file, an untagged file, a lower-case one, and the
// upper-case one again.
void TestLocalMusic::artistsAndAlbumsKeepOrderAndCase()
{
    LocalMusicManager manager;
    for (const char *name : { "case-upper.flac", "Artist - Title.mp3", "case-lower.flac", "case-upper.flac" })
        manager.addMusicFile(dataFile(QString::fromLatin1(name)));
    QCOMPARE(manager.musicFiles().size(), 4);

    // Distinct values in first-seen order, compared with case. The untagged file adds no empty
    // artist or album.
    QCOMPARE(manager.artists(), QStringList({ "A", "a" }));
    QCOMPARE(manager.albums(), QStringList({ "X", "x" }));
    // Matching is exact and case-sensitive. "A" finds both upper-case copies, "a" finds only the
    // lower-case file, and an unknown name gives an empty list.
    QCOMPARE(manager.musicByArtist(QStringLiteral("A")).size(), 2);
    QCOMPARE(manager.musicByArtist(QStringLiteral("a")).size(), 1);
    QCOMPARE(manager.musicByArtist(QStringLiteral("a")).first().title, QStringLiteral("Lower"));
    QVERIFY(manager.musicByArtist(QStringLiteral("B")).isEmpty());
    QCOMPARE(manager.musicByAlbum(QStringLiteral("x")).first().title, QStringLiteral("Lower"));
    QCOMPARE(manager.musicByAlbum(QStringLiteral("X")).size(), 2);
}

// The watcher always follows the current scan path. A missing folder or an empty path leaves
// nothing watched.
void TestLocalMusic::setScanPathRepointsWatcher()
{
    const QString first = QDir(root()).filePath(QStringLiteral("first"));
    const QString second = QDir(root()).filePath(QStringLiteral("second"));
    QVERIFY(QDir().mkpath(first));
    QVERIFY(QDir().mkpath(second));

    LocalMusicManager manager;
    // A new manager starts with no scan path.
    QVERIFY(manager.scanPath().isEmpty());
    manager.setScanPath(first);
    QCOMPARE(watchedFolders(manager), QStringList({ first }));
    manager.setScanPath(second);
    QCOMPARE(watchedFolders(manager), QStringList({ second }));
    QCOMPARE(manager.scanPath(), second);
    manager.setScanPath(QDir(root()).filePath(QStringLiteral("missing")));
    QVERIFY(watchedFolders(manager).isEmpty());
    manager.setScanPath(QString());
    QVERIFY(watchedFolders(manager).isEmpty());
    QVERIFY(manager.scanPath().isEmpty());
}

// An empty title falls back to the full file name, suffix included. An empty artist becomes the
// fixed unknown-artist text.
void TestLocalMusic::toSong_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("songTitle");
    QTest::addColumn<QString>("songArtist");

    QTest::newRow("tagged") << "Morning Song"
                            << "Someone"
                            << "Morning Song"
                            << "Someone";
    QTest::newRow("no title") << ""
                              << "Someone"
                              << "file.mp3"
                              << "Someone";
    QTest::newRow("no artist") << "Morning Song"
                               << ""
                               << "Morning Song"
                               << "未知艺术家";
}

void TestLocalMusic::toSong()
{
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(QString, songTitle);
    QFETCH(QString, songArtist);

    LocalMusicFile file;
    file.filePath = QStringLiteral("/music/file.mp3");
    file.fileName = QStringLiteral("file.mp3");
    file.title = title;
    file.artist = artist;
    file.album = QStringLiteral("Album");
    file.duration = 205;
    file.genre = QStringLiteral("Jazz");
    file.trackNumber = 7;
    file.year = 2001;
    file.fileType = QStringLiteral("mp3");

    const Song song = file.toSong();
    // id, albumId, trackNumber and playCount come out as fixed values whatever the file holds. The
    // trackNumber of 7 set above is not carried over.
    QCOMPARE(song.id, -1);
    QCOMPARE(song.albumId, 0);
    QCOMPARE(song.title, songTitle);
    QCOMPARE(song.artist, songArtist);
    QCOMPARE(song.duration, 205);
    QCOMPARE(song.filePath, QStringLiteral("/music/file.mp3"));
    QCOMPARE(song.genre, QStringLiteral("Jazz"));
    QCOMPARE(song.trackNumber, 0);
    QCOMPARE(song.playCount, 0);
}

// Zero or negative seconds print as "--:--". Otherwise the result is minutes:seconds with
// two-digit padding: 205 gives 3 minutes and 25 seconds, "03:25". Minutes are not capped, so 6000
// gives "100:00".
void TestLocalMusic::formattedDuration_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("unknown") << 0 << "--:--";
    QTest::newRow("negative") << -5 << "--:--";
    QTest::newRow("one second") << 1 << "00:01";
    QTest::newRow("65") << 65 << "01:05";
    QTest::newRow("205") << 205 << "03:25";
    QTest::newRow("hundred minutes") << 6000 << "100:00";
}

void TestLocalMusic::formattedDuration()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    LocalMusicFile file;
    file.duration = seconds;
    QCOMPARE(file.formattedDuration(), text);
}

QTEST_MAIN(TestLocalMusic)
#include "tst_localmusic.moc"
