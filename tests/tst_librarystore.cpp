/*
 * Tests LibraryStore, an SQLite file holding the music library, and LibraryStoreRunner, which
 * drives it away from the calling thread and reports back through signals. The helpers build
 * numbered records, read every row through the store's batch callback, and write raw bytes or a
 * foreign SQLite file to stand in for damaged data. init gives each test a fresh temporary folder,
 * and m_path points into a "data" subfolder that does not exist yet. The tests cover write order,
 * duplicate paths, setting damaged files aside, file stamps, and the runner's load and save paths.
 */
#include "librarystore.h"
#include "librarystorerunner.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

LocalMusicFile entry(int n, const QString &folder = QStringLiteral("/music"))
{
    LocalMusicFile file;
    // Non-ASCII characters in the name check that paths and names come back unchanged. Different n
    // values give different paths, so entry(1) and entry(4) differ.
    file.filePath = folder + QStringLiteral("/%1 月亮.flac").arg(n);
    file.fileName = QStringLiteral("%1 月亮.flac").arg(n);
    file.title = QStringLiteral("Title %1").arg(n);
    file.artist = QStringLiteral("Artist");
    // n % 3 makes albums repeat; for example, entry(1) and entry(4) both get "Album 1".
    file.album = QStringLiteral("Album %1").arg(n % 3);
    file.duration = 60 + n;
    file.genre = QStringLiteral("Pop");
    file.trackNumber = n;
    file.year = 1990 + n;
    file.fileType = QStringLiteral("flac");
    file.fileSize = 1000 + n;
    file.modifiedMs = 1700000000000 + n;
    return file;
}

QList<LocalMusicFile> entries(int count)
{
    // Builds entry(0) through entry(count - 1), whose paths ascend with n.
    QList<LocalMusicFile> files;
    for (int i = 0; i < count; ++i)
        files.append(entry(i));
    return files;
}

QList<LocalMusicFile> readAll(LibraryStore &store, bool *ok = nullptr, int batchSize = 2000)
{
    QList<LocalMusicFile> rows;
    // Every batch is appended in arrival order, and ok, when given, receives the read's own
    // success flag.
    const bool read = store.read([&rows](const QList<LocalMusicFile> &batch) { rows += batch; }, batchSize);
    if (ok)
        *ok = read;
    return rows;
}

bool sameRecord(const LocalMusicFile &a, const LocalMusicFile &b)
{
    // Compares these twelve fields one by one, which also checks the empty artist and the -1 size
    // round-trip exactly.
    return a.filePath == b.filePath && a.fileName == b.fileName && a.title == b.title && a.artist == b.artist
        && a.album == b.album && a.duration == b.duration && a.genre == b.genre && a.trackNumber == b.trackNumber
        && a.year == b.year && a.fileType == b.fileType && a.fileSize == b.fileSize && a.modifiedMs == b.modifiedMs;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Only a complete write counts as success.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An SQLite file made by someone else, through its own connection.
bool writeForeignDatabase(const QString &path, const QStringList &statements)
{
    bool ok = true;
    {
        // A connection named "foreign", so it is separate from any connection the store opens.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        for (const QString &statement : statements)
            ok = ok && query.exec(statement);
        db.close();
    }
    // Called after the scope ends, so no QSqlDatabase or QSqlQuery still uses the connection when
    // it is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    return ok;
}

} // namespace

// The library's own file: what goes in comes out in order, a damaged file is set aside and
// never emptied, and the runner keeps all of it off the calling thread.
class TestLibraryStore : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void rowsComeBackInOrderAcrossReopens();
    void replaceKeepsTheFirstOfRepeatedPaths();
    void damagedFileIsSetAsideAndReplaced_data();
    void damagedFileIsSetAsideAndReplaced();
    void aFolderInTheWayIsNotRenamed();
    void stampFollowsSizeAndModificationTime();

    void runnerCarriesOverThenReads();
    void runnerWritesWhatWasAskedBeforeItGoes();

private:
    QString m_path;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLibraryStore::init()
{
    // Replacing the pointer deletes the previous folder, so no file survives from an earlier test.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The "data" folder is not created here; the first test expects open to report Created on this
    // path anyway.
    m_path = m_dir->filePath(QStringLiteral("data/library.sqlite"));
}

