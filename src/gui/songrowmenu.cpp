/*
 * Gives a song list a context menu whose actions act on the song under the cursor. open asks the
 * songOf function for the row's song, then builds a blocking menu with Play, Play next, Add to
 * queue and any actions the list registered. Every action goes through run, which finds the row
 * again by its number and acts only if it still shows the same song. Play emits the found item;
 * the other two emit the song taken when the menu opened.
 */
#include "songrowmenu.h"

#include "windowtext.h"

#include <QListWidget>
#include <QMenu>

#include <utility>

SongRowMenu::SongRowMenu(QListWidget *list, SongOf songOf, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_songOf(std::move(songOf))
{
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &SongRowMenu::open);
}

// Extras show in the order they were added, below the three common actions.
void SongRowMenu::addRowAction(const QString &objectName, std::function<QString()> text, RowAction action)
{
    m_extras.append({ objectName, std::move(text), std::move(action) });
}

void SongRowMenu::open(const QPoint &pos)
{
    QListWidgetItem *item = m_list->itemAt(pos);
    if (!item)
        return;
    const Song song = m_songOf(item);
    // A row whose song has id 0 gets no menu.
    if (song.id == 0)
        return;
    // The list may be rebuilt while the menu is open (a catalogue reload, a scan's refresh): the
    // action goes to the row found again at the same place only if it still shows this song.
    const int rowNumber = m_list->row(item);
    // The row must still match the song's id, file and title; if it was rebuilt to show another
    // song, or it no longer exists, the action is dropped.
    auto run = [this, rowNumber, song](auto &&action) {
        QListWidgetItem *now = m_list->item(rowNumber);
        if (!now)
            return;
        const Song shown = m_songOf(now);
        if (shown.id == song.id && shown.filePath == song.filePath && shown.title == song.title)
            action(now);
    };

    // A local menu: exec blocks until it closes, and its actions go with it when open returns.
    QMenu menu(m_list);
    menu.setObjectName(QStringLiteral("songRowMenu"));
    QAction *play = menu.addAction(WindowText::tr("播放"));
    QAction *next = menu.addAction(WindowText::tr("下一首播放"));
    QAction *queue = menu.addAction(WindowText::tr("添加到播放列表"));
    play->setObjectName(QStringLiteral("songPlayAction"));
    next->setObjectName(QStringLiteral("songPlayNextAction"));
    queue->setObjectName(QStringLiteral("songQueueAction"));
    connect(
        play, &QAction::triggered, this, [this, run] { run([this](QListWidgetItem *it) { emit playRequested(it); }); });
    connect(next, &QAction::triggered, this,
        [this, run, song] { run([this, song](QListWidgetItem *) { emit playNextRequested({ song }); }); });
    connect(queue, &QAction::triggered, this,
        [this, run, song] { run([this, song](QListWidgetItem *) { emit queueRequested({ song }); }); });
    if (!m_extras.isEmpty())
        menu.addSeparator();
    for (const Extra &extra : std::as_const(m_extras)) {
        // The text function is asked now, so the label follows the current language.
        QAction *action = menu.addAction(extra.text());
        action->setObjectName(extra.objectName);
        const RowAction callback = extra.action;
        connect(action, &QAction::triggered, this, [run, callback] { run(callback); });
    }
    // The position is in the viewport's coordinates, as for every scroll area.
    menu.exec(m_list->viewport()->mapToGlobal(pos));
}
