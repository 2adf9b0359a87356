/*
 * Shows the player's queue as list rows and sends every change the user makes back to the player.
 * refresh copies the player's playlist into m_songs and rebuilds one row per entry, storing the
 * entry's index on the row under ItemRole::ListIndex. Double-clicks, the row menu, the Delete key
 * and drags read that index and call the player. After a drag, onRowsMoved moves the player's
 * entry and sets m_applyingDrag, so refresh only renumbers the rows the view has already moved
 * instead of rebuilding them.
 */
#include "queuepage.h"

#include "mainwindowhelpers.h"
#include "musicplayer.h"
#include "pagenotice.h"
#include "statusline.h"
#include "windowtext.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>

namespace {

const QString RowIcon = QStringLiteral(":/icons/music.svg");
// Drawn in a green dark enough for the light rows and light enough for the dark ones (over 3:1
// against both), where the dark sheet paints over the row tint.
const QString PlayingRowIcon = QStringLiteral(":/icons/now-playing.svg");

} // namespace

QueuePage::QueuePage(MusicPlayer *player, StatusLine *status, QListWidget *list, QLabel *info,
    QAbstractButton *playAllButton, QAbstractButton *clearButton, QObject *parent)
    : QObject(parent)
    , m_player(player)
    , m_status(status)
    , m_list(list)
    , m_info(info)
    , m_playAllButton(playAllButton)
    , m_clearButton(clearButton)
    , m_notice(new PageNotice(QStringLiteral("queueNotice"), list))
{
    // The index stored on the row, not the row number, picks the queue entry; a row without a
    // stored index reads as 0.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const int index = item->data(ItemRole::ListIndex).toInt();
        if (index >= 0)
            m_player->play(index);
    });
    // Play all hands over the page's copy of the queue from its first song; an empty queue does
    // nothing.
    connect(m_playAllButton, &QAbstractButton::clicked, this, [this] {
        if (!m_songs.isEmpty())
            emit playRequested(m_songs, 0);
    });
    connect(m_clearButton, &QAbstractButton::clicked, this, [this] { clear(); });

    // The row menu comes from showRowMenu, and the filter catches Delete on the list before the
    // list handles it.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &QueuePage::showRowMenu);
    m_list->installEventFilter(this);

    // Single selection keeps each drop to one row, which onRowsMoved checks through start == end;
    // the model's rowsMoved tells it which row moved and where.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setDropIndicatorShown(true);
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this,
        [this](
            const QModelIndex &, int start, int end, const QModelIndex &, int row) { onRowsMoved(start, end, row); });
}

// Example: row 2 dropped with destinationRow 5 lands at 4, because the rows after it shift up by
// one; dropped with destinationRow 0, it lands at 0.
void QueuePage::onRowsMoved(int start, int end, int destinationRow)
{
    // The list moves one row per drop (single selection); the row lands before destinationRow
    // as numbered before the move.
    const int to = destinationRow > start ? destinationRow - 1 : destinationRow;
    QListWidgetItem *moved = m_list->item(to);
    const QList<Song> &queue = m_player->playlist();
    // The move is applied only if one row moved, it still carries its old index, that index is
    // inside the queue, and the queue holds the same file there as the page showed.
    const bool inStep = start == end && moved && moved->data(ItemRole::ListIndex).toInt() == start
        && start < queue.size() && queue.at(start).filePath == m_songs.value(start).filePath;
    if (!inStep) {
        // The rows no longer match the queue: show the queue as it is, once the drop is over.
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
        return;
    }
    // While the flag is set, refresh keeps the rows the view already moved and only renumbers them
    // and redraws the marker.
    m_applyingDrag = true;
    m_player->moveEntry(start, to);
    refresh();
    m_applyingDrag = false;
}

void QueuePage::renumberRows()
{
    // After a drag each row takes its row number as its index, so the stored indices follow the
    // player's new order again.
    const int current = m_player->currentIndex();
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        item->setData(ItemRole::ListIndex, row);
        markRow(item, row == current);
    }
}

