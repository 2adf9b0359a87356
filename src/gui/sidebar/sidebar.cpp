/*
 * Builds the sidebar's tab buttons into the container's vertical layout, after deleting everything
 * the layout held. The buttons are checkable and share an exclusive group; each stores its tab
 * index in a dynamic property, which clicks, checkedIndex and the text updates read back.
 * setCounts stores the counts by page and rewrites every button's text, with the local page
 * optionally shown as filtered/total. Without a vertical layout in the container no button is
 * built.
 */
#include "sidebar.h"

#include "mainwindowhelpers.h"
#include "windowtext.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDebug>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

namespace {

const char *const TabIndexProperty = "tabIndex";

} // namespace

// The group and this object are both owned by the buttons' parent.
Sidebar::Sidebar(QWidget *tabContainer, QWidget *buttonParent)
    : QObject(buttonParent)
    , m_group(new QButtonGroup(buttonParent))
{
    m_group->setExclusive(true);

    auto *layout = qobject_cast<QVBoxLayout *>(tabContainer->layout());
    // With no vertical layout the sidebar stays empty and checkedIndex returns 0.
    if (!layout)
        return;
    // Each item taken from the front is deleted with its widget; a spacer has no widget.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }

    const QStringList &names = MainWindowHelpers::tabNames();
    const QStringList &icons = MainWindowHelpers::tabIcons();
    for (int i = 0; i < names.size(); ++i) {
        // The charts have no count of their own.
        auto *button = new QPushButton(
            i == pageNumber(PageIndex::Charts) ? names.at(i) : QStringLiteral("%1 (0)").arg(names.at(i)), buttonParent);
        button->setCheckable(true);
        button->setProperty(TabIndexProperty, i);
        // A missing or unreadable icon leaves the button without one.
        const QIcon icon(icons.value(i));
        if (!icon.isNull()) {
            button->setIcon(icon);
            button->setIconSize(QSize(20, 20));
        }
        m_group->addButton(button);
        layout->addWidget(button);
        m_buttons.append(button);
        qDebug() << WindowText::tr("添加标签页:") << i << names.at(i) << WindowText::tr("总按钮数:")
                 << m_buttons.size();
    }
    // The stretch keeps the buttons at the top of the container.
    layout->addStretch(0);
    // Checking by code does not emit buttonClicked, so building sends no tabClicked.
    checkFirst();
    connect(m_group, &QButtonGroup::buttonClicked, this,
        [this](QAbstractButton *button) { emit tabClicked(button->property(TabIndexProperty).toInt()); });
    qDebug() << WindowText::tr("侧边栏布局数量:") << layout->count();
    qDebug() << WindowText::tr("m_tabButtons 大小:") << m_buttons.size();
}

int Sidebar::checkedIndex() const
{
    QAbstractButton *checked = m_group->checkedButton();
    return checked ? checked->property(TabIndexProperty).toInt() : 0;
}

void Sidebar::checkFirst()
{
    if (!m_buttons.isEmpty())
        m_buttons.first()->setChecked(true);
}

void Sidebar::setCounts(int albums, int songs, int queue, int local, int localShown)
{
    // Counts are stored by page number in the five slots of m_counts.
    m_counts[pageNumber(PageIndex::Albums)] = albums;
    m_counts[pageNumber(PageIndex::Songs)] = songs;
    m_counts[pageNumber(PageIndex::Queue)] = queue;
    m_counts[pageNumber(PageIndex::Local)] = local;
    m_localShown = localShown;
    showTexts();
    const QStringList &icons = MainWindowHelpers::tabIcons();
    // Icons are set again at 24 pixels, larger than the 20 used when building.
    for (QPushButton *button : std::as_const(m_buttons)) {
        const QIcon icon(icons.value(button->property(TabIndexProperty).toInt()));
        if (!icon.isNull()) {
            button->setIcon(icon);
            button->setIconSize(QSize(24, 24));
        }
    }
}

void Sidebar::showTexts()
{
    const QStringList &names = MainWindowHelpers::tabNames();
    for (QPushButton *button : std::as_const(m_buttons)) {
        const int c = button->property(TabIndexProperty).toInt();
        // A button whose index has no name or no count slot keeps its text.
        if (c < 0 || c >= names.size() || c >= int(std::size(m_counts)))
            continue;
        // The name is translated each time, so a language change shows on the next call.
        const QString name = WindowText::tr(names.at(c).toUtf8().constData());
        QString text;
        // The charts have no count of their own; a filtered local page shows what it lists of all.
        if (c == pageNumber(PageIndex::Charts))
            text = name;
        else if (c == pageNumber(PageIndex::Local) && m_localShown >= 0)
            text = QStringLiteral("%1 (%2/%3)").arg(name).arg(m_localShown).arg(m_counts[c]);
        else
            text = QStringLiteral("%1 (%2)").arg(name).arg(m_counts[c]);
        button->setText(text);
    }
}

void Sidebar::retranslate()
{
    showTexts();
}

QString Sidebar::switchMessage(int index)
{
    // An index that matches no page gives an empty message.
    switch (static_cast<PageIndex>(index)) {
    case PageIndex::Albums:
        return WindowText::tr("已经切换到所有专辑");
    case PageIndex::Songs:
        return WindowText::tr("已经切换到全部歌曲");
    case PageIndex::Queue:
        return WindowText::tr("已经切换到播放列表");
    case PageIndex::Charts:
        return WindowText::tr("已经切换到排行榜");
    case PageIndex::Local:
        return WindowText::tr("已经切换到本地音乐");
    default:
        return QString();
    }
}
