#pragma once
// The media cache's process-wide recovery hook: what the cache calls when a media address keeps
// answering 403 after a fresh signature, so that the window can fetch newly signed addresses.

#include <QPointer>

#include <functional>

class QObject;

class MediaCache {
public:
    using RecoveryHook = std::function<void()>;

    /// Points the hook at `owner`'s `hook`, replacing any earlier one. The hook is never called
    /// after `owner` is destroyed.
    static void setRecoveryHook(QObject *owner, RecoveryHook hook);
    /// Clears the hook, but only while `owner` still holds it: a window that closes never takes
    /// away the hook of a window built after it.
    static void clearRecoveryHook(const QObject *owner);
    /// Whether `owner` holds the hook now.
    static bool holdsRecoveryHook(const QObject *owner);
    /// Runs the hook when one is set and its owner lives; UI thread only.
    static void recoverMedia();
};
