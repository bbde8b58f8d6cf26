#pragma once
// Pieces the moderation screens share (the report sheet, the notices, the limited account and the
// user's reports): a plain label, the send button, the boxed answer, the list screen with its bar,
// and the deferred call of a state operation.

#include <QString>
#include <QWidget>

#include <functional>

class AppState;
class QLabel;
class QScrollArea;
class QVBoxLayout;
struct TextStyle;
struct ThemeTokens;

namespace moderation {

/// A plain-text label in `style`; wrapped when `wrap`.
QLabel *plainLabel(const QString &text, const TextStyle &style, bool wrap, QWidget *parent = nullptr);

/// Runs `op` on `state` once the current event is over, when the state is still there: a view
/// whose tap closes it is gone before the call returns otherwise.
void later(AppState &state, void (AppState::*op)());

/// The screens' full-width button: 44 high, radius 12, centred text 14.5 weight 600. Enabled it
/// shows `fill` and `text` and reports taps; disabled `offFill` and `offText`, and takes none.
class ModerationButton : public QWidget {
public:
    struct Look {
        QColor fill, text, offFill, offText;
    };
    ModerationButton(QString label, Look look, std::function<void()> onTap, QWidget *parent = nullptr);

    void setActive(bool active);
    void setLook(Look look);
    bool isActive() const { return _active; }
    QString label() const { return _label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _label;
    Look _look;
    std::function<void()> _onTap;
    bool _active = true;
};

/// A box in the field fill with a caption over an outside text (a reply, an answer).
QWidget *answerBox(const ThemeTokens &tokens, const QString &caption, const QString &text, QWidget *parent = nullptr);

/// The frame of the notices and my-reports screens: the staff bar (a quiet "Закрыть" when wide,
/// the back chevron when compact), then a scrolling column at most 680 wide (wide) aligned to the
/// top centre, or a centred empty text. Subclasses fill the column in `_fill`.
class ModerationListScreen : public QWidget {
public:
    ModerationListScreen(AppState &state, QString objectName, const char *title, void (AppState::*close)(),
                         QWidget *parent);

    bool isWide() const { return _wide; }

protected:
    /// Rebuilds the bar and the column for the current width, tokens and language.
    void _rebuild();
    /// Puts the cards into `column` (empty on entry; `list` is its widget, the cards' parent) and
    /// deletes those it no longer shows; returns false when there is nothing to show (the empty
    /// text shows instead).
    virtual bool _fill(const ThemeTokens &tokens, QWidget *list, QVBoxLayout *column) = 0;
    /// The text shown for an empty list (Russian source).
    virtual const char *_emptyText() const = 0;

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    AppState &_state;

private:
    void _placeList();

    const char *_title;
    void (AppState::*_close)();
    QWidget *_bar = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_cards = nullptr;
    QLabel *_empty = nullptr;
    bool _wide = false;
};

}  // namespace moderation
