/*
 * Keeps the in-memory list of local audio files and fills it in three ways: a full scan of one
 * folder, a restore from a stored list, and imports of given paths. A scan walks folders
 * breadth-first in time slices of the event loop, then probes one queued file per turn and reports
 * progress. An import walks depth-first in name order and reads files in slices, reusing records
 * the list already holds. Every file becomes a LocalMusicFile through processFile and
 * readMetadata. At restore, stored entries whose files are missing can be kept in m_unavailable
 * and put back as stored. Callers of processFile check a QPointer afterwards, because the object
 * can be destroyed while a file is probed.
 */
#include "localmusicmanager.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QVariantMap>

QString LocalMusicFile::formattedDuration() const
{
    return formatDurationSeconds(duration);
}

Song LocalMusicFile::toSong() const
{
    Song song;
    song.id = -1;
    song.albumId = 0;
    // An empty title falls back to the file name with its extension, and an empty artist to a
    // translated unknown-artist label; the play count starts at zero.
    song.title = title.isEmpty() ? fileName : title;
    song.artist = artist.isEmpty() ? QObject::tr("未知艺术家") : artist;
    song.duration = duration;
    song.filePath = filePath;
    song.genre = genre;
    song.playCount = 0;
    return song;
}

namespace {

// How long one slice of the folder walk may hold the event loop.
constexpr qint64 WalkSliceMs = 20;
// How long one slice of an import may hold the event loop.
constexpr qint64 ImportSliceMs = 25;

const QStringList &supportedExtensions()
{
    // Matched lower-case against a file's last suffix only, so "song.MP3" counts and
    // "song.mp3.part" does not.
    static const QStringList extensions = {
        QStringLiteral("mp3"),
        QStringLiteral("flac"),
        QStringLiteral("wav"),
        QStringLiteral("m4a"),
        QStringLiteral("aac"),
        QStringLiteral("ogg"),
        QStringLiteral("wma"),
        QStringLiteral("aiff"),
        QStringLiteral("alac"),
    };
    return extensions;
}

// Distinct non-empty values of one field, in order of first appearance.
template <typename Field> QStringList distinctValues(const QList<LocalMusicFile> &files, Field field)
{
    QStringList result;
    QSet<QString> seen;
    for (const LocalMusicFile &file : files) {
        // field is a pointer to a QString member of LocalMusicFile; artists A, "", B, A give A, B.
        const QString &value = file.*field;
        if (value.isEmpty() || seen.contains(value))
            continue;
        seen.insert(value);
        result.append(value);
    }
    return result;
}

template <typename Field>
QList<LocalMusicFile> filesWhere(const QList<LocalMusicFile> &files, Field field, const QString &value)
{
    QList<LocalMusicFile> result;
    for (const LocalMusicFile &file : files) {
        // Exact, case-sensitive comparison; an empty value selects the files that have nothing in
        // that field.
        if (file.*field == value)
            result.append(file);
    }
    return result;
}

} // namespace

LocalMusicManager::LocalMusicManager(QObject *parent)
    : QObject(parent)
    , m_watcher(new QFileSystemWatcher(this))
{
    // Directory changes are only logged here; they start no rescan.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &LocalMusicManager::onDirectoryChanged);
}

LocalMusicManager::~LocalMusicManager() = default;

bool LocalMusicManager::isScanning() const
{
    return m_isScanning;
}

QString LocalMusicManager::scanPath() const
{
    return m_scanPath;
}

void LocalMusicManager::setScanPath(const QString &path)
{
    m_scanPath = path;
    // Any folder watched before is dropped, so at most the new scan folder is watched; an empty or
    // missing path leaves nothing watched.
    const QStringList watched = m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    if (!path.isEmpty() && QDir(path).exists())
        m_watcher->addPath(path);
}

