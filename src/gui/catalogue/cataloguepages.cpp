/*
 * Drives the album grid and the song list from a CatalogueSource. load() asks for albums and every
 * song at once, and each answer clears its bit in m_pendingParts through partArrived. When both
 * bits are clear, partArrived ends the load, keeps the first failure and shows the outcome. Album
 * tiles start with a placeholder icon, and their covers come through one shared network manager; a
 * generation counter, bumped whenever the grid is emptied, lets late cover replies see that their
 * grid is gone. Songs are added in timed slices by SongListFiller, and album songs and search
 * results go to the results page when one is set.
 */
#include "cataloguepages.h"

#include "catalogueconfig.h"
#include "mainwindowhelpers.h"
#include "pagenotice.h"
#include "resultspage.h"
#include "statusline.h"
#include "windowtext.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// The cover size asked of the source: coverUrl requests covers this wide, and the tiles show their
// icons at this size.
const QSize AlbumIconSize(100, 100);
// The grid cell's minimum. fitAlbumGrid may widen cells but never narrows them below 160, and it
// always keeps the height at 230.
const QSize AlbumGridSize(160, 230);
const QSize AlbumTileSize(150, 180);

// Room for a tile's text lines: the tile (150) less the sheets' padding and border and the style's text margins.
constexpr int AlbumTextWidth = 134;

// "name (count)" over the artist, each line elided to the tile's width: a long name would
// otherwise wrap onto lines the tile cannot show.
QString albumTileText(const Album &album, const QFontMetrics &metrics)
{
    // Example: if " (12)" is 30 px wide, 104 px are left for the name, and a longer name is cut
    // with an ellipsis. qMax keeps that width from going negative when the count alone is wider
    // than 134.
    const QString count = QStringLiteral(" (%1)").arg(album.songCount);
    const QString name
        = metrics.elidedText(album.name, Qt::ElideRight, qMax(0, AlbumTextWidth - metrics.horizontalAdvance(count)));
    return name + count + QLatin1Char('\n') + metrics.elidedText(album.artist, Qt::ElideRight, AlbumTextWidth);
}

// Each row carries the song id under ItemRole::SongId, which the double-click handler and
// highlightSong read back.
QListWidgetItem *newSongItem(const Song &song)
{
    static const QIcon icon(QStringLiteral(":/icons/music.svg")); // one icon shared by every row
    auto *item = new QListWidgetItem(icon, MainWindowHelpers::songRowText(song));
    item->setData(ItemRole::SongId, song.id);
    return item;
}

// Rows added per turn of the event loop at most, and how long one turn may take.
constexpr qsizetype FillSliceRows = 2000;
// A slice ends at 2000 rows or after 20 ms of adding, whichever comes first. Example: 5000 fast
// rows take three slices, of 2000, 2000 and 1000 rows.
constexpr qint64 FillSliceMs = 20;

// Fills a song list in slices, so that a large catalogue never holds the window for long: the
// first slice at once, the rest on the next turns. A newer fill of the list, or any other change
// to its rows, ends an older one.
class SongListFiller : public QObject
{
public:
    // The filler is parented to the list, so deleting the list also ends a fill in progress. Older
    // fillers are found by name among the list's direct children and deleted before this one takes
    // the name, so the search never finds this one. The first slice then runs inside the
    // constructor.
    SongListFiller(QListWidget *list, QList<Song> songs)
        : QObject(list)
        , m_list(list)
        , m_songs(std::move(songs))
    {
        const QString name = QStringLiteral("songListFiller");
        for (QObject *older : list->findChildren<QObject *>(name, Qt::FindDirectChildrenOnly))
            delete older; // its pending slice goes with it
        setObjectName(name);
        fillSlice();
    }

private:
    void fillSlice()
    {
        // m_next counts the rows this filler has added. Any other row count means another caller
        // changed the list, so this fill stops rather than append after rows it did not add.
        if (m_list->count() != m_next) { // emptied or refilled meanwhile
            deleteLater();
            return;
        }
        QElapsedTimer slice;
        slice.start();
        // The time check runs before each add, so a slice always adds at least one row while rows
        // remain, even on a slow machine.
        const qsizetype end = qMin(m_songs.size(), m_next + FillSliceRows);
        while (m_next < end && slice.elapsed() < FillSliceMs)
            m_list->addItem(newSongItem(m_songs.at(m_next++)));
        if (m_next >= m_songs.size()) {
            deleteLater();
            return;
        }
        // With this filler as the timer's context, deleting the filler drops its pending slice.
        QTimer::singleShot(0, this, [this] { fillSlice(); });
    }

