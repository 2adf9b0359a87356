#pragma once

#include "models.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class LocalMusicManager;
class QMimeData;
class QWidget;
class StatusLine;

// Files and folders dropped onto the window from outside: local audio files and folders go into
// the local library (folders searched for audio files) and come out as songs for the queue;
// anything else (a web address, a document, a file that is not there) is refused and the status
// line says so. Drags that start inside the window are left to the widgets they belong to.
class FileDrop : public QObject
{
    Q_OBJECT

public:
    FileDrop(QWidget *window, LocalMusicManager *library, StatusLine *status);

    // The dropped addresses split into what an import takes (local folders and supported files,
    // as paths) and how many are refused.
    struct Sorted
    {
        QStringList paths;
        int refused = 0;
    };
    static Sorted sort(const QList<QUrl> &urls, const LocalMusicManager &library);

    // What a drop of this data does; the window's drop event ends here.
    void drop(const QMimeData *data);

signals:
    // The songs of one drop, in order, once the library has read them.
    void songsDropped(const QList<Song> &songs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onImportFinished(const QList<LocalMusicFile> &files);

    QWidget *m_window;
    LocalMusicManager *m_library;
    StatusLine *m_status;
    // Refused items of each import this drop started, oldest first.
    QList<int> m_pendingRefusals;
};
