#include "localpage.h"

#include "librarystorerunner.h"
#include "localmusicmanager.h"
#include "localrows.h"
#include "pagenotice.h"
#include "settings.h"
#include "statusline.h"
#include "windowtext.h"

#include <QAbstractButton>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QBoxLayout>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <utility>

namespace {

// How long one slice of reading changed files again, or of adding rows, may hold the event loop.
constexpr qint64 SliceMs = 8;
// Up to this many rows are added at once; a larger list is added in slices.
constexpr qsizetype RowsAtOnce = 2000;
constexpr qsizetype RowsPerStep = 250;
// The scan's detail line changes at most this often: it is for reading, not for every file.
constexpr qint64 DetailIntervalMs = 100;

// The entries of the library still kept in the settings by an older version, judged as that
// version did: only a count that reads as 0 says "nothing stored"; elements that are no map
// with a path are passed over.
QList<LocalMusicFile> settingsLibrary(const Settings &settings)
{
    bool countRead = false;
    const qint64 count = settings.storedLocalFileCount().toLongLong(&countRead);
    if (countRead && count == 0)
        return {};
    QList<LocalMusicFile> files;
    for (const QVariant &element : settings.storedLocalFiles()) {
        const QVariantMap map = element.toMap();
        LocalMusicFile file;
        file.filePath = map.value(QStringLiteral("filePath")).toString();
        if (file.filePath.isEmpty())
            continue;
        const QFileInfo info(file.filePath);
        file.fileName = map.value(QStringLiteral("fileName")).toString();
        if (file.fileName.isEmpty())
            file.fileName = info.fileName();
        file.title = map.value(QStringLiteral("title")).toString();
        if (file.title.isEmpty())
            file.title = info.completeBaseName();
        file.artist = map.value(QStringLiteral("artist")).toString();
        file.album = map.value(QStringLiteral("album")).toString();
        file.duration = map.value(QStringLiteral("duration")).toInt();
        file.fileType = map.value(QStringLiteral("fileType")).toString();
        // No stamp was kept: every carried file is read again once.
        file.fileSize = -1;
        files.append(file);
    }
    return files;
}

// Rows sort as the interface's language sorts words.
QLocale sortLocale(const QString &language)
{
    return language == QLatin1String("en") ? QLocale(QLocale::English, QLocale::UnitedStates)
                                           : QLocale(QLocale::Chinese, QLocale::China);
}

// Draws a dimmed row as the style draws a disabled one: the style sheets set the rows' text
// colour, which a row's own foreground cannot override. The row stays enabled, so that a
// double click or its menu can still say why it does not play.
class DimmedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.data(ItemRole::Dimmed).toBool())
            return;
        option->state &= ~QStyle::State_Enabled;
        // The style's own disabled icon is lighter, which stands out on the dark sheet: faded instead.
        const QPixmap normal = option->icon.pixmap(option->decorationSize);
        QPixmap faded(normal.size());
        faded.setDevicePixelRatio(normal.devicePixelRatio());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.45);
        painter.drawPixmap(0, 0, normal);
        painter.end();
        QIcon icon;
        icon.addPixmap(faded, QIcon::Normal);
        icon.addPixmap(faded, QIcon::Disabled);
        option->icon = icon;
    }
};

} // namespace

