#pragma once
// The seam between views and whatever owns the window's current ThemeTokens, locale version and
// reduced-motion state (the window's AppState): TokenSource, and watchTokens, which makes a view follow those two
// values and nothing else.

#include "theme/theme_tokens.h"

#include <QObject>

#include <functional>
#include <memory>

class QWidget;

/// The window's current tokens and locale version. `changed()` may fire for any change of the
/// owner; watchers compare the two values and ignore the rest. UI thread only.
class TokenSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// The current set; never null. During an animated appearance change a new interpolated set
    /// is handed out for every step.
    virtual std::shared_ptr<const ThemeTokens> tokens() const = 0;
    /// Bumped by every language change.
    virtual int localeVersion() const = 0;
    /// Whether animations jump to their end state. Every animated kit view reads it here at the
    /// moment it would start moving; the window's state answers for the whole window.
    virtual bool motionReduced() const { return false; }

Q_SIGNALS:
    void changed();
};

/// Applies at once: calls `apply` with the current tokens now, and again, after `view->update()`,
/// whenever the tokens (compared by value) or the locale version change. The connection lives as
/// long as `view` and `source` both do. Returns the current tokens.
std::shared_ptr<const ThemeTokens> watchTokens(QWidget *view, TokenSource &source,
                                               std::function<void(const ThemeTokens &)> apply = {});