void TestLibraryStore::rowsComeBackInOrderAcrossReopens()
{
    // In reverse path order, so an order by path would show.
    QList<LocalMusicFile> files = entries(5);
    // Paths now descend, from entry 4 down to entry 0.
    std::reverse(files.begin(), files.end());
    files[1].artist.clear();
    files[2].fileSize = -1; // unknown stamp
    {
        LibraryStore store;
        QCOMPARE(store.open(m_path).status, LibraryStore::OpenStatus::Created);
        QVERIFY(readAll(store).isEmpty());
        QVERIFY(store.replaceAll(files));
        // The scope closes the store, so the next open has to read back what was written and
        // report Opened.
        QCOMPARE(store.count(), 5);
    }
    LibraryStore store;
    QCOMPARE(store.open(m_path).status, LibraryStore::OpenStatus::Opened);
    bool ok = false;
    // Batches smaller than the library: none lost or repeated at their borders.
    const QList<LocalMusicFile> rows = readAll(store, &ok, 2);
    QVERIFY(ok);
    QCOMPARE(rows.size(), files.size());
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY2(sameRecord(rows.at(i), files.at(i)), qPrintable(rows.at(i).filePath));

    // A later write replaces the rows entirely.
    QVERIFY(store.replaceAll({ entry(9) }));
    const QList<LocalMusicFile> after = readAll(store);
    QCOMPARE(after.size(), 1);
    QVERIFY(sameRecord(after.first(), entry(9)));
    QVERIFY(store.clear());
    QCOMPARE(store.count(), 0);
}

void TestLibraryStore::replaceKeepsTheFirstOfRepeatedPaths()
{
    LibraryStore store;
    // Later rows in this test must keep their order relative to the first copy.
    QVERIFY(store.open(m_path).status == LibraryStore::OpenStatus::Created);
    LocalMusicFile again = entry(1);
    again.title = QStringLiteral("second copy");
    QVERIFY(store.replaceAll({ entry(1), entry(2), again }));
    const QList<LocalMusicFile> rows = readAll(store);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).title, QStringLiteral("Title 1"));
    QCOMPARE(rows.at(1).title, QStringLiteral("Title 2"));
}

void TestLibraryStore::damagedFileIsSetAsideAndReplaced_data()
{
    QTest::addColumn<QByteArray>("garbage");
    QTest::addColumn<QStringList>("statements");
    // The explicit length of 32 keeps the embedded NUL byte and everything after it.
    QTest::newRow("not a database") << QByteArray("\x00\xffnot sqlite at all, just bytes\n", 32) << QStringList();
    // Just the leading text of an SQLite header, with no database after it.
    QTest::newRow("truncated header") << QByteArray("SQLite format 3") << QStringList();
    // With an empty byte array, the test builds the file through writeForeignDatabase instead.
    QTest::newRow("newer schema") << QByteArray()
                                  << QStringList { QStringLiteral("CREATE TABLE files (path TEXT)"),
                                         QStringLiteral("PRAGMA user_version = 7") };
    QTest::newRow("another program's tables")
        << QByteArray() << QStringList { QStringLiteral("CREATE TABLE songs (id INTEGER, name TEXT)") };
    QTest::newRow("columns missing") << QByteArray()
                                     << QStringList { QStringLiteral("CREATE TABLE files (path TEXT)"),
                                            QStringLiteral("PRAGMA user_version = 1") };
}

void TestLibraryStore::damagedFileIsSetAsideAndReplaced()
{
    QFETCH(QByteArray, garbage);
    QFETCH(QStringList, statements);
    // Unlike open, writing the bad file by hand needs the parent folder to exist first.
    QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
    if (statements.isEmpty())
        QVERIFY(writeBytes(m_path, garbage));
    else
        QVERIFY(writeForeignDatabase(m_path, statements));
    // Saved so the set-aside copy can be compared with the original byte for byte.
    const QByteArray before = readBytes(m_path);

    {
        LibraryStore store;
        const LibraryStore::OpenReport report = store.open(m_path);
        QCOMPARE(report.status, LibraryStore::OpenStatus::Replaced);
        QVERIFY(!report.error.isEmpty());
        // The set-aside copy sits beside the library, named after it with a ".damaged-" suffix.
        QVERIFY2(report.damagedPath.startsWith(m_path + QStringLiteral(".damaged-")), qPrintable(report.damagedPath));
        // Kept byte for byte, and the new store is a working, empty one.
        QCOMPARE(readBytes(report.damagedPath), before);
        QCOMPARE(store.count(), 0);
        QVERIFY(store.replaceAll(entries(3)));
        QCOMPARE(readAll(store).size(), 3);
    }
    // Reopening after the scope shows the replacement file persisted the three rows.
    LibraryStore reopened;
    QCOMPARE(reopened.open(m_path).status, LibraryStore::OpenStatus::Opened);
    QCOMPARE(reopened.count(), 3);
}