LocalPage::LocalPage(
    LocalMusicManager *library, Settings *settings, StatusLine *status, QWidget *window, const Widgets &widgets)
    : QObject(window)
    , m_library(library)
    , m_settings(settings)
    , m_status(status)
    , m_window(window)
    , m_widgets(widgets)
    , m_filterNotice(new PageNotice(QStringLiteral("localFilterNotice"), widgets.list))
    , m_emptyNotice(new PageNotice(QStringLiteral("localNotice"), widgets.list))
{
    m_widgets.list->setItemDelegate(new DimmedRowDelegate(m_widgets.list));
    connect(m_widgets.selectFolderButton, &QAbstractButton::clicked, this, [this] { selectMusicFolder(); });
    connect(m_widgets.scanButton, &QAbstractButton::clicked, this, [this] { scan(); });
    connect(m_widgets.clearButton, &QAbstractButton::clicked, this, [this] {
        if (askToClear())
            clear();
    });
    connect(m_filterNotice, &PageNotice::buttonClicked, this, [this] {
        filter(QString());
        emit filterCleared();
    });
    connect(m_widgets.list, &QListWidget::itemDoubleClicked, this,
        [this](QListWidgetItem *item) { play(item->data(ItemRole::ListIndex).toInt()); });

    connect(m_library, &LocalMusicManager::scanProgress, this, &LocalPage::onScanProgress);
    connect(m_library, &LocalMusicManager::scanFinished, this, &LocalPage::onScanFinished);
    connect(m_library, &LocalMusicManager::musicListChanged, this, &LocalPage::onLibraryChanged);
    connect(m_library, &LocalMusicManager::scanError, this, [this](const QString &error) {
        endScanDisplay();
        m_status->show(WindowText::tr("扫描错误: ") + error, true);
    });
    connect(m_library, &LocalMusicManager::musicFileUpdated, this, &LocalPage::onFileUpdated);

    // A hundred thousand rows of one height: the view need not measure each.
    m_widgets.list->setUniformItemSizes(true);

    // The scan's progress (files found, the folder or file at hand) and its cancel button, beside
    // the scan button.
    m_cancelButton = new QPushButton(m_widgets.scanButton->parentWidget());
    m_cancelButton->setObjectName(QStringLiteral("cancelScanBtn"));
    m_scanDetail = new QLabel(m_widgets.scanButton->parentWidget());
    m_scanDetail->setObjectName(QStringLiteral("scanDetailLabel"));
    m_scanDetail->setMinimumWidth(0);
    m_scanDetail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (auto *row = qobject_cast<QBoxLayout *>(m_widgets.scanButton->parentWidget()->layout())) {
        const int at = row->indexOf(m_widgets.clearButton);
        row->insertWidget(at + 1, m_cancelButton);
        row->insertWidget(at + 2, m_scanDetail, 1);
    }
    m_cancelButton->hide();
    m_scanDetail->hide();
    connect(m_cancelButton, &QPushButton::clicked, m_library, &LocalMusicManager::cancelScan);
    connect(m_library, &LocalMusicManager::scanStarted, this, [this] {
        m_cancelButton->show();
        m_scanDetail->clear();
        m_scanDetail->show();
        m_detailClock.start();
    });
    connect(m_library, &LocalMusicManager::scanWalking, this, [this](int found, const QString &folder) {
        showScanDetail(WindowText::tr("已找到 %1 个音乐文件，正在查找: %2").arg(found).arg(folder), false);
    });
    connect(m_library, &LocalMusicManager::scanCancelled, this, [this] {
        endScanDisplay();
        m_status->show(WindowText::tr("扫描已取消，本地音乐列表保持不变"));
    });
    m_detailClock.start();

    m_store = new LibraryStoreRunner(LibraryStore::defaultPath(), this);
    connect(m_store, &LibraryStoreRunner::opened, this, [this](const LibraryStore::OpenReport &report) {
        if (report.status == LibraryStore::OpenStatus::Replaced)
            m_status->show(WindowText::tr("本地音乐库文件已损坏 (%1)，已移到 %2；请重新扫描音乐文件夹以重建音乐库")
                               .arg(report.error, report.damagedPath),
                true, true);
        else if (report.status == LibraryStore::OpenStatus::Failed)
            m_status->show(WindowText::tr("无法打开本地音乐库 %1: %2").arg(m_store->path(), report.error), true, true);
    });
    connect(m_store, &LibraryStoreRunner::carriedOver, this, [this](bool ok, const QString &error) {
        if (!ok) {
            m_settingsHoldLibrary = true;
            m_status->show(
                WindowText::tr("无法把本地音乐库移入 %1: %2；音乐库仍保存在设置中").arg(m_store->path(), error), true);
            return;
        }
        // Only now: the store holds every entry.
        m_settings->removeStoredLocalLibrary();
        m_settings->sync();
    });
    connect(m_store, &LibraryStoreRunner::rowsRead, this, &LocalPage::onStoreRowsRead);
    connect(m_store, &LibraryStoreRunner::readFinished, this, &LocalPage::onStoreReadFinished);
    connect(m_store, &LibraryStoreRunner::saved, this, [this](bool ok, const QString &error) {
        if (!ok) {
            m_status->show(WindowText::tr("无法保存本地音乐库 %1: %2").arg(m_store->path(), error), true);
            return;
        }
        if (m_settingsHoldLibrary) {
            // The store holds the whole library now; the copy in the settings is out of date.
            m_settingsHoldLibrary = false;
            m_settings->removeStoredLocalLibrary();
        }
    });
}

