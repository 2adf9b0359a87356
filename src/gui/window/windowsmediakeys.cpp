#include "windowsmediakeys.h"

#include <QCoreApplication>
#include <QDebug>

#include <windows.h>

namespace {

// Hot key ids of this program; applications may use 0x0000 to 0xBFFF.
constexpr int FirstHotKeyId = 0x5600;

struct MediaKey
{
    UINT virtualKey;
    KeyboardShortcuts::Command command;
};

const MediaKey MediaKeys[] = {
    { VK_MEDIA_PLAY_PAUSE, KeyboardShortcuts::Command::PlayPause },
    { VK_MEDIA_NEXT_TRACK, KeyboardShortcuts::Command::Next },
    { VK_MEDIA_PREV_TRACK, KeyboardShortcuts::Command::Previous },
    { VK_MEDIA_STOP, KeyboardShortcuts::Command::Stop },
};

} // namespace

WindowsMediaKeys::WindowsMediaKeys(QObject *parent)
    : QObject(parent)
{
    int id = FirstHotKeyId;
    for (const MediaKey &key : MediaKeys) {
        // No window: the message goes to this thread's queue, so a window recreated by a change
        // of its flags does not lose the keys.
        if (RegisterHotKey(nullptr, id, MOD_NOREPEAT, key.virtualKey))
            m_registered.append({ id, key.command });
        else
            qInfo() << "Media key" << Qt::hex << key.virtualKey << "is held by another program";
        ++id;
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowsMediaKeys::~WindowsMediaKeys()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const HotKey &key : std::as_const(m_registered))
        UnregisterHotKey(nullptr, key.id);
}

bool WindowsMediaKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG")
        return false;
    const MSG *msg = static_cast<const MSG *>(message);
    if (msg->message != WM_HOTKEY)
        return false;
    for (const HotKey &key : std::as_const(m_registered)) {
        if (int(msg->wParam) == key.id) {
            emit triggered(key.command);
            return true;
        }
    }
    return false;
}
