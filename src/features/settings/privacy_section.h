#pragma once
// The privacy section of the settings and the security pages under it: the compact value picker
// of the privacy rows with its pop-up menu, the password, sessions, blocked-users and
// account-deletion pages, and the rules they show by. Inside features/settings only; the section
// table, the gallery and the tests make them.

#include "models/account.h"
#include "widgets/kit_rows.h"
#include "widgets/root_overlay.h"

#include <QFont>
#include <QHash>
#include <QPointer>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class PillButton;
class TextBlock;
class TokenSource;

namespace settings {

// ---- Rules ------------------------------------------------------------------------------------

/// One choice of a dropdown: its key and its label.
struct DropOption {
    QString key;
    QString label;
    bool operator==(const DropOption &) const = default;
};

/// The two choices of every privacy row, translated now: "all" and "nobody".
QList<DropOption> privacyOptions();
/// The label of the first option whose key is `key`; else the first option's label ("" when
/// there are no options).
QString labelOf(const QList<DropOption> &options, const QString &key);
/// What a privacy row shows for a stored value: "nobody" stays, anything else shows as "all".
QString privacyShown(const QString &stored);

/// Whether the privacy section offers history recovery: signed in, a facade, and not (a vault
/// set-up version of 0 that was read and no encrypted history on this device).
bool historyRecoveryShown(bool signedIn, bool hasService, std::optional<int> setupVersion, bool localHistory);
/// The blocked-users row's value: "" for none, else the count.
QString blockedCountText(qsizetype count);

/// The error of a new password, or none: the length (UTF-16 units) below 8 or above 72 first,
/// then a repetition that differs.
std::optional<QString> passwordError(const QString &next, const QString &repeat);

enum class DeviceIcon { phone, globe, laptop };
/// The title of a session row.
QString sessionTitle(const SessionInfo &session);
/// The subtitle of a session row: the place (location, else ip) and the local date, as far as
/// each is known, joined by " · ".
QString sessionSubtitle(const SessionInfo &session);
/// The day of `seconds` in local time as dd.MM.yyyy; "" for a time below 1.
QString sessionDate(qint64 seconds);
DeviceIcon deviceIcon(const SessionInfo &session);

// ---- Dropdown ---------------------------------------------------------------------------------

class DropMenu;

/// A label shaped once and drawn as QPainter::drawText(rect, AlignVCenter | AlignRight, text)
/// draws it with the painter's pen: the line's top centred, its end at the rect's right edge,
/// clipped to the rect when it does not fit. A text drawText has other rules for (spaces at an
/// end, line breaks, tabs or other controls, a right-to-left widget) is left to drawText.
class RightLabel {
public:
    RightLabel(QString text, const QFont &font, const QWidget &widget);
    void draw(QPainter &p, const QRectF &rect) const;

private:
    QString _text;
    QFont _font;  // as given: drawText's fallback sets it on the painter
    bool _plain;
    std::unique_ptr<QTextLayout> _layout;
};

/// The compact value picker: a 32 px outlined field with the current label and a chevron; a tap
/// opens its menu in the window's overlay, under the field's right edge. The field keeps the
/// width of its widest label and draws itself anchored at its right edge.
class Dropdown : public QWidget {
public:
    Dropdown(TokenSource &tokens, QString value, QList<DropOption> options, std::function<void(QString)> onChanged,
             QWidget *parent = nullptr);
    ~Dropdown() override;

    const QString &value() const { return _value; }
    /// Shows another value (the label slides in); the menu, when open, stays.
    void setValue(const QString &value);
    QString shownLabel() const { return labelOf(_options, _value); }
    bool isOpen() const { return _entry != nullptr; }
    /// The open menu, or nullptr.
    DropMenu *menu() const { return _menu; }
    /// The overlay entry of the open menu (the catcher that holds it), or nullptr.
    QWidget *entry() const { return _entry; }
    /// The drawn field, in this view's coordinates.
    QRectF fieldRect() const;

    void _toggle();
    void _open();
    void _close();
    /// Places the open menu again under the field.
    void _place();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    double _labelWidth(const QString &label) const;
    const RightLabel &_shaped(const QString &label, const QFont &font);
    void _watchAncestors(bool on);

