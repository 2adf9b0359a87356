/*
 * Keeps the scanned local library in a SQLite table, one row per file keyed by path with a
 * position column, so the list reloads in the order it was saved. Each instance owns its own named
 * Qt SQL connection, which open() sets up and every other method uses; failures are reported by
 * return value and m_lastError. open() creates the schema in an empty file, accepts only its own
 * schema version, and moves a damaged or foreign file aside before starting afresh. Writes replace
 * the whole table in one transaction; reads stream rows back in batches.
 */
#include "librarystore.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Shared by the SELECT in read() and the INSERT in replaceAll(); read() takes values by index 0 to
// 11 in this order, so a change here must be mirrored there.
const QString Columns
    = QStringLiteral("path, file_name, title, artist, album, duration, genre, track, year, file_type, size, mtime");

// Run in order on a new file; user_version marks the file as a store of this schema, and open()
// refuses any other nonzero version.
const QStringList CreateStatements = {
    QStringLiteral("CREATE TABLE files (position INTEGER NOT NULL, path TEXT PRIMARY KEY NOT NULL, "
                   "file_name TEXT, title TEXT, artist TEXT, album TEXT, duration INTEGER, genre TEXT, "
                   "track INTEGER, year INTEGER, file_type TEXT, size INTEGER, mtime INTEGER)"),
    QStringLiteral("CREATE INDEX files_by_position ON files (position)"),
    QStringLiteral("PRAGMA user_version = %1").arg(LibraryStore::SchemaVersion),
};

// Values that repeat across a library (one artist, album or type for many files) share one copy.
class Interner
{
public:
    // Returns the first stored copy of an equal string, so repeated values share one implicitly
    // shared buffer; empty values become a null QString.
    QString operator()(const QString &value)
    {
        if (value.isEmpty())
            return QString();
        const auto found = m_seen.constFind(value);
        if (found != m_seen.cend())
            return *found;
        m_seen.insert(value);
        return value;
    }

private:
    QSet<QString> m_seen;
};

QString errorText(const QSqlError &error)
{
    return error.text().trimmed();
}

} // namespace

LibraryStore::LibraryStore()
{
    // A process-wide atomic counter gives each instance its own connection name, library-store-0,
    // library-store-1 and so on, because Qt keys connections by name.
    static QAtomicInteger<quint64> next;
    m_connection = QStringLiteral("library-store-%1").arg(next.fetchAndAddRelaxed(1));
}

LibraryStore::~LibraryStore()
{
    close();
}

QString LibraryStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/library.sqlite");
}

LibraryStore::FileStamp LibraryStore::stampOf(const QString &path)
{
    FileStamp stamp;
#ifdef Q_OS_UNIX
    // stat() directly: QFileInfo's time goes through a local-time conversion, which costs more
    // than the stat itself over a large library.
    struct stat buffer;
    // A path that cannot be stat'ed or is not a regular file gets the default-constructed stamp.
    if (::stat(QFile::encodeName(path).constData(), &buffer) != 0 || !S_ISREG(buffer.st_mode))
        return stamp;
    stamp.size = qint64(buffer.st_size);
#if defined(Q_OS_MACOS)
    // Seconds and nanoseconds combine into milliseconds: 12 s and 345678901 ns give 12345.
    stamp.modifiedMs = qint64(buffer.st_mtimespec.tv_sec) * 1000 + buffer.st_mtimespec.tv_nsec / 1000000;
#else
    stamp.modifiedMs = qint64(buffer.st_mtim.tv_sec) * 1000 + buffer.st_mtim.tv_nsec / 1000000;
#endif
#else
    const QFileInfo info(path);
    if (!info.isFile())
        return stamp;
    stamp.size = info.size();
    stamp.modifiedMs = info.lastModified().toMSecsSinceEpoch();
#endif
    return stamp;
}

