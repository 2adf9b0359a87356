/*
 * Runs every LibraryStore request on one worker thread. Each public call wraps its work in a
 * lambda queued to m_worker, so requests run strictly in the order posted, and each result is
 * queued back to the runner's own thread as a signal. The first request creates and opens the
 * store and reports opened(). load either carries the given entries into the store and checks
 * them, or reads the stored rows in batches, each row paired with its file's current stamp; if
 * reading breaks, the file is set aside and a fresh store opened. The destructor and waitForIdle
 * use the same queue to wait for everything posted before them.
 */
#include "librarystorerunner.h"

#include <QMetaObject>
#include <QSemaphore>
#include <QSet>
#include <QThread>

namespace {

// Rows per rowsRead signal, both when reading the store and when handing back carried entries
// after a failed carry-over.
constexpr int ReadBatch = 2000;

} // namespace

LibraryStoreRunner::LibraryStoreRunner(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_thread(new QThread)
    , m_worker(new QObject)
{
    m_thread->setObjectName(QStringLiteral("library store"));
    // Queued invocations on m_worker run on m_thread because of this move, which is what puts
    // every posted request on the store's thread.
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

LibraryStoreRunner::~LibraryStoreRunner()
{
    // Behind every request made so far: the store closes on its own thread, then the thread ends.
    post([this] {
        m_store.reset();
        QThread::currentThread()->quit();
    });
    // wait returns only after the quit lambda has run, so m_store was destroyed on its own thread
    // before the worker and thread are deleted here.
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

void LibraryStoreRunner::post(std::function<void()> request)
{
    QMetaObject::invokeMethod(m_worker, std::move(request), Qt::QueuedConnection);
}

LibraryStore *LibraryStoreRunner::store()
{
    if (!m_store) {
        m_store = std::make_unique<LibraryStore>();
        // The report is queued even when opening failed. The store object stays, so later requests
        // see isOpen() false instead of trying to open again.
        const LibraryStore::OpenReport report = m_store->open(m_path);
        QMetaObject::invokeMethod(
            this, [this, report] { emit opened(report); }, Qt::QueuedConnection);
    }
    return m_store.get();
}

void LibraryStoreRunner::handBack(const QList<LocalMusicFile> &rows)
{
    // Stamps are taken at hand-back time on the store thread, so they describe each file as it is
    // now, not as it was when saved.
    QList<LibraryStore::FileStamp> stamps;
    stamps.reserve(rows.size());
    for (const LocalMusicFile &file : rows)
        stamps.append(LibraryStore::stampOf(file.filePath));
    QMetaObject::invokeMethod(
        this, [this, rows, stamps] { emit rowsRead(rows, stamps); }, Qt::QueuedConnection);
}

void LibraryStoreRunner::load(const QList<LocalMusicFile> &entries, bool carry)
{
    post([this, entries, carry] {
        LibraryStore *db = store();
        const auto finish = [this](bool ok, const QString &error, const QString &damaged) {
            QMetaObject::invokeMethod(
                this, [this, ok, error, damaged] { emit readFinished(ok, error, damaged); }, Qt::QueuedConnection);
        };
        if (carry) {
            bool ok = db->isOpen() && db->replaceAll(entries);
            if (ok) {
                // Every distinct path must be there before the old copy may go.
                QSet<QString> paths;
                for (const LocalMusicFile &file : entries)
                    paths.insert(file.filePath);
                const qint64 rows = db->count();
                // The count is compared with distinct paths because replaceAll keeps a duplicated
                // path once; entries a, b, a must give 2 rows.
                ok = rows == paths.size();
            }
            const QString error = ok ? QString() : (db->isOpen() ? db->lastError() : QStringLiteral("not open"));
            QMetaObject::invokeMethod(
                this, [this, ok, error] { emit carriedOver(ok, error); }, Qt::QueuedConnection);
            if (!ok) {
                // On a failed carry-over the entries themselves go out as rows, in batches of
                // ReadBatch, and the load ends as ok, so the caller still receives the whole list.
                for (qsizetype i = 0; i < entries.size(); i += ReadBatch)
                    handBack(entries.mid(i, ReadBatch));
                finish(true, QString(), QString());
                return;
            }
        }
        if (!db->isOpen()) {
            finish(false, db->lastError(), QString());
            return;
        }
        if (db->read([this](const QList<LocalMusicFile> &batch) { handBack(batch); }, ReadBatch)) {
            finish(true, QString(), QString());
            return;
        }
        const QString error = db->lastError();
        // The broken file is renamed aside and the same path opened again, so the next save writes
        // a fresh store; damaged is empty when nothing could be renamed.
        const QString damaged = db->setAside();
        db->open(m_path);
        finish(false, error, damaged);
    });
}

void LibraryStoreRunner::save(const QList<LocalMusicFile> &files)
{
    post([this, files] {
        LibraryStore *db = store();
        const bool ok = db->isOpen() && db->replaceAll(files);
        const QString error = ok ? QString() : (db->isOpen() ? db->lastError() : QStringLiteral("not open"));
        QMetaObject::invokeMethod(
            this, [this, ok, error] { emit saved(ok, error); }, Qt::QueuedConnection);
    });
}

void LibraryStoreRunner::clear()
{
    post([this] {
        LibraryStore *db = store();
        const bool ok = db->isOpen() && db->clear();
        const QString error = ok ? QString() : db->lastError();
        QMetaObject::invokeMethod(
            this, [this, ok, error] { emit saved(ok, error); }, Qt::QueuedConnection);
    });
}

void LibraryStoreRunner::waitForIdle()
{
    QSemaphore done;
    // done lives on this stack, and acquire returns only once this lambda, queued behind every
    // earlier request, has released it; a call made from the store's own thread would never
    // return.
    post([&done] { done.release(); });
    done.acquire();
}