void LocalMusicManager::startScan(const QString &path)
{
    // The scan folder and watch change even when a running scan makes this call return without
    // scanning.
    setScanPath(path);
    if (m_isScanning) {
        qDebug().noquote() << tr("扫描正在进行中");
        return;
    }

    m_isScanning = true;
    m_scanQueue.clear();
    m_totalFiles = 0;
    m_processedFiles = 0;
    emit scanStarted();

    // An empty path would name the working folder; it is no scan folder. A missing folder (an
    // unmounted drive) leaves the library as it is.
    if (path.isEmpty() || !QDir(path).exists()) {
        // Idle again before anyone hears of the failure, so a handler may start another scan.
        m_isScanning = false;
        emit scanError(tr("目录不存在: ") + path);
        return;
    }
    // The list and the kept unavailable entries are emptied only after the folder check, so a
    // failed start leaves the old list in place.
    m_musicFiles.clear();
    m_unavailable.clear();

    // Starting from the absolute path makes every queued file path absolute.
    m_pendingFolders = QStringList { QDir(path).absolutePath() };
    m_visitedFolders.clear();
    walkFolders();
}

// Breadth-first; folder links are followed, but each real folder is entered once so that a link
// back into the tree cannot make the walk endless. The walk runs in slices of the event loop: a
// link out of the scan folder (to /usr, say) can mean tens of thousands of folders.
void LocalMusicManager::walkFolders()
{
    if (!m_isScanning)
        return;
    QElapsedTimer slice;
    slice.start();
    while (!m_pendingFolders.isEmpty() && slice.elapsed() < WalkSliceMs) {
        const QString folder = m_pendingFolders.takeFirst();
        // The canonical path resolves links and is empty for a folder that has gone, so such a
        // folder is skipped.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || m_visitedFolders.contains(canonical))
            continue;
        m_visitedFolders.insert(canonical);

        const QDir dir(folder);
        // With NoSort the order follows the file system, so the scan order can differ from one
        // system to another.
        const QStringList subFolders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QString &name : subFolders)
            m_pendingFolders.append(dir.absoluteFilePath(name));
        const QStringList files = dir.entryList(QDir::Files, QDir::NoSort);
        for (const QString &name : files) {
            if (isSupportedFile(name))
                m_scanQueue.append(dir.absoluteFilePath(name));
        }
    }
    // Folders left over are walked in a later turn of the event loop; the list so far stays in
    // m_pendingFolders.
    if (!m_pendingFolders.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this] { walkFolders(); }, Qt::QueuedConnection);
        return;
    }
    m_visitedFolders.clear();

    // The total is known only once the walk is done, so progress counts files, not folders.
    m_totalFiles = int(m_scanQueue.size());
    emit scanProgress(0, m_totalFiles, tr("开始扫描..."));
    qDebug().noquote() << tr("找到") << m_totalFiles << tr("个音频文件");

    // With no audio files the scan ends here with scanFinished(0) alone; the list, emptied at the
    // start, stays empty.
    if (m_totalFiles < 1) {
        m_isScanning = false;
        emit scanFinished(0);
        return;
    }
    processScanQueue();
}

void LocalMusicManager::processScanQueue()
{
    if (m_scanQueue.isEmpty()) {
        m_isScanning = false;
        // The count is the list size at the end, which also holds any files an import added during
        // the scan.
        emit scanFinished(int(m_musicFiles.size()));
        emit musicListChanged();
        return;
    }

    const QString filePath = m_scanQueue.takeFirst();
    // processFile can run the event loop while it probes; if this object is destroyed meanwhile,
    // its members must not be touched.
    QPointer<LocalMusicManager> self(this);
    processFile(filePath);
    if (!self)
        return; // destroyed while the media-player fallback waited

    ++m_processedFiles;
    emit scanProgress(m_processedFiles, m_totalFiles, QFileInfo(filePath).fileName());
    // One file per turn, so that the window stays responsive during a scan.
    QMetaObject::invokeMethod(
        this, [this] { processScanQueue(); }, Qt::QueuedConnection);
}

void LocalMusicManager::processFile(const QString &filePath)
{
    const QFileInfo info(filePath);
    LocalMusicFile record;
    record.filePath = filePath;
    record.fileName = info.fileName();
    // fileType is the lower-cased last suffix: "Track.FLAC" gives "flac".
    record.fileType = info.suffix().toLower();

    QPointer<LocalMusicManager> self(this);
    readMetadata(filePath, record);
    if (!self)
        return;

    if (record.title.isEmpty())
        record.title = info.completeBaseName();
    m_musicFiles.append(record);
}

