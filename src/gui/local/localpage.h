#pragma once

#include "models.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class LocalMusicManager;
class PageNotice;
class QAbstractButton;
class QListWidget;
class QWidget;
class Settings;
class StatusLine;

// The local music page: the library's files as rows (or those a local search matched), ordered
// by artist, album, track and title; the folder choice, the scan and the clear button, what the
// rows' menu does, and the library's persistence. An active filter is said above the rows with a
// button that ends it; files the player could not decode are listed greyed and never queued. The stored library is
// re-read in slices once the window runs, so a large or slow library does not hold the window back; the stored list
// stays untouched until that ends.
class LocalPage : public QObject
{
    Q_OBJECT

public:
    // Asks the user for a music folder; an empty result means cancelled.
    using FolderChooser = std::function<QString(QWidget *parent)>;

    struct Widgets
    {
        QListWidget *list;
        QAbstractButton *selectFolderButton;
        QAbstractButton *scanButton;
        QAbstractButton *clearButton;
    };

    LocalPage(
        LocalMusicManager *library, Settings *settings, StatusLine *status, QWidget *window, const Widgets &widgets);

    void setFolderChooser(FolderChooser chooser);
    int libraryCount() const;
    // How many rows an active filter leaves; -1 while no filter is active.
    int filteredCount() const;
    QString filterText() const;

    void selectMusicFolder();
    void scan();
    void onScanProgress(int current, int total, const QString &fileName);
    void onScanFinished(int totalFiles);
    void onLibraryChanged();
    void play(int index);
    void addToQueue(int index);
    // The song of a shown row; a song with id 0 when the index is outside the list.
    Song songAt(int index) const;
    // False, with a note in the status line, when song is a local file that cannot be decoded.
    bool mayQueue(const Song &song);
    // Drops a shown row's file from the library.
    void remove(int index);
    void filter(const QString &text);
    // The local branch of the search box: an empty text shows the whole library again.
    void search(const QString &keyword);

    // Starts re-reading the stored library; save() writes it back (at exit, after a scan).
    void restore();
    void save();
    void retranslate();

signals:
    void playRequested(const QList<Song> &songs, int index);
    void addRequested(const Song &song);
    void countChanged();
    void pageRequested(int page);
    // The filter was ended from the page, not from the search box.
    void filterCleared();

private:
    void updateList();
    void showNotices();
    bool askToClear();
    void scheduleRefresh();
    void clear();
    void removeStoredLibrary();
    void continueRestore();
    void finishRestore();
    void cancelRestore();

    LocalMusicManager *m_library;
    Settings *m_settings;
    StatusLine *m_status;
    QWidget *m_window;
    Widgets m_widgets;
    FolderChooser m_folderChooser;
    PageNotice *m_filterNotice;
    PageNotice *m_emptyNotice;
    // The rows as shown, in their order: row indexes point here.
    QList<LocalMusicFile> m_shown;
    // Empty while no filter is active.
    QString m_filterText;
    // Library changes arrive one file at a time; the page is rebuilt once per event-loop turn.
    bool m_refreshPending = false;
    QStringList m_pendingRestore;
    qsizetype m_storedEntries = 0;
    bool m_restoring = false;
};
