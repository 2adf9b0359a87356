#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QDialog;
class QKeyEvent;
class QWidget;

// The window's keyboard: the player's commands on keys (Space, the arrows with and without Ctrl,
// Ctrl+F, Ctrl+L) and the multimedia keys, while the window has the focus. Sees each key press
// before the focused widget does and leaves it to that widget where the widget needs it: editing
// keys in a text field, the arrows in the album grid. Says what to do; the window does it.
class KeyboardShortcuts : public QObject
{
    Q_OBJECT

public:
    enum class Command {
        None,
        PlayPause,
        Play,
        Pause,
        Stop,
        Next,
        Previous,
        SeekBack,
        SeekForward,
        VolumeUp,
        VolumeDown,
        FocusSearch,
        ToggleLyrics
    };
    Q_ENUM(Command)

    static constexpr qint64 SeekStepMs = 5000;
    static constexpr int VolumeStep = 5;

    explicit KeyboardShortcuts(QWidget *window);

    // What a key press does while `focus` has the keyboard; None leaves it to the widget.
    static Command commandFor(int key, Qt::KeyboardModifiers modifiers, const QWidget *focus);
    // Whether a held key repeats the command (seeking and volume) or runs it once.
    static bool repeats(Command command);

    // The list shown to the user: keys and what they do, in the interface's language.
    struct Entry
    {
        QString keys;
        QString action;
    };
    static QList<Entry> entries();
    // Opens the list in a small window over `parent`, or raises the one already open.
    static QDialog *showList(QWidget *parent);

signals:
    void triggered(KeyboardShortcuts::Command command);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
};