    QListWidget *m_list;
    QList<Song> m_songs;
    qsizetype m_next = 0;
};

// Uniform item sizes let the view size every row from one, which keeps adding thousands of rows
// cheap. The filler belongs to the list and deletes itself when it is done or overtaken.
void fillSongList(QListWidget *list, const QList<Song> &songs)
{
    list->setUniformItemSizes(true);
    new SongListFiller(list, songs);
}

} // namespace

CataloguePages::CataloguePages(
    CatalogueSource *client, StatusLine *status, QListWidget *albumList, QListWidget *songList, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_status(status)
    , m_albumList(albumList)
    , m_songList(songList)
    , m_albumNotice(new PageNotice(QStringLiteral("albumNotice"), albumList))
    , m_songNotice(new PageNotice(QStringLiteral("songsNotice"), songList))
{
    // Both notices' buttons, whether labelled Retry or Refresh, go out as the same retryRequested
    // signal.
    for (PageNotice *notice : { m_albumNotice, m_songNotice })
        connect(notice, &PageNotice::buttonClicked, this, &CataloguePages::retryRequested);
    // Watching the viewport's resizes lets fitAlbumGrid recompute the columns whenever the page
    // changes width.
    m_albumList->viewport()->installEventFilter(this);
    connect(m_albumList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // Items without the role give 0 from toInt(), so they are ignored along with any other id
        // of 0 or below.
        const int id = item->data(ItemRole::AlbumId).toInt();
        if (id > 0)
            playAlbum(id);
    });
    connect(m_songList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const int id = item->data(ItemRole::SongId).toInt();
        if (id > 0)
            emit songActivated(id);
    });
}

bool CataloguePages::containsSong(int songId) const
{
    return std::any_of(m_songs.cbegin(), m_songs.cend(), [songId](const Song &song) { return song.id == songId; });
}

// A linear scan in which the first song with the id wins; a default Song comes back when none
// matches.
Song CataloguePages::song(int songId) const
{
    for (const Song &song : m_songs) {
        if (song.id == songId)
            return song;
    }
    return Song();
}

// There are two guards: a load in flight, or one already completed, makes this call do nothing.
// reload() clears both guards to force a fresh load. The failure is reset before either part is
// requested, so only failures of this load are kept.
void CataloguePages::load()
{
    if (m_isLoading) {
        qDebug() << WindowText::tr("正在加载中，跳过");
        return;
    }
    if (m_dataLoaded) {
        qDebug() << WindowText::tr("数据已加载，跳过");
        return;
    }
    m_isLoading = true;
    m_loadFailure = ApiError();
    setLoadingState(true);
    const QString loading = WindowText::tr("正在从 %1 加载音乐目录...").arg(CatalogueConfig::baseUrl().toString());
    m_albumNotice->showMessage(loading);
    m_songNotice->showMessage(loading);
    // Both at once: a server that does not answer costs one wait, not one per list.
    loadAlbums();
    loadAllSongs();
}

// The source's last error is read right after each answer, and only the first failure is kept.
// Example: albums fail and songs then succeed; the albums' error stays, and once both bits are
// clear the pages show it with a Retry button.
void CataloguePages::partArrived(LoadPart part)
{
    const ApiError &error = m_client->lastError();
    if (error.failed() && !m_loadFailure.failed())
        m_loadFailure = error;
    m_pendingParts &= ~part;
    if (m_pendingParts != 0)
        return;
    // The load counts as done only when no part is still awaited. catalogueLoaded is emitted last,
    // after the outcome is shown, and it is emitted whether the load failed or not.
    m_dataLoaded = true;
    m_isLoading = false;
    emit countsChanged();
    setLoadingState(false);
    showLoadOutcome();
    emit catalogueLoaded();
}

// A failure takes precedence over the empty-catalogue messages. Otherwise each page gets a Refresh
// prompt when its own list is empty, or no notice at all.
void CataloguePages::showLoadOutcome()
{
    if (m_loadFailure.failed()) {
        // Said on the pages, with a way to try again; no box to dismiss before the window is usable.
        const QString text = WindowText::tr("%1。请确认服务器已启动且地址正确，然后重试。").arg(m_loadFailure.message);
        m_albumNotice->showMessage(text, WindowText::tr("重试"));
        m_songNotice->showMessage(text, WindowText::tr("重试"));
        m_status->show(m_loadFailure.message);
        return;
    }
    if (m_albums.isEmpty())
        m_albumNotice->showMessage(
            WindowText::tr("目录中还没有专辑。把音乐导入服务器后点“刷新”。"), WindowText::tr("刷新"));
    else
        m_albumNotice->clear();
    if (m_songs.isEmpty())
        m_songNotice->showMessage(
            WindowText::tr("目录中还没有歌曲。把音乐导入服务器后点“刷新”。"), WindowText::tr("刷新"));
    else
        m_songNotice->clear();
    // partArrived calls this after setLoadingState(false), so this count replaces the ready text
    // on the status line.
    m_status->show(WindowText::tr("加载了 %1 首歌曲").arg(m_songs.size()));
}