QString LocalPage::storePath() const
{
    return m_store->path();
}

void LocalPage::setFolderChooser(FolderChooser chooser)
{
    m_folderChooser = std::move(chooser);
}

int LocalPage::libraryCount() const
{
    return static_cast<int>(m_library->musicFiles().size());
}

int LocalPage::filteredCount() const
{
    return m_filterText.isEmpty() ? -1 : static_cast<int>(m_shown.size());
}

QString LocalPage::filterText() const
{
    return m_filterText;
}

// ---- The list ----

void LocalPage::updateList()
{
    m_refreshPending = false;
    const QString unknown = WindowText::unknownArtist();
    m_shown.clear();
    if (m_filterText.isEmpty()) {
        m_shown = m_library->musicFiles();
    } else {
        for (const LocalMusicFile &file : m_library->musicFiles()) {
            if (LocalRows::matchesFilter(file, m_filterText))
                m_shown.append(file);
        }
    }
    LocalRows::sort(m_shown, sortLocale(m_settings->language()), unknown);

    m_widgets.list->clear();
    m_fillNext = -1;
    const qsizetype total = m_shown.size();
    if (total <= RowsAtOnce) {
        addRows(0, total);
    } else {
        // A large library is listed in slices, so the window keeps answering meanwhile.
        m_fillNext = 0;
        continueFill();
    }
    showNotices();
}

void LocalPage::continueFill()
{
    if (m_fillNext < 0)
        return;
    QElapsedTimer slice;
    slice.start();
    const qsizetype total = m_shown.size();
    while (m_fillNext < total && slice.elapsed() < SliceMs) {
        const qsizetype to = qMin(total, m_fillNext + RowsPerStep);
        addRows(m_fillNext, to);
        m_fillNext = to;
    }
    if (m_fillNext < total) {
        QMetaObject::invokeMethod(
            this, [this] { continueFill(); }, Qt::QueuedConnection);
        return;
    }
    m_fillNext = -1;
}

namespace {

QString rowText(const LocalMusicFile &file, const QString &unknownArtist)
{
    return QStringLiteral("%1 - %2  [%3]")
        .arg(file.title.isEmpty() ? file.fileName : file.title, LocalRows::shownArtist(file, unknownArtist),
            file.formattedDuration());
}

} // namespace

void LocalPage::addRows(qsizetype from, qsizetype to)
{
    const QList<LocalMusicFile> &files = m_shown;
    QListWidget *list = m_widgets.list;
    // A large library would otherwise relayout the view once per row.
    list->setUpdatesEnabled(false);
    if (m_rowIcon.isNull())
        m_rowIcon = QIcon(QStringLiteral(":/icons/music.svg"));
    const QIcon &icon = m_rowIcon;
    const QString unknown = WindowText::unknownArtist();
    const QString undecodableTip = WindowText::tr("无法解码这个文件（已损坏或不是音频），不能播放");
    for (qsizetype i = from; i < to && i < files.size(); ++i) {
        const LocalMusicFile &file = files.at(i);
        auto *item = new QListWidgetItem(icon, rowText(file, unknown));
        item->setData(ItemRole::ListIndex, int(i));
        if (!file.available || !file.decodable) {
            item->setForeground(Qt::gray);
            item->setData(ItemRole::Dimmed, true);
        }
        if (!file.decodable)
            item->setToolTip(undecodableTip);
        list->addItem(item);
    }
    list->setUpdatesEnabled(true);
}

void LocalPage::showNotices()
{
    if (m_filterText.isEmpty()) {
        m_filterNotice->clear();
    } else {
        const int total = libraryCount();
        const QString text = m_shown.isEmpty()
            ? WindowText::tr("没有与“%1”匹配的本地歌曲（共 %2 首）").arg(m_filterText).arg(total)
            : WindowText::tr("筛选“%1”：显示 %2 首，共 %3 首").arg(m_filterText).arg(m_shown.size()).arg(total);
        m_filterNotice->showMessage(text, WindowText::tr("清除筛选"));
    }
    if (m_library->musicFiles().isEmpty() && !m_restoring && m_filterText.isEmpty())
        m_emptyNotice->showMessage(
            WindowText::tr("本地音乐库是空的。点击“选择目录”选一个音乐文件夹，或者把音乐文件拖到窗口上。"));
    else
        m_emptyNotice->clear();
}

