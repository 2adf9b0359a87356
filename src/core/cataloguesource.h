#pragma once

#include "models.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// Why a catalogue request failed, for the user. Kind None after a success.
struct ApiError
{
    enum Kind {
        None,
        Unreachable, // no connection: refused, unknown host, dropped
        Certificate, // TLS handshake or an untrusted certificate
        Timeout, // no progress for the transfer timeout, or past the request deadline
        HttpStatus, // the server answered with an error status
        TooLarge, // the reply outgrew the size limit
        Malformed, // not JSON, or not the expected shape
        Cancelled, // dropped by cancelCatalogueRequests()
        Refused, // nothing listens at the address: the server is not running there
        NoAnswer, // connected (or still connecting), but the server never began to answer
        Server, // the server understood the request and refused it (a failed login, say)
    };
    Kind kind = None;
    QString message; // translated, names the server address and what failed; empty for None

    bool failed() const { return kind != None; }
};

// Completion callbacks of the catalogue operations; any of them may be empty.
using AlbumsCallback = std::function<void(QList<Album> albums)>;
using SongsCallback = std::function<void(QList<Song> songs)>;
using SongCallback = std::function<void(Song song)>;
using RankingCallback = std::function<void(QJsonArray rows)>;
using LyricsCallback = std::function<void(QString lyrics)>;

// Where the catalogue pages get albums, songs, charts, media and covers from. Every operation
// returns at once; its callback runs exactly once with the result, or with an empty result when
// anything failed. Callbacks never run after the source is destroyed. While a callback runs,
// lastError() says why its result is empty (kind None when the request succeeded).
class CatalogueSource : public QObject
{
    Q_OBJECT

public:
    // The charts a source may offer; the charts page shows only those it does.
    enum class Chart { Artists, Songs, Albums };

    using QObject::QObject;

    virtual void getAlbums(AlbumsCallback callback) = 0;
    // albumId > 0 filters by album; anything else asks for every song.
    virtual void getSongs(int albumId, SongsCallback callback) = 0;
    virtual void getAllSongs(SongsCallback callback) = 0;
    // The keyword as the user typed it (callers trim it).
    virtual void search(const QString &keyword, SongsCallback callback) = 0;
    virtual void getSong(int songId, SongCallback callback) = 0;
    // Rows of the artist and song charts (see MainWindowHelpers for their keys).
    virtual void getArtistRanking(RankingCallback callback) = 0;
    virtual void getSongRanking(RankingCallback callback) = 0;
    // The most played albums, most played first; empty where the source keeps no such chart.
    virtual void getAlbumRanking(AlbumsCallback callback);
    virtual bool offersChart(Chart chart) const;
    // Counts one start of a song of this source. Fire and forget; only a failure is logged.
    virtual void countPlay(const Song &song) = 0;
    // The song's lyrics (LRC or plain text); empty when it has none.
    virtual void getLyrics(const Song &song, LyricsCallback callback);

    // The outcome of the request whose callback runs now, or of the last one that finished.
    virtual const ApiError &lastError() const = 0;
    // Aborts every catalogue request still running (play counts go on); their callbacks do not
    // run. A refresh uses it so that a stalled load cannot hold the next one back.
    virtual void cancelCatalogueRequests() = 0;

    // Where the audio of a song of this source is fetched from; invalid (and logged) when the
    // song names nothing this source may serve.
    virtual QUrl mediaUrl(const Song &song) const = 0;
    // An album's cover, scaled by the server to about sizePx where it can; invalid for none.
    virtual QUrl coverUrl(const Album &album, int sizePx) const = 0;

signals:
    // Connected by the window; the operations report failures as empty results instead.
    void error(const QString &message);
    void networkError(const QString &message);
};