// Bumping the generation first makes every cover reply still in flight discard its image. The
// loaded m_albums and m_songs stay as they are.
void CataloguePages::clear()
{
    ++m_albumGridGeneration;
    m_albumList->clear();
    m_songList->clear();
}

// Clears both guards of load() and the awaited-part bits, after asking the source to drop any
// catalogue requests still running, so the new load starts from zero.
void CataloguePages::reload()
{
    m_dataLoaded = false;
    // A load still running (a stalled server) would refuse this one.
    m_client->cancelCatalogueRequests();
    m_isLoading = false;
    m_pendingParts = 0;
    load();
}

void CataloguePages::setLoadingState(bool loading)
{
    // The wait cursor is set on the whole top-level window, not only on the list.
    QWidget *window = m_albumList->window();
    if (loading) {
        m_status->show(WindowText::tr("加载中..."), false, true);
        window->setCursor(Qt::WaitCursor);
    } else {
        m_status->show(WindowText::tr("就绪"));
        window->setCursor(Qt::ArrowCursor);
    }
}

// ---- Albums ----

void CataloguePages::clearAlbumGrid()
{
    // The same generation bump as in clear(), for the album grid alone. Covers of the previous
    // grid therefore never land on new tiles at a reused row.
    ++m_albumGridGeneration;
    m_albumList->clear();
}

void CataloguePages::loadAlbums()
{
    qDebug() << WindowText::tr("正在加载专辑...");
    // Only a fresh cycle resets the failure. A call made while songs are still pending keeps the
    // failure already recorded, and a call made alone starts its own cycle.
    if (m_pendingParts == 0)
        m_loadFailure = ApiError();
    m_pendingParts |= AlbumsPart;
    // The callback rebuilds the grid from scratch and re-applies the icon-mode settings each time.
    // It ends by reporting its part, so even a call made alone goes through partArrived and shows
    // the load outcome.
    m_client->getAlbums([this](const QList<Album> &albums) {
        qDebug() << WindowText::tr("专辑已加载:") << albums.size();
        m_albums = albums;

        clearAlbumGrid();
        m_albumList->setViewMode(QListView::IconMode);
        m_albumList->setIconSize(AlbumIconSize);
        m_albumList->setResizeMode(QListView::Adjust);
        m_albumList->setSpacing(15);
        m_albumList->setWordWrap(true);
        m_albumList->setUniformItemSizes(true);
        fitAlbumGrid();

        QIcon placeholder(QStringLiteral(":/icons/music.svg"));
        // Falls back to the style's file icon when the resource icon cannot be loaded.
        if (placeholder.isNull())
            placeholder = m_albumList->style()->standardIcon(QStyle::SP_FileIcon);
        const QFontMetrics metrics = m_albumList->fontMetrics();
        for (const Album &album : albums) {
            auto *item = new QListWidgetItem(placeholder, albumTileText(album, metrics));
            item->setToolTip(QStringLiteral("%1\n%2").arg(album.name, album.artist));
            item->setData(ItemRole::AlbumId, album.id);
            // A fixed size hint and bottom-centred text keep the tiles aligned whatever the name
            // length; albumTileText has already elided each line.
            item->setData(Qt::TextAlignmentRole, QVariant::fromValue(Qt::AlignHCenter | Qt::AlignBottom));
            item->setData(Qt::SizeHintRole, AlbumTileSize);
            m_albumList->addItem(item);
            // One cover request per album, each started as soon as its tile is added.
            loadCover(item, album);
        }

        emit countsChanged();
        // This status may be replaced shortly after, when partArrived ends the whole load.
        m_status->show(WindowText::tr("加载了 %1 个专辑").arg(albums.size()));
        partArrived(AlbumsPart);
    });
}

bool CataloguePages::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_albumList->viewport() && event->type() == QEvent::Resize)
        fitAlbumGrid();
    // The base implementation's answer is returned, so the resize still reaches the viewport.
    return QObject::eventFilter(watched, event);
}