bool LibraryStore::isOpen() const
{
    // Passing false keeps the check from opening the connection itself.
    return QSqlDatabase::contains(m_connection) && QSqlDatabase::database(m_connection, false).isOpen();
}

void LibraryStore::close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        // The handle lives in its own scope because removeDatabase() warns when the connection is
        // still in use.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool LibraryStore::exec(const QString &statement)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (query.exec(statement))
        return true;
    m_lastError = errorText(query.lastError());
    return false;
}

LibraryStore::OpenReport LibraryStore::open(const QString &path)
{
    // Any earlier connection is dropped so that check() can add one under the same name.
    close();
    m_path = path;
    m_lastError.clear();
    OpenReport report;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QFileInfo existing(path);
    const bool existed = existing.exists();
    // Not ours to rename: a folder (or anything but a file) where the store should be.
    if (existed && !existing.isFile()) {
        report.error = m_lastError = QStringLiteral("not a file: %1").arg(path);
        return report;
    }

    // What is wrong with the file, if anything: empty when it is a store of this schema (or a
    // new, empty file that just got the schema).
    const auto check = [this]() -> QString {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_path);
        if (!db.open())
            return errorText(db.lastError());
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
            return errorText(query.lastError());
        const int version = query.value(0).toInt();
        // Version 0 with no schema objects is a new or empty file and gets the schema; version 0
        // with tables is a SQLite file of something else and is refused rather than modified.
        if (version == 0) {
            if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next())
                return errorText(query.lastError());
            if (query.value(0).toInt() != 0)
                return QStringLiteral("tables of another program");
            for (const QString &statement : CreateStatements) {
                if (!exec(statement))
                    return m_lastError;
            }
        } else if (version != SchemaVersion) {
            return QStringLiteral("schema version %1").arg(version);
        }
        // A zero-row SELECT proves every expected column exists, catching a matching version with
        // a different table.
        if (!query.exec(QStringLiteral("SELECT position, %1 FROM files LIMIT 0").arg(Columns)))
            return errorText(query.lastError());
        // Set only after the schema check passed, so a refused file is never switched to WAL.
        if (!exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !exec(QStringLiteral("PRAGMA synchronous = NORMAL")))
            return m_lastError;
        return QString();
    };

    const QString problem = check();
    if (problem.isEmpty()) {
        report.status = existed ? OpenStatus::Opened : OpenStatus::Created;
        return report;
    }
    // A file that did not exist is never set aside; creating it failed, so the error returns with
    // the connection closed.
    if (!existed) {
        close();
        report.error = problem;
        m_lastError = problem;
        return report;
    }
    // Kept for whoever wants to look at it; the library is rebuilt by the next scan.
    report.damagedPath = setAside();
    // When renaming fails the original stays in place and open() fails with the first problem.
    if (report.damagedPath.isEmpty()) {
        report.error = problem;
        m_lastError = problem;
        return report;
    }
    // The path is now free, so a passing second check has created a fresh store.
    const QString again = check();
    if (!again.isEmpty()) {
        close();
        report.error = again;
        m_lastError = again;
        return report;
    }
    // Why the old file was set aside.
    report.status = OpenStatus::Replaced;
    report.error = problem;
    return report;
}