void LocalMusicManager::readMetadata(const QString &filePath, LocalMusicFile &file)
{
    // Every probed field is copied as it comes, empty ones included, so a record never keeps older
    // tag values.
    const ProbeResult probe = probeAudioFile(filePath, m_probeMethod);
    file.title = probe.title;
    file.artist = probe.artist;
    file.album = probe.album;
    file.duration = probe.duration;
    file.genre = probe.genre;
    file.trackNumber = probe.trackNumber;
    file.year = probe.year;
    // tagged holds when any tag beyond the title is set, or when the title differs from the file's
    // base name, e.g. "Intro" for 01.mp3.
    const bool tagged = !probe.artist.isEmpty() || !probe.album.isEmpty() || !probe.genre.isEmpty()
        || probe.trackNumber > 0 || probe.year > 0 || probe.title != QFileInfo(filePath).completeBaseName();
    // A probe limited to TagLib cannot tell an unknown container from a broken file.
    const bool opened = probe.source != ProbeSource::None || m_probeMethod == ProbeMethod::TagLibOnly;
    // Decodable needs the file opened and either a positive length or tags, so a tagged file that
    // reports length 0 still counts.
    file.decodable = opened && (probe.lengthMs > 0 || tagged);
}

const QList<LocalMusicFile> &LocalMusicManager::musicFiles() const
{
    return m_musicFiles;
}

QStringList LocalMusicManager::prepareRestore(const QVariant &storedCount, const QVariantList &stored)
{
    m_unavailable.clear();
    m_restoreNotice.clear();
    bool countRead = false;
    // Only a count that can be read and is exactly 0 ends the restore at once; a missing or
    // unreadable count falls through to the stored list.
    const qint64 count = storedCount.toLongLong(&countRead);
    if (countRead && count == 0)
        return {};

    QStringList paths;
    QList<LocalMusicFile> missing;
    for (const QVariant &element : stored) {
        const QVariantMap map = element.toMap();
        const QString path = map.value(QStringLiteral("filePath")).toString();
        if (path.isEmpty())
            continue;
        // paths lists present and missing files alike, in stored order; elements without a path
        // are dropped.
        paths.append(path);
        if (QFileInfo::exists(path))
            continue;
        LocalMusicFile file;
        file.filePath = path;
        file.fileName = map.value(QStringLiteral("fileName")).toString();
        if (file.fileName.isEmpty())
            file.fileName = QFileInfo(path).fileName();
        file.title = map.value(QStringLiteral("title")).toString();
        if (file.title.isEmpty())
            file.title = QFileInfo(path).completeBaseName();
        file.artist = map.value(QStringLiteral("artist")).toString();
        file.album = map.value(QStringLiteral("album")).toString();
        file.duration = map.value(QStringLiteral("duration")).toInt();
        file.fileType = map.value(QStringLiteral("fileType")).toString();
        file.available = false;
        missing.append(file);
    }
    if (missing.isEmpty())
        return paths;

    const bool folderMissing = !m_scanPath.isEmpty() && !QDir(m_scanPath).exists();
    // More than half missing: 3 of 5 gives 6 > 5, true; 2 of 4 gives 4 > 4, false.
    const bool mostMissing = missing.size() * 2 > paths.size();
    for (const LocalMusicFile &file : std::as_const(missing)) {
        // A file gone from a folder that is there was deleted; anything else may come back.
        if (folderMissing || mostMissing || !QFileInfo(file.filePath).absoluteDir().exists())
            m_unavailable.insert(file.filePath, file);
    }
    if (!m_unavailable.isEmpty()) {
        // The notice names the scan folder when the folder itself is gone, and otherwise only
        // counts the entries kept.
        m_restoreNotice = folderMissing
            ? tr("音乐文件夹 %1 不可用，%2 首本地歌曲暂时无法播放").arg(m_scanPath).arg(m_unavailable.size())
            : tr("%1 首本地歌曲的文件暂时无法访问，已保留在列表中").arg(m_unavailable.size());
        qWarning().noquote() << m_restoreNotice;
    }
    return paths;
}

