#include "cataloguesource.h"

void CatalogueSource::getAlbumRanking(AlbumsCallback callback)
{
    if (callback)
        callback({});
}

bool CatalogueSource::offersChart(Chart chart) const
{
    return chart != Chart::Albums;
}

void CatalogueSource::getLyrics(const Song &song, LyricsCallback callback)
{
    // Sources whose records carry their lyrics need no request.
    if (callback)
        callback(song.lyrics);
}
