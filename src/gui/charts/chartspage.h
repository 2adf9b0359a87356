#pragma once

#include "models.h"

#include <QList>
#include <QObject>
#include <QString>

class CatalogueSource;
class CataloguePages;
class QComboBox;
class QListWidget;
class StatusLine;

// The charts page: the artist chart or the song chart, as the selector says. An artist row plays
// that artist's catalogue songs; a song row adds the song to the queue and starts it.
class ChartsPage : public QObject
{
    Q_OBJECT

public:
    ChartsPage(CatalogueSource *client, const CataloguePages *catalogue, StatusLine *status, QListWidget *list,
        QComboBox *typeSelector, QObject *parent);

    // type: ChartKind::Artist or ChartKind::Song.
    void load(const QString &type);
    void loadArtistRanking();
    void loadSongRanking();
    // The most played albums, for a source that keeps no artist or song chart.
    void loadAlbumRanking();
    // The chart the selector shows, asked for again.
    void reload();
    QString selectedKind() const;
    void activateRow(int index, const QString &type);
    void playArtist(const QString &artist);
    void clear();
    void retranslate();

signals:
    void playRequested(const QList<Song> &songs, int index);
    void songActivated(int songId);
    void albumActivated(int albumId);

private:
    CatalogueSource *m_client;
    const CataloguePages *m_catalogue;
    StatusLine *m_status;
    QListWidget *m_list;
    QComboBox *m_typeSelector;
};