void LocalMusicManager::restoreStoredFile(const QString &filePath)
{
    // A file that is there again is probed afresh instead of using the stored copy.
    if (QFileInfo::exists(filePath)) {
        addMusicFile(filePath);
        return;
    }
    const auto kept = m_unavailable.constFind(filePath);
    // A missing file not kept at restore is left out of the list, with a debug line.
    if (kept == m_unavailable.cend()) {
        qDebug().noquote() << tr("文件已不存在:") << filePath;
        return;
    }
    m_musicFiles.append(kept.value());
    // One musicListChanged per restored entry.
    emit musicListChanged();
}

void LocalMusicManager::clearMusicList()
{
    m_musicFiles.clear();
    emit musicListChanged();
}

void LocalMusicManager::addMusicFile(const QString &filePath)
{
    // Unsupported extensions are ignored without a signal, kept entries included.
    if (!isSupportedFile(filePath))
        return;
    // An entry kept while its drive is away stays as it was stored (a removal re-adds the rest).
    const auto kept = m_unavailable.constFind(filePath);
    // The stored copy is used only while the file is still absent; once it is back it is probed
    // like a new file.
    if (kept != m_unavailable.cend() && !QFileInfo::exists(filePath)) {
        m_musicFiles.append(kept.value());
        emit musicListChanged();
        return;
    }
    QPointer<LocalMusicManager> self(this);
    // No duplicate check here: adding the same path twice gives two entries.
    processFile(filePath);
    if (!self)
        return;
    emit musicListChanged();
}

bool LocalMusicManager::isSupportedFile(const QString &filePath) const
{
    return supportedExtensions().contains(QFileInfo(filePath).suffix().toLower());
}

QStringList LocalMusicManager::supportedFormats()
{
    return supportedExtensions();
}

QStringList LocalMusicManager::artists() const
{
    return distinctValues(m_musicFiles, &LocalMusicFile::artist);
}

QStringList LocalMusicManager::albums() const
{
    return distinctValues(m_musicFiles, &LocalMusicFile::album);
}

QList<LocalMusicFile> LocalMusicManager::musicByArtist(const QString &artist) const
{
    return filesWhere(m_musicFiles, &LocalMusicFile::artist, artist);
}

QList<LocalMusicFile> LocalMusicManager::musicByAlbum(const QString &album) const
{
    return filesWhere(m_musicFiles, &LocalMusicFile::album, album);
}

void LocalMusicManager::setProbeMethod(ProbeMethod method)
{
    m_probeMethod = method;
}

ProbeMethod LocalMusicManager::probeMethod() const
{
    return m_probeMethod;
}

// ---- Imports ----

void LocalMusicManager::importPaths(const QStringList &paths)
{
    // Each call is one job; calls made while a job runs wait behind it. The start is queued, so
    // the caller returns before any work is done.
    m_waitingImports.append(paths);
    if (m_importRunning)
        return;
    m_importRunning = true;
    QMetaObject::invokeMethod(
        this, [this] { startNextImport(); }, Qt::QueuedConnection);
}

void LocalMusicManager::startNextImport()
{
    if (m_waitingImports.isEmpty()) {
        m_importRunning = false;
        return;
    }
    // A fresh Import clears the walk, the records and the counters of the previous job.
    m_import = Import();
    m_import.paths = m_waitingImports.takeFirst();
    continueImport();
}