bool QueuePage::eventFilter(QObject *watched, QEvent *event)
{
    // Delete is taken only when the list has a current row that is also selected; any other key,
    // or Delete with no selection, passes on to the list.
    if (watched == m_list && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        QListWidgetItem *item = m_list->currentItem();
        if (item && item->isSelected()) {
            removeAt(item->data(ItemRole::ListIndex).toInt());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// A popup, not a blocking exec(), so the player and the tests go on while it is open.
void QueuePage::showRowMenu(const QPoint &pos)
{
    QListWidgetItem *item = m_list->itemAt(pos);
    // A click on empty space opens no menu.
    if (!item)
        return;
    const int index = item->data(ItemRole::ListIndex).toInt();
    auto *menu = new QMenu(m_list);
    menu->setObjectName(QStringLiteral("queueRowMenu"));
    // The menu belongs to the list and deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *play = menu->addAction(WindowText::tr("播放"));
    QAction *next = menu->addAction(WindowText::tr("下一首播放"));
    QAction *remove = menu->addAction(WindowText::tr("从播放列表移除"));
    play->setObjectName(QStringLiteral("queuePlayAction"));
    next->setObjectName(QStringLiteral("queuePlayNextAction"));
    remove->setObjectName(QStringLiteral("queueRemoveAction"));
    // The queue can change while the menu is open; the entry is found again by its song.
    const Song song = m_songs.value(index);
    // Returns the index only if the queue still holds the same id and file there, else -1, so the
    // action does nothing. Example: if the song above it is removed while the menu is open, index
    // 3 now holds another song and the action is dropped.
    auto entry = [this, index, song]() -> int {
        const QList<Song> &queue = m_player->playlist();
        if (index < queue.size() && queue.at(index).id == song.id && queue.at(index).filePath == song.filePath)
            return index;
        return -1;
    };
    connect(play, &QAction::triggered, this, [this, entry] {
        const int i = entry();
        if (i >= 0)
            m_player->play(i);
    });
    connect(next, &QAction::triggered, this, [this, entry] {
        const int i = entry();
        if (i >= 0)
            playNext(i);
    });
    connect(remove, &QAction::triggered, this, [this, entry] {
        const int i = entry();
        if (i >= 0)
            removeAt(i);
    });
    // The position is in the viewport's coordinates, so the viewport maps it to the screen.
    menu->popup(m_list->viewport()->mapToGlobal(pos));
}

void QueuePage::markRow(QListWidgetItem *item, bool current)
{
    // Rows that are not current get a transparent background, plain icon and normal weight, which
    // clears an earlier mark.
    item->setBackground(current ? QBrush(CurrentRowColour) : QBrush(Qt::transparent));
    item->setIcon(QIcon(current ? PlayingRowIcon : RowIcon));
    QFont font = item->font();
    font.setBold(current);
    item->setFont(font);
}

void QueuePage::refresh()
{
    // m_songs is taken before either path, so the stored indices and the Play all list refer to
    // the same copy.
    m_songs = m_player->playlist();
    if (m_applyingDrag) {
        renumberRows();
        return;
    }
    // A full rebuild: every row is replaced, and the player's current index picks the marked row.
    m_list->clear();
    const int current = m_player->currentIndex();
    for (int i = 0; i < m_songs.size(); ++i) {
        auto *item = new QListWidgetItem(MainWindowHelpers::songRowText(m_songs.at(i)));
        item->setData(ItemRole::ListIndex, i);
        markRow(item, i == current);
        m_list->addItem(item);
    }
    m_info->setText(WindowText::songCount(m_songs.size()));
    showNotice();
    // countChanged follows every full rebuild, but not a drag's renumbering.
    emit countChanged();
}

void QueuePage::showNotice()
{
    // The notice shows only while the queue is empty and is cleared otherwise.
    if (m_songs.isEmpty())
        m_notice->showMessage(
            WindowText::tr("播放列表是空的。双击一首歌曲、一张专辑或排行榜中的一行，它就会出现在这里。"));
    else
        m_notice->clear();
}

void QueuePage::highlightCurrent()
{
    // Marks by stored index rather than by row number, without rebuilding the rows.
    const int current = m_player->currentIndex();
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        markRow(item, item->data(ItemRole::ListIndex).toInt() == current);
    }
}

void QueuePage::append(const Song &song)
{
    m_player->addToPlaylist(song);
    m_status->show(WindowText::tr("已添加: %1").arg(song.title));
}

void QueuePage::removeAt(int index)
{
    // The index goes to the player unchecked; this method does not refresh the rows itself.
    m_player->removeFromPlaylist(index);
    m_status->show(WindowText::tr("已移除"));
}

void QueuePage::insertNext(const QList<Song> &songs)
{
    // An empty list reaches neither the player nor the status line.
    if (songs.isEmpty())
        return;
    m_player->insertNext(songs);
    // One song is named by its title; several are given as a count.
    m_status->show(songs.size() == 1 ? WindowText::tr("下一首播放: %1").arg(songs.first().title)
                                     : WindowText::tr("接下来播放 %1 首歌曲").arg(songs.size()));
}

void QueuePage::appendSongs(const QList<Song> &songs)
{
    if (songs.isEmpty())
        return;
    m_player->appendSongs(songs);
    m_status->show(songs.size() == 1 ? WindowText::tr("已添加: %1").arg(songs.first().title)
                                     : WindowText::tr("已添加 %1 首歌曲到播放列表").arg(songs.size()));
}

void QueuePage::playNext(int index)
{
    // The title is read before the move so the message names the song that was asked for; an
    // out-of-range index gives an empty title.
    const QString title = m_player->playlist().value(index).title;
    m_player->playNext(index);
    m_status->show(WindowText::tr("下一首播放: %1").arg(title));
}

void QueuePage::clear()
{
    // With nothing shown, no question is asked.
    if (m_songs.isEmpty())
        return;
    const QMessageBox::StandardButton answer = QMessageBox::question(
        nullptr, WindowText::tr("确认"), WindowText::tr("确定要清空播放列表吗？"), QMessageBox::Yes | QMessageBox::No);
    // Any answer but No goes on to clear the player's queue, rebuild the rows and say so.
    if (answer == QMessageBox::No)
        return;
    m_player->clearPlaylist();
    refresh();
    m_status->show(WindowText::tr("播放列表已清空"));
}

void QueuePage::retranslate()
{
    // Row texts are left as they are; only the buttons, the count and the notice are set again.
    m_playAllButton->setText(WindowText::tr("全部播放"));
    m_clearButton->setText(WindowText::tr("清空"));
    m_info->setText(WindowText::songCount(m_songs.size()));
    showNotice();
}
