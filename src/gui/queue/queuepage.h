#pragma once

#include "models.h"

#include <QList>
#include <QObject>

class MusicPlayer;
class PageNotice;
class QAbstractButton;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class StatusLine;

// The playlist page: the player's queue as rows, "play all" and "clear", a row menu (play,
// remove, play next), the Delete key and rows reordered by dragging. It mirrors the queue the
// player holds and never keeps one of its own: a dragged row is a move of the player's entry;
// the playing row carries a marker that reads in both themes.
class QueuePage : public QObject
{
    Q_OBJECT

public:
    QueuePage(MusicPlayer *player, StatusLine *status, QListWidget *list, QLabel *info, QAbstractButton *playAllButton,
        QAbstractButton *clearButton, QObject *parent);

    // The list last handed to the player, as this page shows it.
    const QList<Song> &songs() const { return m_songs; }
    // Rebuilds the rows from the player's queue.
    void refresh();
    void highlightCurrent();
    // Adds a song at the end of the queue and says so.
    void append(const Song &song);
    // Queue songs from another list, after the current entry or at the end, and say so.
    void insertNext(const QList<Song> &songs);
    void appendSongs(const QList<Song> &songs);
    void removeAt(int index);
    void playNext(int index);
    void clear();
    void retranslate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void playRequested(const QList<Song> &songs, int index);
    void countChanged();

private:
    void showRowMenu(const QPoint &pos);
    // A row dropped elsewhere in the list by a drag: the player's entry moves with it.
    void onRowsMoved(int start, int end, int destinationRow);
    // Row numbers and the playing marker follow the queue; the rows themselves stay.
    void renumberRows();
    void markRow(QListWidgetItem *item, bool current);
    // An empty queue says how songs get into it.
    void showNotice();

    MusicPlayer *m_player;
    StatusLine *m_status;
    QListWidget *m_list;
    QLabel *m_info;
    QAbstractButton *m_playAllButton;
    QAbstractButton *m_clearButton;
    PageNotice *m_notice;
    QList<Song> m_songs;
    // True while a dragged row's move is handed to the player: the rows are already in place,
    // so the refresh only renumbers them instead of rebuilding the list under the drop.
    bool m_applyingDrag = false;
};
