#include "keyboardshortcuts.h"

#include "windowtext.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

const QString ListObjectName = QStringLiteral("shortcutsDialog");

// A widget the user types into: it needs Space, the arrows and Ctrl+arrows (word moves).
bool takesText(const QWidget *widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget))
        return true;
    const auto *combo = qobject_cast<const QComboBox *>(widget);
    return combo && combo->isEditable();
}

// A grid of tiles moves its current tile with Left and Right.
bool movesWithArrows(const QWidget *widget)
{
    const auto *view = qobject_cast<const QListView *>(widget);
    return view && view->viewMode() == QListView::IconMode;
}

} // namespace

KeyboardShortcuts::KeyboardShortcuts(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    // On the application, not the window: a key goes to the focused widget first, and the
    // window would see only what that widget leaves.
    qApp->installEventFilter(this);
}

KeyboardShortcuts::Command KeyboardShortcuts::commandFor(int key, Qt::KeyboardModifiers modifiers, const QWidget *focus)
{
    switch (key) {
    case Qt::Key_MediaPlay:
        return Command::Play;
    case Qt::Key_MediaPause:
        return Command::Pause;
    case Qt::Key_MediaTogglePlayPause:
        return Command::PlayPause;
    case Qt::Key_MediaNext:
        return Command::Next;
    case Qt::Key_MediaPrevious:
        return Command::Previous;
    case Qt::Key_MediaStop:
        return Command::Stop;
    default:
        break;
    }

    // The arrows of the keypad are the same arrows.
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    const bool text = takesText(focus);
    if (mods == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_Space:
            return text ? Command::None : Command::PlayPause;
        case Qt::Key_Left:
            return text || movesWithArrows(focus) ? Command::None : Command::SeekBack;
        case Qt::Key_Right:
            return text || movesWithArrows(focus) ? Command::None : Command::SeekForward;
        default:
            return Command::None;
        }
    }
    if (mods == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_Left:
            return text ? Command::None : Command::Previous;
        case Qt::Key_Right:
            return text ? Command::None : Command::Next;
        case Qt::Key_Up:
            return Command::VolumeUp;
        case Qt::Key_Down:
            return Command::VolumeDown;
        case Qt::Key_F:
            return Command::FocusSearch;
        case Qt::Key_L:
            return Command::ToggleLyrics;
        default:
            return Command::None;
        }
    }
    return Command::None;
}

bool KeyboardShortcuts::repeats(Command command)
{
    switch (command) {
    case Command::SeekBack:
    case Command::SeekForward:
    case Command::VolumeUp:
    case Command::VolumeDown:
        return true;
    default:
        return false;
    }
}

bool KeyboardShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // Keys of the window only: a menu, a dialog or the volume pop-up are windows of their own.
    if (widget->window() != m_window)
        return false;
    // Judged by the focused widget, also while the key travels up to its parents.
    const QWidget *focus = QApplication::focusWidget();
    if (!focus || focus->window() != m_window)
        focus = widget;
    const auto *key = static_cast<QKeyEvent *>(event);
    const Command command = commandFor(key->key(), key->modifiers(), focus);
    if (command == Command::None)
        return false;
    // A held Space toggles once; the key is still taken, so a focused button does not click.
    if (!key->isAutoRepeat() || repeats(command))
        emit triggered(command);
    return true;
}

QList<KeyboardShortcuts::Entry> KeyboardShortcuts::entries()
{
    // Key names that are words are translated; the others read the same in every language.
    return {
        { WindowText::tr("空格"), WindowText::tr("播放/暂停") },
        { QStringLiteral("← / →"), WindowText::tr("后退/前进 5 秒") },
        { QStringLiteral("Ctrl+← / Ctrl+→"), WindowText::tr("上一首/下一首") },
        { QStringLiteral("Ctrl+↑ / Ctrl+↓"), WindowText::tr("增大/减小音量") },
        { QStringLiteral("Ctrl+F"), WindowText::tr("搜索") },
        { QStringLiteral("Ctrl+L"), WindowText::tr("显示/隐藏歌词") },
        { QStringLiteral("Delete"), WindowText::tr("从播放列表中移除选中的歌曲") },
        { WindowText::tr("媒体键"), WindowText::tr("播放、暂停、上一首、下一首、停止") },
    };
}

QDialog *KeyboardShortcuts::showList(QWidget *parent)
{
    if (auto *open = parent->findChild<QDialog *>(ListObjectName)) {
        open->raise();
        open->activateWindow();
        return open;
    }
    // Not modal: the list can stay open beside the window while the keys are tried.
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(ListObjectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(WindowText::tr("快捷键"));
    dialog->setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    auto *layout = new QGridLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setHorizontalSpacing(24);
    layout->setVerticalSpacing(8);
    const QList<Entry> list = entries();
    for (int row = 0; row < list.size(); ++row) {
        auto *keys = new QLabel(list.at(row).keys, dialog);
        QFont bold = keys->font();
        bold.setBold(true);
        keys->setFont(bold);
        layout->addWidget(keys, row, 0);
        layout->addWidget(new QLabel(list.at(row).action, dialog), row, 1);
    }
    dialog->show();
    return dialog;
}
