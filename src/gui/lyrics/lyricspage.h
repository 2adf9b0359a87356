#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class CatalogueSource;
class CataloguePages;
class LyricsWidget;
class MusicPlayer;
class QLabel;

// The lyrics page: the current song's title, artist and album above its synchronised lyrics.
class LyricsPage : public QObject
{
    Q_OBJECT

public:
    LyricsPage(MusicPlayer *player, const CataloguePages *catalogue, QLabel *title, QLabel *artist, QLabel *album,
        LyricsWidget *lyrics, QObject *parent);

    // Shows the player's current song.
    void update();
    void followPosition(qint64 positionMs);
    void retranslate();
    // Where the lyrics of songs known by a server id come from (they are not in the records).
    void setSource(CatalogueSource *source) { m_source = source; }

private:
    MusicPlayer *m_player;
    const CataloguePages *m_catalogue;
    QLabel *m_title;
    QLabel *m_artist;
    QLabel *m_album;
    LyricsWidget *m_lyrics;
    CatalogueSource *m_source = nullptr;
    // Lyrics fetched from the source by song id, and the ids still being asked for.
    QHash<QString, QString> m_fetched;
    QSet<QString> m_asking;
};