void CataloguePages::fitAlbumGrid()
{
    // Whole columns only, each as wide as the page allows: no empty strip on the right.
    const int width = m_albumList->viewport()->width();
    // Example: a 500 px viewport fits 3 columns of 160, so each cell becomes 166 px wide. A 100 px
    // viewport still gets 1 column, 160 px wide.
    const int columns = qMax(1, width / AlbumGridSize.width());
    const QSize grid(qMax(AlbumGridSize.width(), width / columns), AlbumGridSize.height());
    // The grid size is set only when it changes, so a resize that gives the same cell size causes
    // no new layout.
    if (m_albumList->gridSize() != grid)
        m_albumList->setGridSize(grid);
}

QUrl CataloguePages::coverUrl(const Album &album) const
{
    return m_client->coverUrl(album, AlbumIconSize.width());
}

void CataloguePages::loadCover(QListWidgetItem *item, const Album &album)
{
    if (!item)
        return;
    const QUrl url = coverUrl(album); // invalid for none, or (logged) outside the media folder
    if (!url.isValid())
        return;
    // Without the query: it may carry the user's credentials.
    qDebug() << WindowText::tr("正在加载封面:") << url.adjusted(QUrl::RemoveQuery).toString();

    // The manager, TLS configuration and timeout are created with the first cover and reused for
    // every later one. Configuration changes made afterwards therefore do not reach cover requests
    // made by this object.
    if (!m_coverManager) {
        m_coverManager = new QNetworkAccessManager(this);
        m_coverSslConfiguration = CatalogueConfig::sslConfiguration();
        m_coverTimeoutMs = CatalogueConfig::transferTimeoutMs();
    }
    QNetworkRequest request(url);
    CatalogueConfig::prepareRequest(request, m_coverSslConfiguration, m_coverTimeoutMs);
    QNetworkReply *reply = m_coverManager->get(request);
    CatalogueConfig::limitReplySize(reply);

    // The tile is found again by row and album id: the grid may have been emptied meanwhile,
    // and then the item pointer is gone.
    const int generation = m_albumGridGeneration;
    const int row = m_albumList->row(item);
    const int albumId = item->data(ItemRole::AlbumId).toInt();
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, row, albumId] {
        // deleteLater is called on every path, including the return for a stale grid.
        reply->deleteLater();
        if (generation != m_albumGridGeneration)
            return;
        if (reply->error() != QNetworkReply::NoError) {
            qDebug() << WindowText::tr("加载封面失败:") << reply->errorString();
            return;
        }
        QPixmap pixmap;
        // Data that does not decode as an image leaves the placeholder in place.
        if (!pixmap.loadFromData(reply->readAll()) || pixmap.isNull())
            return;
        // The item at the saved row must still carry the same album id. This catches rows removed
        // or reordered without a generation bump.
        QListWidgetItem *tile = m_albumList->item(row);
        if (!tile || tile->data(ItemRole::AlbumId).toInt() != albumId)
            return;
        tile->setIcon(QIcon(MainWindowHelpers::roundCover(pixmap)));
        qDebug() << WindowText::tr("封面已加载并裁剪为圆形");
    });
}

const Album *CataloguePages::findAlbum(int albumId) const
{
    const auto it = std::find_if(
        m_albums.cbegin(), m_albums.cend(), [albumId](const Album &album) { return album.id == albumId; });
    return it == m_albums.cend() ? nullptr : &*it;
}

void CataloguePages::loadAlbumSongs(int albumId)
{
    // Unlike playAlbum, this shows the album's songs without playing them, even when the list is
    // empty; the results page then shows its empty text.
    m_client->getSongs(albumId, [this, albumId](const QList<Song> &songs) {
        qDebug() << WindowText::tr("专辑歌曲已加载:") << songs.size();
        showAlbum(albumId, songs);
        m_status->show(WindowText::tr("专辑加载了 %1 首歌曲").arg(songs.size()));
    });
}

void CataloguePages::playAlbum(int albumId)
{
    m_client->getSongs(albumId, [this, albumId](const QList<Song> &songs) {
        // An empty album stops here with a status message, before anything is played or shown.
        if (songs.isEmpty()) {
            m_status->show(WindowText::tr("该专辑没有歌曲"), true);
            return;
        }
        // Playback starts at index 0, the first song in the order the source returned.
        emit playRequested(songs, 0);
        // What plays is shown as the album's own list; the All Songs list stays whole.
        showAlbum(albumId, songs);
        m_status->show(WindowText::tr("正在播放专辑"));
    });
}

