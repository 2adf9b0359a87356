#include "filedrop.h"

#include "localmusicmanager.h"
#include "statusline.h"
#include "windowtext.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QWidget>

FileDrop::FileDrop(QWidget *window, LocalMusicManager *library, StatusLine *status)
    : QObject(window)
    , m_window(window)
    , m_library(library)
    , m_status(status)
{
    m_window->setAcceptDrops(true);
    m_window->installEventFilter(this);
    connect(m_library, &LocalMusicManager::importFinished, this, &FileDrop::onImportFinished);
}

FileDrop::Sorted FileDrop::sort(const QList<QUrl> &urls, const LocalMusicManager &library)
{
    Sorted sorted;
    for (const QUrl &url : urls) {
        // Only the local disk: a web address would be a download the library cannot keep.
        const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : QString());
        if (url.isLocalFile() && (info.isDir() || (info.isFile() && library.isSupportedFile(info.fileName()))))
            sorted.paths.append(info.absoluteFilePath());
        else
            ++sorted.refused;
    }
    return sorted;
}

bool FileDrop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // A row dragged inside the window is not a drop of files.
        if (drag->source())
            return QObject::eventFilter(watched, event);
        // Taken whatever it holds: what is refused is said at the drop, not by a bare cursor.
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *dropEvent = static_cast<QDropEvent *>(event);
        if (dropEvent->source())
            return QObject::eventFilter(watched, event);
        dropEvent->acceptProposedAction();
        drop(dropEvent->mimeData());
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void FileDrop::drop(const QMimeData *data)
{
    const Sorted sorted = sort(data ? data->urls() : QList<QUrl>(), *m_library);
    if (sorted.paths.isEmpty()) {
        m_status->show(WindowText::tr("无法添加：只能拖入本机上的音频文件或文件夹"));
        return;
    }
    m_pendingRefusals.append(sorted.refused);
    m_status->show(WindowText::tr("正在添加拖入的音乐..."), false, true);
    m_library->importPaths(sorted.paths);
}

void FileDrop::onImportFinished(const QList<LocalMusicFile> &files)
{
    if (m_pendingRefusals.isEmpty())
        return; // an import this window did not start by a drop
    const int refused = m_pendingRefusals.takeFirst();
    if (files.isEmpty()) {
        m_status->show(WindowText::tr("拖入的文件夹中没有音频文件"));
        return;
    }
    QList<Song> songs;
    songs.reserve(files.size());
    int undecodable = 0;
    for (const LocalMusicFile &file : files) {
        // Listed in the library, greyed there, but the player could not play it.
        if (!file.decodable) {
            ++undecodable;
            continue;
        }
        songs.append(file.toSong());
    }
    if (!songs.isEmpty())
        emit songsDropped(songs);
    if (undecodable > 0)
        m_status->show(WindowText::tr("已添加 %1 首歌曲到播放列表，%2 个文件无法解码，未加入播放列表")
                           .arg(songs.size())
                           .arg(undecodable));
    else if (refused > 0)
        m_status->show(WindowText::tr("已添加 %1 首歌曲到播放列表，%2 项不是本机上的音频文件或文件夹，未添加")
                           .arg(songs.size())
                           .arg(refused));
}