void LocalPage::onFileUpdated(int index)
{
    Q_UNUSED(index)
    m_unsaved = true;
    // Rows are sorted by their tags: a file read again may move. While the changed files are
    // read again the rows are rebuilt once at the end, not once per file.
    if (m_nextStale < m_stale.size())
        m_rowsStale = true;
    else
        scheduleRefresh();
}

void LocalPage::onLibraryChanged()
{
    // What the store is being read into is what it holds.
    if (!m_restoring)
        m_unsaved = true;
    scheduleRefresh();
}

// A restore or a removal re-adds the library one file at a time, each addition announcing a
// changed list; rebuilding the rows every time would make N additions cost N² rows.
void LocalPage::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared by a rebuild made in the meantime, which leaves nothing to redo.
            const bool rowsStale = m_refreshPending;
            m_refreshPending = false;
            // While the stored library is re-read only the count follows; the rows come once.
            if (rowsStale && !m_restoring)
                updateList();
            emit countChanged();
        },
        Qt::QueuedConnection);
}

// ---- Folder and scan ----

void LocalPage::selectMusicFolder()
{
    QString folder;
    if (m_folderChooser) {
        folder = m_folderChooser(m_window);
    } else {
        folder = QFileDialog::getExistingDirectory(m_window, WindowText::tr("选择音乐文件夹"), QDir::homePath(),
            QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    }
    if (folder.isEmpty())
        return;
    m_library->setScanPath(folder);
    m_settings->setLocalScanPath(folder);
    m_status->show(WindowText::tr("已选择目录: ") + folder);
    scan();
}

void LocalPage::scan()
{
    const QString path = m_library->scanPath();
    if (path.isEmpty()) {
        selectMusicFolder();
        return;
    }
    if (m_library->isScanning()) {
        m_status->show(WindowText::tr("正在扫描中..."), true);
        return;
    }
    // The scan replaces the library; what the restore has not read yet would only mix in.
    cancelRestore();
    m_status->show(WindowText::tr("正在扫描..."));
    m_library->startScan(path);
}

void LocalPage::onScanProgress(int current, int total, const QString &fileName)
{
    m_status->show(WindowText::tr("扫描中: %1/%2").arg(current).arg(total));
    showScanDetail(
        WindowText::tr("正在读取 %1/%2: %3").arg(current).arg(total).arg(fileName), current == 0 || current == total);
}

void LocalPage::showScanDetail(const QString &text, bool force)
{
    if (!force && m_detailClock.elapsed() < DetailIntervalMs)
        return;
    m_detailClock.restart();
    m_scanDetail->setText(text);
}

void LocalPage::endScanDisplay()
{
    m_cancelButton->hide();
    m_scanDetail->hide();
    m_scanDetail->clear();
}

void LocalPage::onScanFinished(int totalFiles)
{
    endScanDisplay();
    updateList();
    emit countChanged();
    m_unsaved = true;
    save();
    m_status->show(WindowText::tr("扫描完成，找到 %1 首本地歌曲").arg(totalFiles));
    // Written now rather than at exit, so that a settings store that cannot be written is
    // reported while the user can still act on it.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        m_status->show(
            WindowText::tr("无法保存本地音乐库，请检查设置文件的写入权限: %1").arg(m_settings->fileName()), true);
}

// ---- Row operations ----

// The queue becomes the shown rows without those that cannot be decoded.
void LocalPage::play(int index)
{
    const QList<LocalMusicFile> &files = m_shown;
    if (index < 0 || index >= files.size()) {
        m_status->show(WindowText::tr("无效的歌曲索引"), true);
        return;
    }
    if (!mayQueue(files.at(index).toSong()))
        return;
    // Copied before anything runs: handing the queue to the player emits signals.
    const QString title = files.at(index).title;
    QList<Song> songs;
    songs.reserve(files.size());
    int start = 0;
    int skipped = 0;
    for (int i = 0; i < files.size(); ++i) {
        if (!files.at(i).decodable) {
            ++skipped;
            continue;
        }
        if (i == index)
            start = static_cast<int>(songs.size());
        songs.append(files.at(i).toSong());
    }
    emit playRequested(songs, start);
    if (skipped == 0)
        m_status->show(WindowText::tr("正在播放: ") + title);
    else
        m_status->show(WindowText::tr("正在播放: %1（跳过了 %2 个无法解码的文件）").arg(title).arg(skipped));
}