void CataloguePages::showAlbum(int albumId, const QList<Song> &songs)
{
    // Without a results page the songs are not shown, though both callers still report them on the
    // status line.
    if (!m_results)
        return;
    const Album *album = findAlbum(albumId);
    // The name is copied into the title lambda, so the title survives a later load that replaces
    // m_albums.
    const QString name = album ? album->name : QString();
    m_results->showSongs(
        [name] { return name.isEmpty() ? WindowText::tr("专辑") : WindowText::tr("专辑: %1").arg(name); }, songs,
        [] { return WindowText::tr("该专辑没有歌曲"); }, true);
    emit pageRequested(pageNumber(PageIndex::Results));
}

// ---- Songs ----

void CataloguePages::loadAllSongs()
{
    qDebug() << WindowText::tr("正在加载所有歌曲...");
    if (m_pendingParts == 0)
        m_loadFailure = ApiError();
    m_pendingParts |= SongsPart;
    // Clearing the rows makes any older filler stop at its next slice, and the new filler deletes
    // it anyway. A count is shown only when songs came back; an empty list is left to the notice
    // from showLoadOutcome.
    m_client->getAllSongs([this](const QList<Song> &songs) {
        qDebug() << WindowText::tr("歌曲已加载:") << songs.size();
        m_songs = songs;
        m_songList->clear();
        fillSongList(m_songList, songs);
        if (!songs.isEmpty())
            m_status->show(WindowText::songCount(songs.size()));
        partArrived(SongsPart);
    });
}

void CataloguePages::search(const QString &keyword)
{
    // An empty keyword means the All Songs list: the page switches there and every song is
    // reloaded. When nothing else is pending, that reload ends a load cycle and emits
    // catalogueLoaded again.
    if (keyword.isEmpty()) {
        emit pageRequested(pageNumber(PageIndex::Songs));
        loadAllSongs();
        return;
    }
    m_client->search(keyword, [this, keyword](const QList<Song> &songs) {
        const ApiError error = m_client->lastError();
        // The status shows a count when songs came back, else the error message when the request
        // failed, else a no-match note.
        if (!songs.isEmpty())
            m_status->show(WindowText::tr("找到 %1 首歌曲").arg(songs.size()));
        else
            m_status->show(error.failed() ? error.message : WindowText::tr("未找到匹配的歌曲"));
        if (!m_results)
            return;
        // Nothing found is said on the page, where the user looks, not in a box to dismiss.
        const QString failure = error.failed() ? error.message : QString();
        // Keyword and count are captured by value, so the results title keeps them after this
        // callback returns.
        const qsizetype count = songs.size();
        m_results->showSongs([keyword, count] { return WindowText::tr("搜索: %1 (%2)").arg(keyword).arg(count); },
            songs,
            [keyword, failure] {
                return failure.isEmpty()
                    ? WindowText::tr("没有找到与“%1”匹配的歌曲。换个关键词再试，或点“返回”。").arg(keyword)
                    : WindowText::tr("搜索失败: %1").arg(failure);
            });
        emit pageRequested(pageNumber(PageIndex::Results));
    });
}

void CataloguePages::highlightSong(int songId)
{
    // Every row of the All Songs list, and of the results list when set, is visited. Rows with
    // this id are painted and all others get a transparent background, so the previous highlight
    // is cleared in the same pass. Rows that a running SongListFiller adds later are not painted.
    for (QListWidget *list : { m_songList, m_results ? m_results->list() : nullptr }) {
        for (int row = 0; list && row < list->count(); ++row) {
            QListWidgetItem *item = list->item(row);
            const bool isCurrent = item->data(ItemRole::SongId).toInt() == songId;
            item->setBackground(isCurrent ? QBrush(CurrentRowColour) : QBrush(Qt::transparent));
        }
    }
}

void CataloguePages::showSongDetail(const Song &song)
{
    const QString text = WindowText::tr("歌曲详情\n━━━━━━━━━━━━━━━━━━\n标题: %1\n艺术家: %2\n时长: %3\n播放次数: %4\n")
                             .arg(song.title, song.artist, song.formattedDuration(), QString::number(song.playCount));
    // A modal box parented to the song list's window; exec() blocks in a nested event loop until
    // the box is dismissed.
    QMessageBox box(QMessageBox::Information, WindowText::tr("歌曲详情"), text, QMessageBox::Ok, m_songList->window());
    box.exec();
}
