#pragma once

#include "models.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QListWidget;
class QListWidgetItem;
class QMenu;

// The row menu of a song list: Play (what a double-click does), Play next and Add to queue for
// the row's song, then any actions the list adds of its own. A row without a song gets no menu.
// The menu holds the row and its song, not the item: if the list is rebuilt while it is open,
// an action reaches the row only while that row still shows the same song.
class SongRowMenu : public QObject
{
    Q_OBJECT

public:
    // The song a row shows; a song with id 0 means the row has none.
    using SongOf = std::function<Song(QListWidgetItem *item)>;
    using RowAction = std::function<void(QListWidgetItem *item)>;

    SongRowMenu(QListWidget *list, SongOf songOf, QObject *parent);

    // An action of this list alone, after a separator below the common ones. The text is a
    // function so that it is asked in the language shown when the menu opens.
    void addRowAction(const QString &objectName, std::function<QString()> text, RowAction action);

signals:
    void playRequested(QListWidgetItem *item);
    void playNextRequested(const QList<Song> &songs);
    void queueRequested(const QList<Song> &songs);

private:
    void open(const QPoint &pos);

    struct Extra
    {
        QString objectName;
        std::function<QString()> text;
        RowAction action;
    };

    QListWidget *m_list;
    SongOf m_songOf;
    QList<Extra> m_extras;
};