void TestLibraryStore::aFolderInTheWayIsNotRenamed()
{
    // A folder takes the library file's own path.
    QVERIFY(QDir().mkpath(m_path));
    LibraryStore store;
    const LibraryStore::OpenReport report = store.open(m_path);
    QCOMPARE(report.status, LibraryStore::OpenStatus::Failed);
    QVERIFY(!report.error.isEmpty());
    // The folder is left in place rather than set aside, and the store stays closed and refuses
    // writes.
    QVERIFY(QFileInfo(m_path).isDir());
    QVERIFY(!store.isOpen());
    QVERIFY(!store.replaceAll(entries(1)));
}

void TestLibraryStore::stampFollowsSizeAndModificationTime()
{
    const QString path = m_dir->filePath(QStringLiteral("song.flac"));
    QVERIFY(writeBytes(path, QByteArray(100, 'x')));
    QFile file(path);
    // setFileTime works only on an open file, hence ReadWrite.
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The 123 ms part checks that the stamp keeps millisecond precision.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1600000000123);
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
    file.close();
    LibraryStore::FileStamp stamp = LibraryStore::stampOf(path);
    QCOMPARE(stamp.size, 100);
    QCOMPARE(stamp.modifiedMs, when.toMSecsSinceEpoch());

    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(when.addSecs(1), QFileDevice::FileModificationTime));
    file.close();
    // Moving the time forward by one second raises modifiedMs by exactly 1000.
    QCOMPARE(LibraryStore::stampOf(path).modifiedMs, when.toMSecsSinceEpoch() + 1000);

    QCOMPARE(LibraryStore::stampOf(m_dir->filePath(QStringLiteral("none.flac"))).size, -1);
    // Both a missing path and a folder report size -1.
    QCOMPARE(LibraryStore::stampOf(m_dir->path()).size, -1); // a folder is no file
}

void TestLibraryStore::runnerCarriesOverThenReads()
{
    const QString real = m_dir->filePath(QStringLiteral("real.flac"));
    QVERIFY(writeBytes(real, QByteArray(42, 'x')));
    LocalMusicFile present = entry(1);
    present.filePath = real;
    // Only the first record points to a file that exists; the other two use paths under /music.
    const QList<LocalMusicFile> carried { present, entry(2), entry(3) };

    LibraryStoreRunner runner(m_path);
    QSignalSpy opened(&runner, &LibraryStoreRunner::opened);
    QSignalSpy carriedOver(&runner, &LibraryStoreRunner::carriedOver);
    QSignalSpy finished(&runner, &LibraryStoreRunner::readFinished);
    QList<LocalMusicFile> rows;
    QList<LibraryStore::FileStamp> stamps;
    // Each rowsRead batch carries a list of current stamps, paired by index with its rows.
    connect(&runner, &LibraryStoreRunner::rowsRead, this,
        [&](const QList<LocalMusicFile> &batch, const QList<LibraryStore::FileStamp> &now) {
            rows += batch;
            stamps += now;
        });
    runner.load(carried, true);
    // The runner answers through signals, so the test polls until the read finishes.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(opened.size(), 1);
    // The opened signal carries the OpenReport inside a QVariant.
    QCOMPARE(opened.first().first().value<LibraryStore::OpenReport>().status, LibraryStore::OpenStatus::Created);
    QCOMPARE(carriedOver.size(), 1);
    QCOMPARE(carriedOver.first().at(0).toBool(), true);
    QCOMPARE(finished.first().at(0).toBool(), true);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(stamps.size(), 3);
    QCOMPARE(rows.at(0).filePath, real);
    QCOMPARE(stamps.at(0).size, 42);
    // A missing file gives size -1, while the real 42-byte file gives its true size.
    QCOMPARE(stamps.at(1).size, -1); // not on this disk

    // A second load carries nothing and reads the same rows.
    rows.clear();
    // The test expects opened and carriedOver to stay at one each, and the earlier rows to be read
    // again.
    runner.load({}, false);
    QTRY_COMPARE(finished.size(), 2);
    QCOMPARE(carriedOver.size(), 1);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(rows.size(), 3);
}

void TestLibraryStore::runnerWritesWhatWasAskedBeforeItGoes()
{
    {
        LibraryStoreRunner runner(m_path);
        runner.save(entries(1000));
        // Destroying the runner right after queuing both saves must still leave the later one on
        // disk: 4 rows, not 1000.
        runner.save(entries(4));
    }
    LibraryStore store;
    QCOMPARE(store.open(m_path).status, LibraryStore::OpenStatus::Opened);
    QCOMPARE(store.count(), 4);
}

// No widgets are used, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestLibraryStore)
#include "tst_librarystore.moc"