void LocalPage::addToQueue(int index)
{
    const QList<LocalMusicFile> &files = m_shown;
    if (index < 0 || index >= files.size())
        return;
    const Song song = files.at(index).toSong();
    if (!mayQueue(song))
        return;
    emit addRequested(song);
    m_status->show(WindowText::tr("已添加: ") + song.title);
}

Song LocalPage::songAt(int index) const
{
    const QList<LocalMusicFile> &files = m_shown;
    return index >= 0 && index < files.size() ? files.at(index).toSong() : Song();
}

bool LocalPage::mayQueue(const Song &song)
{
    if (song.id != -1)
        return true;
    for (const LocalMusicFile &file : std::as_const(m_shown)) {
        if (file.filePath == song.filePath && !file.decodable) {
            m_status->show(WindowText::playbackFailure(song, MusicPlayer::Unreadable));
            return false;
        }
    }
    return true;
}

// Rows carry indexes into the shown, sorted list: the entry to drop is found in the library by
// its path.
void LocalPage::remove(int index)
{
    if (index < 0 || index >= m_shown.size())
        return;
    const QString path = m_shown.at(index).filePath;
    // The whole library first: the store's rows still on their way.
    if (m_restoring)
        m_store->flush();
    const QList<LocalMusicFile> &library = m_library->musicFiles();
    int libraryIndex = -1;
    for (int i = 0; i < library.size(); ++i) {
        if (library.at(i).filePath == path) {
            libraryIndex = i;
            break;
        }
    }
    if (libraryIndex < 0)
        return;
    // The entries waiting to be read again move up behind the removed one.
    for (qsizetype i = m_nextStale; i < m_stale.size(); ++i) {
        qsizetype &stale = m_stale[i];
        stale -= m_staleRemoved;
        if (stale == libraryIndex)
            stale = -1; // nothing left to read there
        else if (stale > libraryIndex)
            --stale;
    }
    m_staleRemoved = 0;
    m_library->removeAt(libraryIndex);
    updateList();
    emit countChanged();
    // An emptied library writes nothing when saved, so the last removed file would come back
    // at the next start.
    if (m_library->musicFiles().isEmpty())
        removeStoredLibrary();
}

