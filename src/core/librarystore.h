#pragma once

#include "models.h"

#include <QList>
#include <QString>

#include <functional>

// The local library on disk: one SQLite file (write-ahead log) with a row per audio file, in
// library order, and a schema version. One instance is used on one thread only (the SQL
// connection belongs to the thread that opened it); LibraryStoreRunner keeps one off the GUI
// thread. Every write is one transaction: the file holds either the old rows or the new ones.
// A file that is not a database of this schema is never emptied: it is renamed aside and a
// fresh store created in its place, and open() says so.
class LibraryStore
{
public:
    enum class OpenStatus {
        Opened, // an existing store of this schema
        Created, // there was none
        Replaced, // a damaged one was renamed aside (damagedPath) and a fresh one created
        Failed, // no store could be opened or created (error says why)
    };
    struct OpenReport
    {
        OpenStatus status = OpenStatus::Failed;
        QString damagedPath;
        QString error;
    };

    // Size and modification time of a file as the store compares them; size -1 when the file
    // cannot be reached.
    struct FileStamp
    {
        qint64 size = -1;
        qint64 modifiedMs = 0;
    };

    static constexpr int SchemaVersion = 2;

    LibraryStore();
    ~LibraryStore();
    LibraryStore(const LibraryStore &) = delete;
    LibraryStore &operator=(const LibraryStore &) = delete;

    // "library.sqlite" in the program's data folder.
    static QString defaultPath();
    static FileStamp stampOf(const QString &path);

    OpenReport open(const QString &path);
    bool isOpen() const;
    QString path() const { return m_path; }
    QString lastError() const { return m_lastError; }
    bool readFailedOnDamage() const { return m_lastErrorIsDamage; }

    // Every row in library order, handed over batchSize at a time. False when the rows cannot
    // be read (lastError() says why; readFailedOnDamage() whether the file itself is damaged);
    // the batches handed over until then stand.
    bool read(const std::function<void(QList<LocalMusicFile> batch)> &receive, int batchSize = 2000);
    // The rows become exactly these, in this order (a path listed twice is kept once, first).
    bool replaceAll(const QList<LocalMusicFile> &files);
    bool clear();
    // The number of rows; -1 when it cannot be counted.
    qint64 count();

    // Closes the store and renames its files aside; open() again creates a fresh one. Returns the
    // new name of the store file, empty when nothing could be renamed.
    QString setAside();

private:
    bool exec(const QString &statement);
    void close();

    QString m_connection;
    QString m_path;
    QString m_lastError;
    bool m_lastErrorIsDamage = false;
};