    TokenSource &_tokens;
    QString _value;
    QList<DropOption> _options;
    std::function<void(QString)> _onChanged;
    QPointer<RootOverlay> _overlay;
    QPointer<QWidget> _entry;  // while open: the kept catcher, inserted in _overlay
    QPointer<DropMenu> _menu;  // while open: the kept menu
    // Made on the first open and kept while closed (hidden, out of the overlay): a pick opens
    // the same menu again instead of building and tearing down its widgets every time.
    QPointer<QWidget> _keptCatcher;
    QPointer<DropMenu> _keptMenu;
    QList<QPointer<QWidget>> _watched;
    QString _oldLabel;
    mutable QFont _widthsFont;                                    // the font the widths and labels below were made in
    mutable QHash<QString, double> _widths;                       // label -> field width
    mutable QHash<QString, std::shared_ptr<RightLabel>> _labels;  // label -> its shaped line
    QPixmap _chevron;                                             // the field's chevron as last drawn
    QColor _chevronColor;                                         // the colour it was drawn in
    QVariantAnimation _labelAnim;                                 // 0 .. 1: the new label slides in, 200 ms
    QVariantAnimation _widthAnim;                                 // field width, 260 ms ease-out-cubic
    double _fieldWidth = 0;
    bool _pressed = false;
};

/// The menu of a dropdown: 172 wide, one 36 px option per choice, a sliding highlight and a
/// check mark on the current value.
class DropMenu : public QWidget {
public:
    DropMenu(TokenSource &tokens, QList<DropOption> options, QString value, std::function<void(QString)> onPick,
             QWidget *parent = nullptr);

    /// Makes the menu as new for another opening on `value`: highlight and check on it, the
    /// entrance to play again when shown.
    void reset(const QString &value);
    int highlighted() const { return _highlight; }
    /// The rectangle of option `index`, in this view's coordinates.
    QRect optionRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int _indexAt(QPoint pos) const;
    void _moveHighlight(int index);

    TokenSource &_tokens;
    QList<DropOption> _options;
    QString _value;
    std::function<void(QString)> _onPick;
    int _highlight = 0;
    bool _shown = false;
    int _pressedIndex = -1;
    QVariantAnimation _entrance;  // 0 .. 1 over 200 ms; the opacity runs over its first 160 ms
    QVariantAnimation _slide;     // highlight top, 260 ms ease-out-back
    QVariantAnimation _check;     // check mark scale, 220 ms ease-out-back
    double _highlightTop = 0;
};

// ---- Pages ------------------------------------------------------------------------------------

/// The privacy section of "privacy".
QWidget *privacySection(AppState &state);

/// A labelled password box: the text is hidden, the border turns accent while focused.
class BorderedField : public QWidget {
public:
    BorderedField(TokenSource &tokens, QString label, KitTextController &controller, QWidget *parent = nullptr);
    SelectableEditableText *input() const { return _input; }
    double borderProgress() const { return _focus; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TokenSource &_tokens;
    QString _label;
    KitTextController &_controller;
    SelectableEditableText *_input;
    QWidget *_box;
    QVariantAnimation _anim;  // 0 unfocused .. 1 focused, 140 ms
    double _focus = 0;
};

/// The password page of "password".
class PasswordSection : public QWidget {
public:
    explicit PasswordSection(AppState &state, QWidget *parent = nullptr);
    KitTextController &current() { return _current; }
    KitTextController &next() { return _next; }
    KitTextController &repeat() { return _repeat; }
    const std::optional<QString> &error() const { return _error; }
    bool busy() const { return _busy; }
    PillButton *button() const { return _button; }
    void _save();

private:
    void _refresh();

    AppState &_state;
    KitTextController _current, _next, _repeat;
    std::optional<QString> _error;
    bool _busy = false;
    TextBlock *_errorLine;
    PillButton *_button;
};

/// The sessions page of "sessions": loads the list once, then after each revoke-all.
class SessionsSection : public QWidget {
public:
    explicit SessionsSection(AppState &state, QWidget *parent = nullptr);
    const std::optional<QList<SessionInfo>> &sessions() const { return _sessions; }
    void _revoke(const QString &id);
    void _revokeAll();
    /// Shows `sessions` as if loaded (the gallery's still pictures).
    void showSessions(QList<SessionInfo> sessions);

private:
    void _load();
    void _rebuild();

    AppState &_state;
    std::optional<QList<SessionInfo>> _sessions;
    QWidget *_body;
    bool _revoking = false;
};

/// The blocked page of "blocked": one row per blocked id; follows the set.
QWidget *blockedSection(AppState &state);

/// One blocked user: avatar, name (the id until the profile arrives), handle, "Разблокировать".
class BlockedUserRow : public KitRowBase {
public:
    BlockedUserRow(AppState &state, QString userId, QWidget *parent = nullptr);
    double dividerInset() const override { return 66; }
    const QString &userId() const { return _userId; }
    QString shownName() const;
    QString shownInitials() const;
    QWidget *unblockButton() const { return _unblock; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _refresh();

    AppState &_state;
    QString _userId;
    QWidget *_avatar;
    QWidget *_unblock;
    QString _name;
    QString _handle;
};

/// The account-deletion page of "delete".
class DeleteAccountSection : public QWidget {
public:
    explicit DeleteAccountSection(AppState &state, QWidget *parent = nullptr);
    KitTextController &password() { return _password; }
    const std::optional<QString> &error() const { return _error; }
    bool busy() const { return _busy; }
    PillButton *button() const { return _button; }
    void _delete();

private:
    void _refresh();

    AppState &_state;
    KitTextController _password;
    std::optional<QString> _error;
    bool _busy = false;
    TextBlock *_errorLine;
    PillButton *_button;
};

}  // namespace settings