QString LibraryStore::setAside()
{
    // Closed first so the file is not held open while it is renamed.
    close();
    // The store path plus a local timestamp; a clash within the same second adds -2, -3 and so on.
    const QString aside = m_path + QStringLiteral(".damaged-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = aside;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = aside + QStringLiteral("-%1").arg(n);
    if (!QFile::rename(m_path, target))
        return QString();
    // The log and its index belong to the file; left behind they would be applied to the new one.
    for (const QString &suffix : { QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        // A -wal or -shm file that cannot follow the store to its new name is deleted instead.
        if (QFileInfo::exists(m_path + suffix) && !QFile::rename(m_path + suffix, target + suffix))
            QFile::remove(m_path + suffix);
    }
    return target;
}

// Rows reach receive in saved order in batches of batchSize: 2500 rows with batchSize 1000 give
// calls with 1000, 1000 and 500 files.
bool LibraryStore::read(const std::function<void(QList<LocalMusicFile>)> &receive, int batchSize)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // Forward-only lets the driver drop rows already read, keeping memory near one batch over a
    // large library.
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT %1 FROM files ORDER BY position").arg(Columns))) {
        m_lastError = errorText(query.lastError());
        return false;
    }
    Interner intern;
    QList<LocalMusicFile> batch;
    batch.reserve(batchSize);
    while (query.next()) {
        LocalMusicFile file;
        file.filePath = query.value(0).toString();
        file.fileName = query.value(1).toString();
        file.title = query.value(2).toString();
        file.artist = intern(query.value(3).toString());
        file.album = intern(query.value(4).toString());
        file.duration = query.value(5).toInt();
        file.genre = intern(query.value(6).toString());
        file.trackNumber = query.value(7).toInt();
        file.year = query.value(8).toInt();
        file.fileType = intern(query.value(9).toString());
        const QVariant size = query.value(10);
        // A NULL size becomes -1, kept apart from a real size of zero.
        file.fileSize = size.isNull() ? -1 : size.toLongLong();
        file.modifiedMs = query.value(11).toLongLong();
        batch.append(file);
        if (batch.size() >= batchSize) {
            receive(batch);
            batch.clear();
            batch.reserve(batchSize);
        }
    }
    // A damaged page shows up as an error in the middle of the rows.
    if (query.lastError().isValid()) {
        m_lastError = errorText(query.lastError());
        // Rows read before the error are still delivered; false then reports the partial read.
        if (!batch.isEmpty())
            receive(batch);
        return false;
    }
    if (!batch.isEmpty())
        receive(batch);
    return true;
}

bool LibraryStore::replaceAll(const QList<LocalMusicFile> &files)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen()) {
        m_lastError = QStringLiteral("not open");
        return false;
    }
    // The delete and all inserts share one transaction, so a failure midway is rolled back and the
    // previous rows remain.
    if (!db.transaction()) {
        m_lastError = errorText(db.lastError());
        return false;
    }
    QSqlQuery insert(db);
    // INSERT OR IGNORE skips a file whose path repeats an earlier one: path is the primary key, so
    // the first occurrence wins and its position leaves a gap.
    bool ok = exec(QStringLiteral("DELETE FROM files"))
        && insert.prepare(QStringLiteral("INSERT OR IGNORE INTO files (position, %1) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                              .arg(Columns));
    for (qsizetype i = 0; ok && i < files.size(); ++i) {
        const LocalMusicFile &file = files.at(i);
        // The list index becomes position, restoring this order in read().
        insert.bindValue(0, qint64(i));
        insert.bindValue(1, file.filePath);
        insert.bindValue(2, file.fileName);
        insert.bindValue(3, file.title);
        insert.bindValue(4, file.artist);
        insert.bindValue(5, file.album);
        insert.bindValue(6, file.duration);
        insert.bindValue(7, file.genre);
        insert.bindValue(8, file.trackNumber);
        insert.bindValue(9, file.year);
        insert.bindValue(10, file.fileType);
        insert.bindValue(11, file.fileSize);
        insert.bindValue(12, file.modifiedMs);
        ok = insert.exec();
        if (!ok)
            m_lastError = errorText(insert.lastError());
    }
    if (ok && !db.commit()) {
        m_lastError = errorText(db.lastError());
        ok = false;
    }
    if (!ok)
        db.rollback();
    return ok;
}

bool LibraryStore::clear()
{
    return exec(QStringLiteral("DELETE FROM files"));
}

qint64 LibraryStore::count()
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // -1 on failure, which a row count can never be.
    if (!query.exec(QStringLiteral("SELECT count(*) FROM files")) || !query.next()) {
        m_lastError = errorText(query.lastError());
        return -1;
    }
    return query.value(0).toLongLong();
}