void LocalMusicManager::continueImport()
{
    QElapsedTimer slice;
    slice.start();
    Import &job = m_import;

    // First the walk: each given path in turn, a folder entirely before the next path.
    while ((!job.folders.isEmpty() || !job.paths.isEmpty()) && slice.elapsed() < ImportSliceMs) {
        if (job.folders.isEmpty()) {
            const QFileInfo info(job.paths.takeFirst());
            // cleanPath on the absolute path, so the same file named two ways, e.g. "a/../b.mp3"
            // and "b.mp3", ends up as one path.
            const QString path = QDir::cleanPath(info.absoluteFilePath());
            // A given path that is neither a folder nor a supported file is skipped without
            // notice.
            if (info.isDir())
                job.folders.append(path);
            else if (info.isFile() && isSupportedFile(path))
                job.files.append(path);
            continue;
        }
        const QString folder = job.folders.takeFirst();
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || job.visitedFolders.contains(canonical))
            continue;
        job.visitedFolders.insert(canonical);
        const QDir dir(folder);
        // Name order, ignoring case, unlike the scan's file-system order, so an import lists files
        // the way a user sees them.
        const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase;
        for (const QString &name : dir.entryList(QDir::Files, order)) {
            if (isSupportedFile(name))
                job.files.append(dir.absoluteFilePath(name));
        }
        // Depth first: this folder's sub-folders come before the folders waiting behind it.
        const QStringList subFolders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, order);
        // Prepending in reverse keeps the sorted order: sub-folders a, b, c are prepended c, b, a,
        // so a is walked next.
        for (qsizetype i = subFolders.size() - 1; i >= 0; --i)
            job.folders.prepend(dir.absoluteFilePath(subFolders.at(i)));
    }

    // Then the reading, of the files the library does not hold yet.
    if (job.folders.isEmpty() && job.paths.isEmpty()) {
        // Built afresh for each slice, since the list can change between turns; it maps a path to
        // its index in the list.
        QHash<QString, qsizetype> known;
        for (qsizetype i = 0; i < m_musicFiles.size(); ++i)
            known.insert(m_musicFiles.at(i).filePath, i);
        QPointer<LocalMusicManager> self(this);
        while (job.nextFile < job.files.size() && slice.elapsed() < ImportSliceMs) {
            const QString path = job.files.at(job.nextFile++);
            // A file reached twice (a path given twice, or reached through a link) is read once.
            if (job.records.contains(path))
                continue;
            // The library can change while a file is read (a scan's start empties it).
            const auto found = known.constFind(path);
            // The index is checked against the current list, which may have shrunk or changed
            // since it was recorded.
            if (found != known.cend() && found.value() < m_musicFiles.size()
                && m_musicFiles.at(found.value()).filePath == path) {
                job.records.insert(path, m_musicFiles.at(found.value()));
                continue;
            }
            processFile(path);
            if (!self)
                return; // destroyed while the media-player fallback waited
            // A scan started meanwhile may have emptied the library: the record is kept here too.
            if (!m_musicFiles.isEmpty() && m_musicFiles.last().filePath == path) {
                job.records.insert(path, m_musicFiles.last());
                known.insert(path, m_musicFiles.size() - 1);
                ++job.added;
            }
        }
    }

    // Any folder, path or file left over continues in a later turn.
    if (!job.folders.isEmpty() || !job.paths.isEmpty() || job.nextFile < job.files.size()) {
        QMetaObject::invokeMethod(
            this, [this] { continueImport(); }, Qt::QueuedConnection);
        return;
    }

    QList<LocalMusicFile> imported;
    QSet<QString> listed;
    // The result follows the walk order, each path once, and leaves out files that gave no record.
    for (const QString &path : std::as_const(job.files)) {
        if (listed.contains(path) || !job.records.contains(path))
            continue;
        listed.insert(path);
        imported.append(job.records.value(path));
    }
    // Only newly read files count; records reused from the list do not trigger musicListChanged.
    const bool added = job.added > 0;
    m_import = Import();
    // Settled before anyone hears of the end, so a listener may start the next import.
    m_importRunning = !m_waitingImports.isEmpty();
    if (m_importRunning)
        QMetaObject::invokeMethod(
            this, [this] { startNextImport(); }, Qt::QueuedConnection);
    if (added)
        emit musicListChanged();
    // Emitted even when nothing was imported, with an empty list.
    emit importFinished(imported);
}

void LocalMusicManager::onDirectoryChanged(QString path)
{
    qDebug().noquote() << tr("目录已变更:") << path;
}
