/*
 * Stateless helpers for the main window: tab labels and icons, conversions between milliseconds
 * and a per-mille slider value, a check against a wrong framework duration, list row texts, volume
 * pop-up placement and a round cover. shownDuration builds on reportedDurationIsWrong, and
 * shownPosition clamps against whichever length results.
 */
#include "mainwindowhelpers.h"

#include "models.h"
#include "windowtext.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

namespace MainWindowHelpers {

namespace {

    constexpr int CoverSize = 100;
    // Gap kept from a screen's left or right edge when the volume pop-up would cross it.
    constexpr int PopupScreenMargin = 10;
    constexpr int PopupGap = 5;

} // namespace

// QT_TRANSLATE_NOOP only marks the labels for extraction under the MainWindow context and leaves
// them untranslated, so callers translate each at display time; the list is built once and lines
// up index by index with tabIcons.
const QStringList &tabNames()
{
    static const QStringList names = {
        QStringLiteral(QT_TRANSLATE_NOOP("MainWindow", "所有专辑")),
        QStringLiteral(QT_TRANSLATE_NOOP("MainWindow", "全部歌曲")),
        QStringLiteral(QT_TRANSLATE_NOOP("MainWindow", "播放列表")),
        QStringLiteral(QT_TRANSLATE_NOOP("MainWindow", "排行榜")),
        QStringLiteral(QT_TRANSLATE_NOOP("MainWindow", "本地音乐")),
    };
    return names;
}

const QStringList &tabIcons()
{
    static const QStringList icons = {
        QStringLiteral(":/icons/album.svg"),
        QStringLiteral(":/icons/single.svg"),
        QStringLiteral(":/icons/playlist.svg"),
        QStringLiteral(":/icons/ranking.svg"),
        QStringLiteral(":/icons/folder.svg"),
    };
    return icons;
}

QString formatTimeText(qint64 ms)
{
    // Zero and negative times both read 00:00.
    if (ms < 1)
        return QStringLiteral("00:00");
    const qint64 s = ms / 1000;
    // Minutes are not folded into hours: 125000 ms gives 02:05, 3725 s gives 62:05.
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

int progressSliderValue(qint64 position, qint64 duration)
{
    // -1 means no length to scale by; showPosition then leaves the slider alone.
    if (duration <= 0)
        return -1;
    // Truncated thousandths: 30000 of 120000 ms gives 250.
    return static_cast<int>(static_cast<double>(position) * 1000.0 / static_cast<double>(duration));
}

qint64 seekPositionForSliderValue(int value, qint64 duration)
{
    if (duration <= 0)
        return -1;
    // The inverse: 250 of a 120000 ms song gives 30000 ms; both seeking callers check for -1.
    return static_cast<qint64>(value / 1000.0 * static_cast<double>(duration));
}

bool reportedDurationIsWrong(qint64 position, qint64 reported, int catalogueSeconds)
{
    // A second of slack: position reports and the framework's duration are not taken together.
    constexpr qint64 SlackMs = 1000;
    // Example: catalogue 240 s, reported 60000 ms, position 61500 ms passes 61000, so true and
    // shownDuration gives 240000 ms.
    return catalogueSeconds > 0 && reported > 0 && position > reported + SlackMs;
}

qint64 shownDuration(qint64 position, qint64 reported, int catalogueSeconds)
{
    if (reportedDurationIsWrong(position, reported, catalogueSeconds))
        return qint64(catalogueSeconds) * 1000;
    return reported;
}

qint64 shownPosition(qint64 position, qint64 duration)
{
    // Clamps into 0..duration; with no known length only a negative position is raised.
    if (duration > 0 && position > duration)
        return duration;
    return qMax<qint64>(position, 0);
}

QString volumeIconPath(int volume)
{
    if (volume <= 0)
        return QStringLiteral(":/icons/volume-off.svg");
    if (volume < 30)
        return QStringLiteral(":/icons/volume-down.svg");
    if (volume < 60)
        return QStringLiteral(":/icons/volume-center.svg");
    return QStringLiteral(":/icons/volume-up.svg");
}

QString playModeIconPath(int mode)
{
    // Any other value, 1 included, shows the repeat icon.
    switch (mode) {
    case 0:
        return QStringLiteral(":/icons/list.svg");
    case 2:
        return QStringLiteral(":/icons/repeat-one.svg");
    case 3:
        return QStringLiteral(":/icons/shuffle.svg");
    default:
        return QStringLiteral(":/icons/repeat.svg");
    }
}

QString songRowText(const Song &song)
{
    return QStringLiteral("%1 - %2  [%3]").arg(song.title, WindowText::artistOf(song.artist), song.formattedDuration());
}

// An absent key gives an empty name or a count of 0.
QString artistRankingRowText(int position, const QJsonObject &row, const QString &songsWord, const QString &playWord)
{
    // One pass over all placeholders, so a '%2' inside a name is never taken for one.
    return QStringLiteral("%1. %2  (%3: %4  %5: %6)")
        .arg(QString::number(position), row.value(QLatin1String("artist")).toString(), songsWord,
            QString::number(row.value(QLatin1String("song_count")).toInt()), playWord,
            QString::number(row.value(QLatin1String("total_plays")).toInt()));
}

QString songRankingRowText(int position, const QJsonObject &row, const QString &playWord)
{
    return QStringLiteral("%1. %2 - %3  (%4: %5)")
        .arg(QString::number(position), row.value(QLatin1String("title")).toString(),
            row.value(QLatin1String("artist")).toString(), playWord,
            QString::number(row.value(QLatin1String("play_count")).toInt()));
}

QPoint volumePopupPosition(
    const QPoint &iconGlobalTopLeft, const QSize &iconSize, const QSize &popupSize, const QRect &screenGeometry)
{
    // Centred over the icon, then pulled inside the screen: icon x 0, width 26, pop-up width 30
    // gives -2, so x becomes 10.
    int x = iconGlobalTopLeft.x() + iconSize.width() / 2 - popupSize.width() / 2;
    if (x < screenGeometry.left())
        x = screenGeometry.left() + PopupScreenMargin;
    // A 1920-wide screen with the icon at 1910 gives 1908, ending at 1938, so x becomes 1880.
    if (x + popupSize.width() > screenGeometry.left() + screenGeometry.width())
        x = screenGeometry.left() + screenGeometry.width() - popupSize.width() - PopupScreenMargin;
    // Above the icon (top 1000, height 120 gives 875); past the screen's top it goes below
    // instead, e.g. top 50 gives 81.
    int y = iconGlobalTopLeft.y() - popupSize.height() - PopupGap;
    if (y < screenGeometry.top())
        y = iconGlobalTopLeft.y() + iconSize.height() + PopupGap;
    return QPoint(x, y);
}

QPixmap roundCover(const QPixmap &source)
{
    // Scaled to cover the whole circle, then centred: a wide or tall cover loses its ends, not
    // the circle's fill.
    const QPixmap scaled
        = source.scaled(CoverSize, CoverSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // The overflowing side gets a negative offset: a 200x100 source scales to 200x100 and is drawn
    // at (-50, 0).
    const QPoint offset((CoverSize - scaled.width()) / 2, (CoverSize - scaled.height()) / 2);
    QPixmap round(CoverSize, CoverSize);
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, CoverSize, CoverSize));
    painter.setClipPath(circle);
    painter.drawPixmap(offset, scaled);
    painter.setPen(QPen(QColor(0, 182, 136, 80), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRect(0, 0, CoverSize, CoverSize));
    // The painter is ended before the pixmap is handed out.
    painter.end();
    return round;
}

} // namespace MainWindowHelpers
