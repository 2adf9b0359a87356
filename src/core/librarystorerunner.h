#pragma once

#include "librarystore.h"
#include "models.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QThread;

// Keeps a LibraryStore on a thread of its own, so that opening, reading and writing the library
// never hold the GUI thread. Requests run one after another in the order made; their results come
// back as signals on the runner's thread. The destructor lets every request already made finish
// (a save at exit is written) before the thread ends.
class LibraryStoreRunner : public QObject
{
    Q_OBJECT

public:
    explicit LibraryStoreRunner(const QString &path, QObject *parent = nullptr);
    ~LibraryStoreRunner() override;

    QString path() const { return m_path; }

    // Opens the store (the first time), then reads every row, each with the stamp its file has
    // now. With carry set, the rows first become the given entries; should that fail, the
    // entries themselves are handed back as the rows, so nothing is lost.
    void load(const QList<LocalMusicFile> &entries, bool carry);
    void save(const QList<LocalMusicFile> &files);
    void clear();
    // Blocks until every request made so far is done.
    void waitForIdle();

signals:
    void opened(const LibraryStore::OpenReport &report);
    // The carried entries are all in the store (ok) or the carry-over failed (error says why).
    void carriedOver(bool ok, const QString &error);
    void rowsRead(const QList<LocalMusicFile> &rows, const QList<LibraryStore::FileStamp> &stamps);
    // The end of a load: ok unless the rows could not be read; a store that broke while being
    // read is set aside (damagedPath) so that the next save starts a fresh one.
    void readFinished(bool ok, const QString &error, const QString &damagedPath);
    void saved(bool ok, const QString &error);

private:
    // Runs on the store's thread, in the order posted.
    void post(std::function<void()> request);
    // Runs on the store's thread: the store, opened the first time.
    LibraryStore *store();
    void handBack(const QList<LocalMusicFile> &rows);

    QString m_path;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    // Made, used and destroyed on the store's thread only.
    std::unique_ptr<LibraryStore> m_store;
};
