#pragma once

#include "librarystore.h"
#include "models.h"
#include "tagprobe.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QFileSystemWatcher;
class QVariant;

// Owns the local library: the records of the audio files found under one scan folder.
// A scan walks the folder breadth-first in slices of the event loop (following folder links, but
// never entering the same real folder twice), queues the supported files and then takes one file
// per turn of the event loop, reporting progress through signals; a file whose size and
// modification time are those it had in the library is not read again. The scan folder itself
// is watched; a change there is only logged.
class LocalMusicManager : public QObject
{
    Q_OBJECT

public:
    explicit LocalMusicManager(QObject *parent = nullptr);
    ~LocalMusicManager() override;

    void startScan(const QString &path);
    bool isScanning() const;
    QString scanPath() const;
    void setScanPath(const QString &path);

    const QList<LocalMusicFile> &musicFiles() const;
    void clearMusicList();
    void addMusicFile(const QString &filePath);

    bool isSupportedFile(const QString &filePath) const;
    static QStringList supportedFormats();

    // Distinct non-empty values in order of first appearance; case-sensitive.
    QStringList artists() const;
    QStringList albums() const;
    QList<LocalMusicFile> musicByArtist(const QString &artist) const;
    QList<LocalMusicFile> musicByAlbum(const QString &album) const;

    // Start-up restore of the stored library, in three steps: beginStoredLoad(), appendStored()
    // for each batch of stored rows in library order (each with the stamp its file has now), then
    // finishStoredLoad(). A row whose file still has the stored size and modification time is
    // taken as stored; a changed one is taken as stored too, its size set to -1, and finishStoredLoad()
    // returns its index, to be read again with refreshAt(). A row whose file is gone is dropped, unless the scan folder
    // is missing or most stored files are (an unmounted drive must not erase the library): those are kept marked
    // unavailable.
    void beginStoredLoad();
    void appendStored(const QList<LocalMusicFile> &rows, const QList<LibraryStore::FileStamp> &stamps);
    // Returns the indexes of the entries to read again, in library order.
    QList<qsizetype> finishStoredLoad();
    // Reads the entry at index again when it still names that file; a file gone meanwhile is
    // dropped (true: the entries behind it moved up by one).
    bool refreshAt(qsizetype index, const QString &filePath);
    // Drops one entry; the others are not read again.
    void removeAt(qsizetype index);
    // Why entries are unavailable, for the user; empty when every stored file was found.
    QString restoreNotice() const { return m_restoreNotice; }

    // Stops a running scan; the library is as it was before the scan started.
    void cancelScan();

    // Adds audio files, and the audio files under folders, to the library beside what it holds:
    // the scan folder stays, nothing is replaced, and a file the library already has is not read
    // again. Folders are walked depth first in name order (a dropped album queues in track order),
    // each real folder once. Runs in slices of the event loop; each call ends with its own
    // importFinished(), calls queued behind each other. Paths that are neither a folder nor a
    // supported file are passed over.
    void importPaths(const QStringList &paths);
    bool isImporting() const { return m_importRunning; }

    // How files are probed; TagLib with the media-player fallback unless told otherwise.
    void setProbeMethod(ProbeMethod method);
    ProbeMethod probeMethod() const;

signals:
    void scanStarted();
    void scanProgress(int current, int total, QString fileName);
    void scanFinished(int totalFiles);
    void scanError(QString error);
    // While the folders are walked: the audio files found so far and the folder being walked.
    void scanWalking(int filesFound, QString folder);
    void scanCancelled();
    void musicListChanged();
    // One entry was read again in place; the list is otherwise unchanged.
    void musicFileUpdated(int index);
    // One import is done: the records of every audio file it named or found, in that order and
    // each once, whether read now or already in the library.
    void importFinished(QList<LocalMusicFile> files);

private slots:
    void processScanQueue();
    void onDirectoryChanged(QString path);

private:
    void walkFolders();
    void processFile(const QString &filePath);
    void endScan();
    // The record of a file read now; stamp is the file's before reading.
    void readFile(const QString &filePath, const LibraryStore::FileStamp &stamp, LocalMusicFile &record);
    void readMetadata(const QString &filePath, LocalMusicFile &file);
    void startNextImport();
    void continueImport();

    QList<LocalMusicFile> m_musicFiles;
    // Stored records kept while their files are unreachable, by path.
    QHash<QString, LocalMusicFile> m_unavailable;
    QString m_restoreNotice;
    // The stored rows whose files are gone, until finishStoredLoad() judges them.
    qsizetype m_storedMissing = 0;
    // The library as it was when the scan started: files whose stamp is unchanged are not read
    // again, and a cancelled scan puts it back.
    QList<LocalMusicFile> m_beforeScan;
    QHash<QString, qsizetype> m_beforeScanIndex;
    QStringList m_scanQueue;
    // The folder walk between its slices.
    QStringList m_pendingFolders;
    QSet<QString> m_visitedFolders;
    QFileSystemWatcher *m_watcher = nullptr;
    QString m_scanPath;
    bool m_isScanning = false;
    quint64 m_scanGeneration = 0;
    int m_totalFiles = 0;
    int m_processedFiles = 0;
    ProbeMethod m_probeMethod = ProbeMethod::Automatic;

    // The running import: paths still to look at, the folders of the one being walked (next
    // first), the audio files found, and the records made or found for them so far.
    struct Import
    {
        QStringList paths;
        QStringList folders;
        QSet<QString> visitedFolders;
        QStringList files;
        qsizetype nextFile = 0;
        QHash<QString, LocalMusicFile> records;
        int added = 0;
    };
    Import m_import;
    QList<QStringList> m_waitingImports;
    bool m_importRunning = false;
};
