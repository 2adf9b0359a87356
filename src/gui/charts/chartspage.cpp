/*
 * Fills the charts list from a CatalogueSource and turns double-clicks into playback. Artist rows
 * play that artist's songs from the loaded catalogue, while song and album rows are passed on by
 * signal. Which chart is requested depends on what the source offers: artist and song charts
 * follow the type selector, and a source with neither falls back to an album chart with the
 * selector hidden. Each row stores its chart kind and the value activation needs, so activation
 * reads the row rather than the current selection.
 */
#include "chartspage.h"

#include "cataloguesource.h"
#include "cataloguepages.h"
#include "mainwindowhelpers.h"
#include "statusline.h"
#include "windowtext.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QSignalBlocker>

ChartsPage::ChartsPage(CatalogueSource *client, const CataloguePages *catalogue, StatusLine *status, QListWidget *list,
    QComboBox *typeSelector, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_catalogue(catalogue)
    , m_status(status)
    , m_list(list)
    , m_typeSelector(typeSelector)
{
    connect(m_list, &QListWidget::itemDoubleClicked, this,
        [this](QListWidgetItem *item) { activateRow(m_list->row(item), item->data(ItemRole::ChartKind).toString()); });
    // Any change of the selector reloads the chart; retranslate blocks this while it refills the
    // entries.
    connect(m_typeSelector, &QComboBox::currentIndexChanged, this, [this] { reload(); });
}

QString ChartsPage::selectedKind() const
{
    // Index 1 is the song chart, in the order retranslate adds the entries. Any other index,
    // including -1 for an empty selector, means artists.
    return m_typeSelector->currentIndex() == 1 ? ChartKind::Song : ChartKind::Artist;
}

void ChartsPage::reload()
{
    load(selectedKind());
}

void ChartsPage::load(const QString &type)
{
    // A chart the source cannot give is not offered at all, rather than shown empty.
    const bool ownCharts = m_client->offersChart(CatalogueSource::Chart::Artists)
        || m_client->offersChart(CatalogueSource::Chart::Songs);
    m_typeSelector->setVisible(ownCharts);
    if (!ownCharts) {
        if (m_client->offersChart(CatalogueSource::Chart::Albums))
            loadAlbumRanking();
        else
            m_status->show(WindowText::tr("此服务器不提供排行榜"));
        return;
    }
    if (type == ChartKind::Artist)
        loadArtistRanking();
    else
        loadSongRanking();
}

void ChartsPage::loadArtistRanking()
{
    m_client->getArtistRanking([this](const QJsonArray &rows) {
        m_list->clear();
        const QString songsWord = WindowText::tr("歌曲");
        const QString playWord = WindowText::tr("播放");
        for (int i = 0; i < rows.size(); ++i) {
            const QJsonObject row = rows.at(i).toObject();
            // Ranks start at 1 (i + 1), while ListIndex keeps the zero-based position.
            auto *item = new QListWidgetItem(MainWindowHelpers::artistRankingRowText(i + 1, row, songsWord, playWord));
            item->setData(ItemRole::ListIndex, i);
            item->setData(ItemRole::ChartKind, ChartKind::Artist);
            // The artist name is stored for playArtist, which compares it exactly with the
            // catalogue songs' artist field.
            item->setData(ItemRole::ChartArtist, row.value(QLatin1String("artist")).toString());
            m_list->addItem(item);
        }
        m_status->show(WindowText::tr("共 %1 位歌手").arg(rows.size()));
    });
}

void ChartsPage::loadSongRanking()
{
    m_client->getSongRanking([this](const QJsonArray &rows) {
        m_list->clear();
        const QString playWord = WindowText::tr("播放");
        for (int i = 0; i < rows.size(); ++i) {
            const QJsonObject row = rows.at(i).toObject();
            auto *item = new QListWidgetItem(MainWindowHelpers::songRankingRowText(i + 1, row, playWord));
            // A row without an id gives 0 here.
            item->setData(ItemRole::SongId, row.value(QLatin1String("id")).toInt());
            item->setData(ItemRole::ChartKind, ChartKind::Song);
            m_list->addItem(item);
        }
        m_status->show(WindowText::songCount(rows.size()));
    });
}

void ChartsPage::loadAlbumRanking()
{
    m_client->getAlbumRanking([this](const QList<Album> &albums) {
        m_list->clear();
        for (int i = 0; i < albums.size(); ++i) {
            const Album &album = albums.at(i);
            // Example: the third album, "Blue" by "Ann", reads "3. Blue - Ann".
            auto *item = new QListWidgetItem(QStringLiteral("%1. %2 - %3").arg(i + 1).arg(album.name, album.artist));
            item->setData(ItemRole::AlbumId, album.id);
            item->setData(ItemRole::ChartKind, ChartKind::Album);
            m_list->addItem(item);
        }
        m_status->show(WindowText::tr("最常播放的专辑（此服务器不提供歌手和歌曲排行）"));
    });
}

void ChartsPage::activateRow(int index, const QString &type)
{
    // A row that no longer exists, such as after the list was cleared, is ignored.
    QListWidgetItem *item = m_list->item(index);
    if (!item)
        return;
    if (type == ChartKind::Artist)
        playArtist(item->data(ItemRole::ChartArtist).toString());
    else if (type == ChartKind::Song)
        emit songActivated(item->data(ItemRole::SongId).toInt());
    else if (type == ChartKind::Album)
        emit albumActivated(item->data(ItemRole::AlbumId).toInt());
}

void ChartsPage::playArtist(const QString &artist)
{
    QList<Song> songs;
    // Only songs already loaded by CataloguePages count, matched by exact, case-sensitive artist
    // text. Before the catalogue load finishes, the result may be empty, and the status then
    // reports no songs.
    for (const Song &song : m_catalogue->songs()) {
        if (song.artist == artist)
            songs.append(song);
    }
    if (songs.isEmpty()) {
        m_status->show(WindowText::tr("歌手 %1 没有歌曲").arg(artist), true);
        return;
    }
    emit playRequested(songs, 0);
    m_status->show(WindowText::tr("正在播放 %1 的歌曲").arg(artist));
}

void ChartsPage::clear()
{
    m_list->clear();
}

void ChartsPage::retranslate()
{
    // Refilled silently, keeping the user's chart; then that chart once, for its row words.
    const int rankingType = m_typeSelector->currentIndex();
    {
        const QSignalBlocker blocker(m_typeSelector);
        m_typeSelector->clear();
        m_typeSelector->addItem(WindowText::tr("歌手排行"));
        m_typeSelector->addItem(WindowText::tr("歌曲排行"));
        m_typeSelector->setCurrentIndex(qMax(0, rankingType));
    }
    // One reload after the blocker ends, instead of one per clear and addItem.
    reload();
}
