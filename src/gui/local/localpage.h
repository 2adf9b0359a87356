#pragma once

#include "librarystore.h"
#include "models.h"

#include <QList>
#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class LibraryStoreRunner;
class LocalMusicManager;
class PageNotice;
class QAbstractButton;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;
class Settings;
class StatusLine;

// The local music page: the library's files as rows (or those a local search matched), ordered
// by artist, album, track and title; the folder choice, the scan with its progress and cancel
// button, the clear button, what the rows' menu does, and the library's persistence in the
// library store. An active filter is said above the rows with a button that ends it; files the
// player could not decode are listed greyed and never queued. The store is read on a thread of
// its own once the window runs, so a large library does not hold the window back; only files
// changed since they were stored are read again, afterwards, in slices. A library still kept in
// the settings (by an older version) is carried into the store once and removed from the
// settings only when the store holds all of it.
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

    // Starts reading the stored library; save() writes it back when it changed (at exit, after a
    // scan or a change).
    void restore();
    void save();
    // The store's file.
    QString storePath() const;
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
    void onStoreRowsRead(const QList<LocalMusicFile> &rows, const QList<LibraryStore::FileStamp> &stamps);
    void onStoreReadFinished(bool ok, const QString &error, const QString &damagedPath);
    void continueRefresh();
    void cancelRestore();
    void onFileUpdated(int index);
    void showScanDetail(const QString &text, bool force);
    void endScanDisplay();
    void addRows(qsizetype from, qsizetype to);
    void continueFill();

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
    LibraryStoreRunner *m_store = nullptr;
    // Reading the store: rows are not listed until it ends.
    bool m_restoring = false;
    // Then the entries changed since stored are read again (indexes in library order).
    QList<qsizetype> m_stale;
    qsizetype m_nextStale = 0;
    qsizetype m_staleRemoved = 0;
    // Entries were read again while the rows waited for the end of that.
    bool m_rowsStale = false;
    // The library differs from what the store holds.
    bool m_unsaved = false;
    // The settings still hold a library that the store does not (its carry-over failed).
    bool m_settingsHoldLibrary = false;
    // The rows are added in slices; the next library index to add.
    qsizetype m_fillNext = -1;
    QPushButton *m_cancelButton = nullptr;
    QLabel *m_scanDetail = nullptr;
    QElapsedTimer m_detailClock;
    QIcon m_rowIcon;
};