bool LocalPage::askToClear()
{
    if (m_library->musicFiles().isEmpty() && !m_restoring)
        return true;
    QMessageBox box(QMessageBox::Question, WindowText::tr("确认"),
        WindowText::tr("确定要清除本地音乐列表吗？磁盘上的文件不会被删除。"), QMessageBox::Yes | QMessageBox::No,
        m_window);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void LocalPage::clear()
{
    cancelRestore();
    m_library->clearMusicList();
    // Nothing is left to filter.
    if (!m_filterText.isEmpty()) {
        m_filterText.clear();
        emit filterCleared();
    }
    updateList();
    emit countChanged();
    removeStoredLibrary();
    m_status->show(WindowText::tr("本地音乐列表已清除"));
}

// ---- Local search ----

// The filter follows the library: a scan or a removal while it is active shows the matches of
// the new library.
void LocalPage::filter(const QString &text)
{
    m_filterText = text;
    updateList();
    emit countChanged();
}

void LocalPage::search(const QString &keyword)
{
    if (keyword.isEmpty()) {
        filter(QString());
        m_status->show(WindowText::tr("显示所有本地音乐"));
        return;
    }
    filter(keyword);
    emit pageRequested(pageNumber(PageIndex::Local));
    m_status->show(WindowText::tr("搜索本地: %1").arg(keyword));
}

// ---- Persistence ----

void LocalPage::save()
{
    // A scan still running (the window closes mid-scan) holds only part of the new folder; the
    // stored library stays whole until a scan ends.
    if (m_library->isScanning())
        return;
    const QString scanPath = m_library->scanPath();
    if (!scanPath.isEmpty())
        m_settings->setLocalScanPath(scanPath);
    // A read of the store cut short would store part of the library; the store is still whole.
    if (m_restoring || !m_unsaved)
        return;
    const QList<LocalMusicFile> &files = m_library->musicFiles();
    // An empty library (a scan that found nothing) keeps the library stored before it.
    if (files.isEmpty())
        return;
    m_unsaved = false;
    // Entries still to be read again are stored as such (size unknown) and read at the next start.
    m_store->save(files);
}

void LocalPage::removeStoredLibrary()
{
    m_unsaved = false;
    m_settingsHoldLibrary = false;
    m_settings->removeStoredLocalLibrary();
    m_store->clear();
}

// The library store is read on its own thread: the window shows at once however large the
// library is. Files changed since they were stored are read again afterwards, in slices.
void LocalPage::restore()
{
    const QString scanPath = m_settings->localScanPath();
    if (!scanPath.isEmpty())
        m_library->setScanPath(scanPath);

    const QList<LocalMusicFile> carried = settingsLibrary(*m_settings);
    m_library->beginStoredLoad();
    m_restoring = true;
    m_store->load(carried, !carried.isEmpty());
}

void LocalPage::onStoreRowsRead(const QList<LocalMusicFile> &rows, const QList<LibraryStore::FileStamp> &stamps)
{
    // A scan or Clear has replaced what was being read.
    if (!m_restoring)
        return;
    m_library->appendStored(rows, stamps);
}

void LocalPage::onStoreReadFinished(bool ok, const QString &error, const QString &damagedPath)
{
    if (!m_restoring)
        return;
    if (!ok && !damagedPath.isEmpty())
        m_status->show(WindowText::tr("本地音乐库文件已损坏 (%1)，已移到 %2；请重新扫描音乐文件夹以重建音乐库")
                           .arg(error, damagedPath),
            true, true);
    else if (!ok)
        m_status->show(WindowText::tr("无法读取本地音乐库 %1: %2").arg(m_store->path(), error), true, true);
    const qsizetype read = m_library->musicFiles().size();
    m_stale = m_library->finishStoredLoad();
    m_nextStale = 0;
    m_staleRemoved = 0;
    m_restoring = false;
    const qsizetype loaded = m_library->musicFiles().size();
    // Rows read from a store found broken on the way go into the fresh one; a store that could
    // not be read now is left as it is.
    m_unsaved = ok ? loaded != read : !damagedPath.isEmpty() && loaded > 0;
    updateList();
    emit countChanged();
    qDebug() << WindowText::tr("从设置中加载了") << loaded << WindowText::tr("首本地音乐文件");
    if (!m_library->restoreNotice().isEmpty())
        m_status->show(m_library->restoreNotice(), true, true);
    if (!m_stale.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this] { continueRefresh(); }, Qt::QueuedConnection);
        return;
    }
    if (m_unsaved && loaded == 0)
        removeStoredLibrary();
    else
        save();
}

void LocalPage::continueRefresh()
{
    if (m_stale.isEmpty())
        return; // ended by a scan or Clear
    QElapsedTimer slice;
    slice.start();
    // A reading may wait in a nested event loop, where a scan or Clear can end the refresh.
    while (m_nextStale < m_stale.size() && slice.elapsed() < SliceMs) {
        const qsizetype index = m_stale.at(m_nextStale++) - m_staleRemoved;
        const QList<LocalMusicFile> &files = m_library->musicFiles();
        if (index < 0 || index >= files.size())
            continue;
        if (m_library->refreshAt(index, files.at(index).filePath))
            ++m_staleRemoved;
        if (m_stale.isEmpty())
            return;
    }
    if (m_nextStale < m_stale.size()) {
        QMetaObject::invokeMethod(
            this, [this] { continueRefresh(); }, Qt::QueuedConnection);
        return;
    }
    m_stale.clear();
    m_nextStale = 0;
    m_staleRemoved = 0;
    if (m_rowsStale) {
        m_rowsStale = false;
        scheduleRefresh();
    }
    if (m_library->musicFiles().isEmpty())
        removeStoredLibrary();
    else
        save();
}

void LocalPage::cancelRestore()
{
    m_restoring = false;
    m_stale.clear();
    m_nextStale = 0;
    m_staleRemoved = 0;
}

void LocalPage::retranslate()
{
    m_widgets.selectFolderButton->setText(WindowText::tr("选择目录"));
    m_widgets.scanButton->setText(WindowText::tr("扫描音乐"));
    m_widgets.clearButton->setText(WindowText::tr("清除"));
    m_cancelButton->setText(WindowText::tr("取消扫描"));
    // The unknown artist's name and the order of the rows follow the language.
    if (!m_restoring)
        updateList();
    else
        showNotices();
}
