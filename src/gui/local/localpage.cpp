#include "localpage.h"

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
#include <QFileDialog>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QMetaObject>
#include <QPainter>
#include <QStyledItemDelegate>

#include <utility>

namespace {

// How long one slice of the start-up restore may hold the event loop.
constexpr qint64 RestoreSliceMs = 25;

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
    connect(m_library, &LocalMusicManager::scanError, this,
        [this](const QString &error) { m_status->show(WindowText::tr("扫描错误: ") + error, true); });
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

    const QList<LocalMusicFile> &files = m_shown;
    QListWidget *list = m_widgets.list;
    // A large library would otherwise relayout the view once per row.
    list->setUpdatesEnabled(false);
    list->clear();
    const QIcon icon(QStringLiteral(":/icons/music.svg"));
    const QString undecodableTip = WindowText::tr("无法解码这个文件（已损坏或不是音频），不能播放");
    for (int i = 0; i < files.size(); ++i) {
        const LocalMusicFile &file = files.at(i);
        const QString text = QStringLiteral("%1 - %2  [%3]")
                                 .arg(file.title.isEmpty() ? file.fileName : file.title,
                                     LocalRows::shownArtist(file, unknown), file.formattedDuration());
        auto *item = new QListWidgetItem(icon, text);
        item->setData(ItemRole::ListIndex, i);
        if (!file.available || !file.decodable) {
            item->setForeground(Qt::gray);
            item->setData(ItemRole::Dimmed, true);
        }
        if (!file.decodable)
            item->setToolTip(undecodableTip);
        list->addItem(item);
    }
    list->setUpdatesEnabled(true);
    showNotices();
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

void LocalPage::onLibraryChanged()
{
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
    Q_UNUSED(fileName)
    m_status->show(WindowText::tr("扫描中: %1/%2").arg(current).arg(total));
}

void LocalPage::onScanFinished(int totalFiles)
{
    updateList();
    emit countChanged();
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
    // The removal rebuilds the library from its current entries: read the rest first.
    if (m_restoring) {
        while (!m_pendingRestore.isEmpty())
            m_library->restoreStoredFile(m_pendingRestore.takeFirst());
        finishRestore();
    }
    QList<LocalMusicFile> library = m_library->musicFiles();
    int libraryIndex = -1;
    for (int i = 0; i < library.size(); ++i) {
        if (library.at(i).filePath == path) {
            libraryIndex = i;
            break;
        }
    }
    if (libraryIndex < 0)
        return;
    library.removeAt(libraryIndex);

    m_library->clearMusicList();
    for (const LocalMusicFile &file : std::as_const(library))
        m_library->addMusicFile(file.filePath);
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
    // A restore cut short would store part of the library; the stored list is still whole.
    if (m_restoring)
        return;
    const QList<LocalMusicFile> &files = m_library->musicFiles();
    // An empty library (a scan that found nothing) keeps the list stored before it.
    if (files.isEmpty())
        return;
    m_settings->setStoredLocalLibrary(files);
}

void LocalPage::removeStoredLibrary()
{
    m_settings->removeStoredLocalLibrary();
}

// Keeps the stored files that still exist and re-reads them, in slices once the window runs: the
// window shows at once however large the library is, and a file whose tags take long to read
// holds back only its own slice.
void LocalPage::restore()
{
    const QString scanPath = m_settings->localScanPath();
    if (!scanPath.isEmpty())
        m_library->setScanPath(scanPath);

    const QVariantList stored = m_settings->storedLocalFiles();
    const QStringList paths = m_library->prepareRestore(m_settings->storedLocalFileCount(), stored);
    if (paths.isEmpty()) {
        showNotices();
        return;
    }

    m_library->clearMusicList();
    m_pendingRestore = paths;
    m_storedEntries = stored.size();
    m_restoring = true;
    QMetaObject::invokeMethod(
        this, [this] { continueRestore(); }, Qt::QueuedConnection);
}

void LocalPage::continueRestore()
{
    QElapsedTimer slice;
    slice.start();
    // A reading may wait in a nested event loop, where a scan or Clear can end the restore.
    while (m_restoring && !m_pendingRestore.isEmpty() && slice.elapsed() < RestoreSliceMs)
        m_library->restoreStoredFile(m_pendingRestore.takeFirst());
    if (!m_restoring)
        return;
    if (!m_pendingRestore.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this] { continueRestore(); }, Qt::QueuedConnection);
        return;
    }
    finishRestore();
}

void LocalPage::finishRestore()
{
    if (!m_restoring)
        return;
    m_restoring = false;
    m_pendingRestore.clear();
    updateList();
    emit countChanged();

    // The library, not the kept list, is what a save writes: a stored path that is no longer
    // a supported file is dropped there too.
    const qsizetype loaded = m_library->musicFiles().size();
    if (loaded != m_storedEntries) {
        if (loaded == 0)
            removeStoredLibrary();
        else
            save();
    }
    qDebug() << WindowText::tr("从设置中加载了") << loaded << WindowText::tr("首本地音乐文件");
    if (!m_library->restoreNotice().isEmpty())
        m_status->show(m_library->restoreNotice(), true, true);
}

void LocalPage::cancelRestore()
{
    m_restoring = false;
    m_pendingRestore.clear();
}

void LocalPage::retranslate()
{
    m_widgets.selectFolderButton->setText(WindowText::tr("选择目录"));
    m_widgets.scanButton->setText(WindowText::tr("扫描音乐"));
    m_widgets.clearButton->setText(WindowText::tr("清除"));
    // The unknown artist's name and the order of the rows follow the language.
    if (!m_restoring)
        updateList();
    else
        showNotices();
}
