// The security sub-pages: the password change, the account's sessions, the blocked users and the
// account deletion, with the password box two of them share. Server answers apply only while the
// page is alive, settings show it and the account that asked is still signed in; a successful
// deletion signs out whatever the page's state.

#include "features/settings/privacy_section.h"
#include "features/settings/settings_internal.h"
#include "features/settings/settings_tokens.h"
#include "l10n/l10n.h"
#include "app/window_media.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/auth_controller.h"
#include "theme/watch_tokens.h"
#include "util/identity.h"
#include "widgets/grad_avatar.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"
#include "widgets/slice_builder.h"
#include "widgets/text_block.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include "settings_security_pages_tokens.h"

namespace settings {

using l10n::tr;

// ---- Rules ------------------------------------------------------------------------------------

std::optional<QString> passwordError(const QString &next, const QString &repeat) {
    // The count is in UTF-16 units, so a character outside the basic plane counts twice: four such
    // emoji make n = 8 and pass the minimum.
    const qsizetype n = next.size();  // UTF-16 units
    // Length is judged before the repeat, so a three-letter password with a wrong repeat reports
    // the length first. Both limits are inclusive: 8 and 72 units pass, 7 and 73 fail.
    if (n < 8) return l10n::tr("Пароль должен быть не короче 8 символов");
    if (n > 72) return l10n::tr("Пароль: не длиннее") + u' ' + QStringLiteral("72") + u' ' + l10n::tr("символов");
    if (next != repeat) return l10n::tr("Пароли не совпадают");
    return std::nullopt;
}

// Falls back in steps. Platform "Android" with appVersion "2.1" ends in "Android 2.1", and without
// a version in "Android". The device text is used only when the platform is empty, and the bare
// app name when both are.
QString sessionTitle(const SessionInfo &session) {
    if (!session.platform.isEmpty()) {
        QString title = QStringLiteral("Hadrel Chat · ") + session.platform;
        if (!session.appVersion.isEmpty()) title += u' ' + session.appVersion;
        return title;
    }
    return session.device.isEmpty() ? QStringLiteral("Hadrel Chat") : session.device;
}

QString sessionDate(qint64 seconds) {
    // Zero or negative means the time is unknown and gives an empty string, which sessionSubtitle
    // then leaves out instead of showing a date from 1970.
    if (seconds < 1) return {};
    // The day is that of this machine's time zone, so the same second can show as different dates
    // on two computers.
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

// Joins place and date, dropping whichever is empty so no stray separator remains. With location
// "Berlin", lastSeen 0 and createdAt 86400, the date falls back to createdAt and a machine on UTC
// shows "Berlin · 02.01.1970".
QString sessionSubtitle(const SessionInfo &session) {
    QStringList parts;
    const QString place = session.location.isEmpty() ? session.ip : session.location;
    if (!place.isEmpty()) parts.append(place);
    const QString date = sessionDate(session.lastSeen >= 1 ? session.lastSeen : session.createdAt);
    if (!date.isEmpty()) parts.append(date);
    return parts.join(QStringLiteral(" · "));
}

DeviceIcon deviceIcon(const SessionInfo &session) {
    // Both fields are searched as one lowercase text; the space between them keeps the end of one
    // and the start of the other from forming a match.
    const QString text = (session.platform + u' ' + session.device).toLower();
    // Phones are tested before browsers, so "Android" with device "Web browser" gets the phone.
    // Text that matches neither test, including two empty fields, gets the laptop.
    if (text.contains(u"android") || text.contains(u"ios") || text.contains(u"iphone")) return DeviceIcon::phone;
    if (text.contains(u"web") || text.contains(u"browser")) return DeviceIcon::globe;
    return DeviceIcon::laptop;
}

namespace {
// These three strings are SVG path data, handed to KitRow as its icon by way of deviceGlyph.
inline constexpr auto kSmartphone = "M7 2h10v20H7zM11 18h2";
inline constexpr auto kGlobe =
    "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM3 12h18M12 3c2.5 2.5 3.5 5.5 3.5 9s-1 6.5-3.5 "
    "9c-2.5-2.5-3.5-5.5-3.5-9s1-6.5 3.5-9z";
inline constexpr auto kLaptop = "M5 5h14v10H5zM2 19h20";

QString deviceGlyph(DeviceIcon icon) {
    switch (icon) {
    case DeviceIcon::phone: return QString::fromLatin1(kSmartphone);
    case DeviceIcon::globe: return QString::fromLatin1(kGlobe);
    // Leaves the switch for the return below, which also covers a value outside the enumerators,
    // so the function has a result on every path.
    case DeviceIcon::laptop: break;
    }
    return QString::fromLatin1(kLaptop);
}

/// A text button: the label at 15, medium weight, in its colour; a press and release taps.
class TextButton : public QWidget {
public:
    // The colour comes as a function of the theme, not as a value, so each paint resolves it
    // against the current tokens. The token source is kept by reference and must outlive the
    // button.
    TextButton(TokenSource &tokens, QString label, std::function<QColor(const ThemeTokens &)> color,
               std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent),
          _tokens(tokens),
          _label(std::move(label)),
          _color(std::move(color)),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("TextButton"));
        // The label is painted by hand, so assistive tools learn the text only through this name.
        setAccessibleName(_label);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        watchTokens(this, _tokens);
    }
    QSize sizeHint() const override {
        const QFontMetricsF m(_font());
        // The text is centred, so the extra 8 leaves 4 pixels on either side. A label measuring
        // 70.3 gives ceil 71 and a width of 79; the height stays 32 at every font scale.
        return {int(std::ceil(m.horizontalAdvance(_label))) + 8, 32};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setFont(_font());
        p.setPen(_color(*_tokens.tokens()));
        p.drawText(rect(), Qt::AlignCenter, _label);
    }
    void mousePressEvent(QMouseEvent *event) override {
        // A press of another button clears the flag, so its release cannot tap.
        _pressed = event->button() == Qt::LeftButton;
        // Accepting keeps the press here; an ignored mouse event would travel on to the parent
        // widget, such as the row that holds the button.
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Dragging off the button before letting go cancels the tap.
        const bool tap = _pressed && rect().contains(event->position().toPoint());
        _pressed = false;
        event->accept();
        if (tap && _onTap) {
            // The handler runs from a copy, so its captures stay valid even if it destroys this
            // button or replaces _onTap.
            auto run = _onTap;
            run();
        }
    }

private:
    // Shared by sizeHint and paintEvent, so the measured width fits the drawn text. At a font
    // scale of 1.2 the size is 18.
    QFont _font() const {
        return TextStyle{.color = {}, .size = 15 * _tokens.tokens()->fontScale, .weight = 500}.font();
    }

    TokenSource &_tokens;
    QString _label;
    std::function<QColor(const ThemeTokens &)> _color;
    std::function<void()> _onTap;
    bool _pressed = false;
};

TextBlock *errorLine(TokenSource &tokens) {
    auto *line = new TextBlock;
    line->setObjectName(QStringLiteral("ErrorLine"));
    line->setStyle(TextStyle{.color = settings_security_pages_colours::kErrorText, .size = 13});
    // The gap above the message is padding inside the line, so it disappears with the line when
    // that is hidden.
    line->setPadding(QMarginsF(4, 10, 4, 0));
    // Starts hidden; the owning page's _refresh shows it once there is an error.
    line->hide();
    (void)tokens;
    return line;
}

QWidget *dimText(TokenSource &tokens, const QString &text, double size = 14) {
    auto *block = new TextBlock;
    block->setText(text);
    // The style is set in the watcher and nowhere else, so the colour and the scaled size both
    // come from the tokens it is given.
    watchTokens(block, tokens, [block, size](const ThemeTokens &t) {
        block->setStyle(TextStyle{.color = t.dim, .size = size * t.fontScale});
    });
    return block;
}

// Gives the widget a bare column, so every gap on a page is an explicit addSpacing or a child's
// own padding. SessionsSection::_rebuild counts on this being a QVBoxLayout when it casts the
// body's layout.
QVBoxLayout *pageColumn(QWidget *page) {
    page->setAttribute(Qt::WA_TranslucentBackground);
    auto *lines = new QVBoxLayout(page);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    return lines;
}

/// The signed-in account's id, or "" when signed out.
QString accountOf(AppState &state) { return state.auth().user ? state.auth().user->id : QString(); }

/// Whether an answer that `account` asked for on page `id` may still change what it shows.
bool stillShown(const QWidget *page, const QPointer<AppState> &app, const QString &id, const QString &account) {
    // The order matters: both pointers are tested before app is read, and each turns null when its
    // object is destroyed. The account comparison drops an answer that arrives after another user
    // has signed in, even if the same section is open again.
    return page && app && !app->disposed && app->screens.settingsOpen && app->screens.settingsSection == id &&
           accountOf(*app) == account;
}

QCoro::Task<> changePasswordRun(QPointer<PasswordSection> page, QPointer<AppState> app, QString account,
                                QString current, QString next, std::function<void(std::optional<QString>)> done);
QCoro::Task<> deleteAccountRun(QPointer<DeleteAccountSection> page, QPointer<AppState> app, QString account,
                               QString password, std::function<void(bool shown, std::optional<QString>)> done);

// All arguments are taken by value because the coroutine frame must own them across the wait;
// references to the caller's strings would dangle.
QCoro::Task<> changePasswordRun(QPointer<PasswordSection> page, QPointer<AppState> app, QString account,
                                QString current, QString next, std::function<void(std::optional<QString>)> done) {
    // A QCoro task starts running at once, so app is still the caller's live state here; after the
    // wait it has to be tested again.
    const std::optional<QString> failure = co_await app->auth().changePassword(std::move(current), std::move(next));
    // Because done runs only past this test, the callback that _save passes may use the page and
    // the state without checking them.
    if (!stillShown(page, app, QStringLiteral("password"), account)) co_return;
    done(failure);
}

QCoro::Task<> deleteAccountRun(QPointer<DeleteAccountSection> page, QPointer<AppState> app, QString account,
                               QString password, std::function<void(bool shown, std::optional<QString>)> done) {
    const std::optional<QString> failure = co_await app->auth().deleteAccount(std::move(password));
    // Only the state is tested first, not the page, because a successful deletion has to sign out
    // even when the page is gone.
    if (!app || app->disposed) co_return;
    // The account is compared so that a late success does not sign out somebody else who has
    // signed in meanwhile. In that case stillShown fails on the same comparison and the task ends
    // quietly.
    if (!failure && accountOf(*app) == account) {
        // The account is gone on the server: sign out wherever the window is now.
        if (app->screens.settingsOpen) app->closeSettings();
        // The callback is not called on this path, so the page's _busy stays set while the
        // sign-out runs.
        co_await app->auth().logout();
        co_return;
    }
    if (!stillShown(page, app, QStringLiteral("delete"), account)) co_return;
    // Reached only with a failure, since a success either signed out above or was stopped by
    // stillShown.
    done(true, failure);
}

}  // namespace

// ---- Password box -----------------------------------------------------------------------------

BorderedField::BorderedField(TokenSource &tokens, QString label, KitTextController &controller, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _label(std::move(label)),
      _controller(controller) {
    setAttribute(Qt::WA_TranslucentBackground);
    const auto t = _tokens.tokens();
    // Typing flows one way, from the input through onChanged into the controller, and that is
    // where the pages read the text when they submit.
    _input = new SelectableEditableText(
        SelectableEditableTextArgs{
            .style = TextStyle{.color = t->text, .size = 16},
            .cursorColor = t->accent,
            .keyboardType = FieldInputType::visiblePassword,
            .onChanged = [this](const QString &text) { _controller.setValue({.text = text, .selection = {}}); },
            .obscureText = true,
            .autocorrect = false,
            .enableSuggestions = false},
        this);
    _input->setObjectName(QStringLiteral("PasswordInput"));
    if (QLineEdit *line = _input->lineEditor()) {
        // These hints ask an on-screen keyboard not to store the text, not to predict words and to
        // treat the input as hidden.
        line->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText);
        // 8226 is the decimal code of the bullet, U+2022. The transparent background lets the box
        // drawn by paintEvent show through the line editor.
        line->setStyleSheet(
            QStringLiteral("QLineEdit { lineedit-password-character: 8226; background: transparent; }"));
        // Focus goes to the inner line editor and not to this widget, so the filter is how the
        // border learns of it.
        line->installEventFilter(this);
    }
    // Copies in whatever text the controller already holds when the field is built.
    _input->setValue(_controller.value());
    _box = new QWidget(this);
    _box->setAttribute(Qt::WA_TransparentForMouseEvents);
    _box->hide();
    auto *lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    auto *caption = new TextBlock;
    caption->setText(_label);
    caption->setPadding(QMarginsF(0, 0, 0, 6));
    watchTokens(caption, _tokens, [caption](const ThemeTokens &tk) {
        caption->setStyle(TextStyle{.color = tk.dim, .size = 12 * tk.fontScale});
    });
    lines->addWidget(caption);
    auto *holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto *inner = new QVBoxLayout(holder);
    inner->setContentsMargins(14, 12, 14, 12);
    inner->addWidget(_input);
    // paintEvent finds the box by this object name; with another name here it would return early
    // and draw neither border nor fill.
    holder->setObjectName(QStringLiteral("PasswordBox"));
    lines->addWidget(holder);
    _anim.setDuration(140);
    // _focus runs from 0 (unfocused) to 1 (focused), and paintEvent derives both the border's
    // width and its colour from it.
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _focus = v.toDouble();
        update();
    });
    watchTokens(this, _tokens);
}

// Only observes: the event is passed to the base class, so the line editor still handles its own
// focus.
bool BorderedField::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const double target = event->type() == QEvent::FocusIn ? 1.0 : 0.0;
        // With reduced motion the border jumps straight to its end state.
        if (_tokens.motionReduced()) {
            _focus = target;
            update();
        } else {
            _anim.stop();
            // Starts from the present value, so a quick change of focus reverses smoothly: losing
            // focus at 0.6 runs from 0.6 to 0 instead of jumping to 1 first.
            _anim.setStartValue(_focus);
            _anim.setEndValue(target);
            _anim.start();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The box is painted by this parent, beneath its children; the holder only supplies the geometry
// and is translucent, so the painting shows through it.
void BorderedField::paintEvent(QPaintEvent *) {
    const auto t = _tokens.tokens();
    auto *holder = findChild<QWidget *>(QStringLiteral("PasswordBox"));
    if (!holder) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The border grows from 1 to 1.5 pixels; halfway through the animation it is 1.25.
    const double width = 1 + 0.5 * _focus;
    // Each channel, alpha included, moves linearly from borderHi to accent. A red of 0.2 going to
    // 0.8 is 0.5 when _focus is 0.5.
    const QColor border =
        _focus > 0
            ? QColor::fromRgbF(float(t->borderHi.redF() + (t->accent.redF() - t->borderHi.redF()) * _focus),
                               float(t->borderHi.greenF() + (t->accent.greenF() - t->borderHi.greenF()) * _focus),
                               float(t->borderHi.blueF() + (t->accent.blueF() - t->borderHi.blueF()) * _focus),
                               float(t->borderHi.alphaF() + (t->accent.alphaF() - t->borderHi.alphaF()) * _focus))
            : t->borderHi;
    // A pen is centred on its path, so the rectangle shrinks by half the pen's width to keep the
    // whole stroke inside the holder. At width 1.5 that is 0.75 on each side.
    const QRectF box = QRectF(holder->geometry()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    p.setPen(QPen(border, width));
    p.setBrush(t->inputBg);
    p.drawRoundedRect(box, 12, 12);
}

// ---- Password page ----------------------------------------------------------------------------

PasswordSection::PasswordSection(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("PasswordSection"));
    auto *lines = pageColumn(this);
    lines->addWidget(subBack(state, l10n::tr("Изменить пароль")));
    lines->addWidget(new BorderedField(state, l10n::tr("Текущий пароль"), _current));
    lines->addSpacing(12);
    lines->addWidget(new BorderedField(state, l10n::tr("Новый пароль"), _next));
    lines->addSpacing(12);
    lines->addWidget(new BorderedField(state, l10n::tr("Повторите пароль"), _repeat));
    _errorLine = errorLine(state);
    lines->addWidget(_errorLine);
    lines->addSpacing(20);
    // Created without a handler; the _refresh call at the end of the constructor installs it.
    _button = new PillButton(l10n::tr("Сохранить"), state.tokens()->accent, settingsm::kOnAccent);
    lines->addWidget(_button);
    _refresh();
}

// The one place where _error and _busy reach the widgets, so call it after changing either. While
// a request runs the button gets an empty handler; otherwise it gets one that holds the page
// weakly.
void PasswordSection::_refresh() {
    _errorLine->setText(_error.value_or(QString()));
    _errorLine->setVisible(_error.has_value());
    QPointer<PasswordSection> self(this);
    _button->setLook(l10n::tr("Сохранить"), _state.tokens()->accent, settingsm::kOnAccent,
                     _busy ? std::function<void()>() : std::function<void()>([self] {
                         if (self) self->_save();
                     }));
}

void PasswordSection::_save() {
    // Backs up the empty handler, so a second call during a request sends nothing.
    if (_busy) return;
    // Only the new password and its repeat are checked locally; whether the current one is right
    // is left to the server's answer.
    if (const std::optional<QString> invalid = passwordError(_next.text(), _repeat.text())) {
        _error = invalid;
        _refresh();
        return;
    }
    // Set before the request starts, and shown together with the cleared error, so an old message
    // does not stand beside a running attempt.
    _busy = true;
    _error.reset();
    _refresh();
    QPointer<PasswordSection> self(this);
    QPointer<AppState> app(&_state);
    changePasswordRun(self, app, accountOf(_state), _current.text(), _next.text(),
                      [self, app](std::optional<QString> failure) {
                          // No null checks are needed: changePasswordRun calls this only after
                          // stillShown has confirmed the page and the state.
                          self->_busy = false;
                          if (!failure) {
                              app->showToast(l10n::tr("Пароль изменён"));
                              // Leaves this page, so the callback returns straight after and does
                              // not touch it again.
                              app->setSettingsSection(QStringLiteral("privacy"));
                              return;
                          }
                          // The typed passwords are left in place, so the user can correct one and
                          // press again.
                          self->_error = failure;
                          self->_refresh();
                      });
}

// ---- Sessions page ----------------------------------------------------------------------------

namespace {

// Calls back even when the page has gone, so the callback must do its own checks.
QCoro::Task<> loadSessions(QPointer<AppState> app, std::function<void(QList<SessionInfo>)> done) {
    QList<SessionInfo> list = co_await app->auth().listSessions();
    done(std::move(list));
}

QCoro::Task<> revokeOne(QPointer<AppState> app, QString id, std::function<void(QList<SessionInfo>)> done) {
    // The revocation itself answers with a session list, which _revoke shows without a separate
    // load.
    QList<SessionInfo> list = co_await app->auth().revokeSession(std::move(id));
    done(std::move(list));
}

// Revokes one after another, each waiting for the one before. The ids are held by value in the
// coroutine frame, which keeps the loop's reference valid across the waits. An empty list goes
// straight to done.
QCoro::Task<> revokeEach(QPointer<AppState> app, QStringList ids, std::function<void()> done) {
    for (const QString &id : ids) {
        // Tested before each request, because the state may have gone away during the previous
        // wait; the task then ends without calling done.
        if (!app || app->disposed) co_return;
        // The returned lists are ignored, as _revokeAll loads a fresh one at the end.
        co_await app->auth().revokeSession(id);
    }
    done();
}

}  // namespace

SessionsSection::SessionsSection(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("SessionsSection"));
    auto *lines = pageColumn(this);
    lines->addWidget(subBack(state, l10n::tr("Активные сессии")));
    _body = new QWidget;
    // Only this inner body is rebuilt, so the back row above it stays in place.
    pageColumn(_body);
    lines->addWidget(_body);
    // Nothing has been loaded yet, so this first build shows the loading text until _load delivers
    // a list.
    _rebuild();
    _load();
}

void SessionsSection::_load() {
    QPointer<SessionsSection> self(this);
    const QString account = accountOf(_state);
    loadSessions(&_state, [self, account](QList<SessionInfo> list) {
        // A list asked for under another account is dropped, so one user's sessions are not shown
        // to the next.
        if (!self || accountOf(self->_state) != account) return;
        self->_sessions = std::move(list);
        self->_rebuild();
    });
}

// Shows a ready list without asking the server.
void SessionsSection::showSessions(QList<SessionInfo> sessions) {
    _sessions = std::move(sessions);
    _rebuild();
}

void SessionsSection::_revoke(const QString &id) {
    if (_revoking) return;  // one request at a time: a second press waits for the answer
    _revoking = true;
    QPointer<SessionsSection> self(this);
    const QString account = accountOf(_state);
    revokeOne(&_state, id, [self, account](QList<SessionInfo> list) {
        if (!self) return;
        // Released before the account test, so a change of account cannot leave the page refusing
        // further revocations.
        self->_revoking = false;
        if (accountOf(self->_state) != account) return;
        self->_sessions = std::move(list);
        self->_rebuild();
    });
}

void SessionsSection::_revokeAll() {
    // Shares _revoking with _revoke, so single and bulk requests cannot overlap. Without a loaded
    // list there is nothing to collect ids from.
    if (_revoking || !_sessions) return;
    QStringList ids;
    // The current session is left out, so this device stays signed in. From a current A and others
    // B and C, only B and C are revoked.
    for (const SessionInfo &s : std::as_const(*_sessions))
        if (!s.current) ids.append(s.id);
    _revoking = true;
    QPointer<SessionsSection> self(this);
    revokeEach(&_state, ids, [self] {
        if (!self) return;
        self->_revoking = false;
        // Reloads instead of editing the list locally, so the page shows what the server still
        // lists after the whole run.
        self->_load();
    });
}

void SessionsSection::_rebuild() {
    auto *lines = static_cast<QVBoxLayout *>(_body->layout());
    // takeAt hands over the layout item but not its widget, so both have to be disposed of here.
    while (QLayoutItem *item = lines->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            // deleteLater frees the widget only when control is back in the event loop, so it is
            // hidden now to keep it from showing beside the new rows. The delay also keeps a row
            // from being freed inside its own click handler.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    // An unset list means no answer yet, while an empty one means the answer had no sessions; each
    // has its own text.
    if (!_sessions) {
        lines->addWidget(dimText(_state, l10n::tr("Загрузка…")));
        return;
    }
    if (_sessions->isEmpty()) {
        lines->addWidget(dimText(_state, l10n::tr("Список пуст")));
        return;
    }
    QPointer<SessionsSection> self(this);
    auto row = [&](const SessionInfo &s) {
        QWidget *trailing = nullptr;
        // The current session gets no end button, matching _revokeAll, which skips it too.
        if (!s.current)
            trailing = new TextButton(
                _state, l10n::tr("Завершить"),
                [](const ThemeTokens &) { return settings_security_pages_colours::kRed; },
                [self, id = s.id] {
                    if (self) self->_revoke(id);
                });
        auto *r = new KitRow(_state, KitRowArgs{.icon = deviceGlyph(deviceIcon(s)),
                                                .iconColor = s.current ? settingsm::kPlateGreen : settingsm::kPlateBlue,
                                                .title = sessionTitle(s),
                                                .subtitle = sessionSubtitle(s),
                                                .trailing = trailing});
        r->setProperty("sessionId", s.id);
        return r;
    };
    QList<QWidget *> rows;
    QList<SessionInfo> others;
    bool anyCurrent = false;
    // One pass splits the list: current sessions go into the form at once, the rest are set aside
    // to follow under their own caption.
    for (const SessionInfo &s : std::as_const(*_sessions)) {
        if (!s.current) {
            others.append(s);
            continue;
        }
        // Added once, before the first current session; if none is marked current, the caption is
        // absent.
        if (!anyCurrent) rows.append(new KitCaption(_state, l10n::tr("Это устройство")));
        anyCurrent = true;
        rows.append(row(s));
    }
    // With no other sessions the link for ending them is left out as well. One current and one
    // other session give six widgets: caption, row, spacer, link, caption, row.
    if (!others.isEmpty()) {
        rows.append(new KitSpacer);
        rows.append(new KitLinkRow(
            _state, l10n::tr("Завершить все другие сессии"),
            [self] {
                if (self) self->_revokeAll();
            },
            {}, std::nullopt, true));
        rows.append(new KitCaption(_state, l10n::tr("Активные сессии")));
        for (const SessionInfo &s : std::as_const(others)) rows.append(row(s));
    }
    lines->addWidget(new KitForm(_state, rows));
}

// ---- Blocked page -----------------------------------------------------------------------------

BlockedUserRow::BlockedUserRow(AppState &state, QString userId, QWidget *parent)
    : KitRowBase(parent),
      _state(state),
      _userId(std::move(userId)) {
    setObjectName(QStringLiteral("BlockedUserRow"));
    setAttribute(Qt::WA_TranslucentBackground);
    _avatar = new GradAvatar(GradAvatarArgs{.size = 36, .photos = avatarPhotosFor(this)}, this);
    QPointer<AppState> app(&state);
    _unblock = new TextButton(
        state, l10n::tr("Разблокировать"), [](const ThemeTokens &t) { return t.accentText; },
        [app, id = _userId] {
            // The row does not remove itself; blockedSection watches the blocked ids and rebuilds
            // the list once they change.
            if (app) appstate::logged(app->unblockUser(id), "unblock user");
        },
        this);
    // Asks the state for the user's data. Until it is there, the lookup below yields a default
    // UserResult and _refresh falls back to the id.
    state.ensureUser(_userId);
    observeSlice(
        this, &state, [id = _userId](const AppState &s) { return s.paging.users.value(id); },
        [this](const UserResult &) { _refresh(); });
    watchTokens(this, state);
}

QString BlockedUserRow::shownName() const { return _name; }

// Read back from the avatar, so this is the text it was given and not a second copy that could
// drift.
QString BlockedUserRow::shownInitials() const { return static_cast<GradAvatar *>(_avatar)->args().txt; }

// Each field has a fallback. An unknown user with id "u42" shows the name "u42", no handle and the
// initial "u"; the question mark appears only if the id is empty too.
void BlockedUserRow::_refresh() {
    const UserResult user = _state.paging.users.value(_userId);
    _name = user.name.isEmpty() ? _userId : user.name;
    _handle = user.username.isEmpty() ? QString() : atHandle(user.username);
    QString initials = user.initials;
    if (initials.isEmpty()) initials = _name.isEmpty() ? QStringLiteral("?") : _name.left(1);
    static_cast<GradAvatar *>(_avatar)->setArgs(
        GradAvatarArgs{.av = user.avatar,
                       .txt = initials,
                       .size = 36,
                       .avatarUrl = user.avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(user.avatarUrl),
                       .photos = avatarPhotosFor(this)});
    // The name and handle are painted by hand, so changing the strings alone would not redraw
    // them.
    update();
}

// The height is the same at any width because both texts are cut to one line; keep it equal to the
// height in sizeHint.
int BlockedUserRow::heightForWidth(int) const { return 58; }

QSize BlockedUserRow::sizeHint() const { return {320, 58}; }

void BlockedUserRow::resizeEvent(QResizeEvent *) {
    _avatar->setGeometry(16, (height() - 36) / 2, 36, 36);
    const QSize hint = _unblock->sizeHint();
    // Places the button 14 from the right edge: in a row 320 wide, a button of 100 starts at 206.
    // paintEvent takes the limit for its texts from this geometry.
    _unblock->setGeometry(width() - 14 - hint.width(), (height() - hint.height()) / 2, hint.width(), hint.height());
}

void BlockedUserRow::paintEvent(QPaintEvent *) {
    const auto t = _state.tokens();
    QPainter p(this);
    // The avatar's left edge 16, its width 36 and a gap of 14 make 66, so this must change along
    // with resizeEvent.
    const double left = 66;
    const double right = _unblock->geometry().left() - 10;
    const QFont nameFont = TextStyle{.color = {}, .size = 16 * t->fontScale}.font();
    const QFont handleFont = TextStyle{.color = {}, .size = 13 * t->fontScale}.font();
    const QFontMetricsF nm(nameFont), hm(handleFont);
    // Name and handle are centred as one block with 2 pixels between them. Heights of 19 and 16
    // make 37, so in a row of 58 the name starts at 10.5; without a handle it starts at 19.5.
    const double total = nm.height() + (_handle.isEmpty() ? 0 : hm.height() + 2);
    double y = (height() - total) / 2;
    p.setFont(nameFont);
    p.setPen(t->text);
    p.drawText(QRectF(left, y, right - left, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nm.elidedText(_name, Qt::ElideRight, right - left));
    if (_handle.isEmpty()) return;
    y += nm.height() + 2;
    p.setFont(handleFont);
    p.setPen(t->dim);
    p.drawText(QRectF(left, y, right - left, hm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               hm.elidedText(_handle, Qt::ElideRight, right - left));
}

namespace {

// What the blocked page depends on. The locale version is part of it because translated texts are
// fixed when the rows are built, so a language change has to build them again.
struct BlockedSlice {
    QStringList ids;
    qint64 localeVersion = 0;
    bool operator==(const BlockedSlice &) const = default;
};

}  // namespace

QWidget *blockedSection(AppState &state) {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("BlockedSection"));
    auto *lines = pageColumn(page);
    lines->addWidget(subBack(state, l10n::tr("Заблокированные")));
    auto *body = new QWidget;
    auto *bodyLines = pageColumn(body);
    lines->addWidget(body);
    QPointer<AppState> app(&state);
    observeSlice(
        page, &state,
        [](const AppState &s) {
            QStringList ids(s.sync.blockedIds.cbegin(), s.sync.blockedIds.cend());
            // Sorting makes the slice depend on which ids are blocked and not on the container's
            // order, so equal contents compare equal and rows keep a steady order.
            std::sort(ids.begin(), ids.end());
            return BlockedSlice{ids, s.language.localeVersion};
        },
        [app, bodyLines](const BlockedSlice &slice) {
            if (!app) return;
            while (QLayoutItem *item = bodyLines->takeAt(0)) {
                if (QWidget *old = item->widget()) {
                    // Hidden first for the same reason as in SessionsSection::_rebuild: the
                    // deletion itself comes later.
                    old->hide();
                    old->deleteLater();
                }
                delete item;
            }
            if (slice.ids.isEmpty()) {
                bodyLines->addWidget(dimText(*app, l10n::tr("Список пуст")));
                return;
            }
            QList<QWidget *> rows;
            for (const QString &id : slice.ids) rows.append(new BlockedUserRow(*app, id));
            bodyLines->addWidget(new KitForm(*app, rows));
        });
    return page;
}

// ---- Deletion page ----------------------------------------------------------------------------

DeleteAccountSection::DeleteAccountSection(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("DeleteAccountSection"));
    auto *lines = pageColumn(this);
    // Names the section "account" explicitly, where the other pages here rely on subBack's
    // default.
    lines->addWidget(subBack(state, l10n::tr("Удалить аккаунт"), QStringLiteral("account")));
    QWidget *notice =
        dimText(state, l10n::tr("Аккаунт, профиль и сессии будут удалены безвозвратно. Подтвердите паролем."), 13);
    lines->addWidget(notice);
    lines->addSpacing(10);
    lines->addWidget(new BorderedField(state, l10n::tr("Пароль"), _password));
    _errorLine = errorLine(state);
    lines->addWidget(_errorLine);
    lines->addSpacing(20);
    _button = new PillButton(l10n::tr("Удалить аккаунт навсегда"), settings_security_pages_colours::kRed,
                             settingsm::kOnAccent);
    lines->addWidget(_button);
    _refresh();
}

// Works like PasswordSection::_refresh: call it after any change to _error or _busy.
void DeleteAccountSection::_refresh() {
    _errorLine->setText(_error.value_or(QString()));
    _errorLine->setVisible(_error.has_value());
    QPointer<DeleteAccountSection> self(this);
    _button->setLook(l10n::tr("Удалить аккаунт навсегда"), settings_security_pages_colours::kRed, settingsm::kOnAccent,
                     _busy ? std::function<void()>() : std::function<void()>([self] {
                         if (self) self->_delete();
                     }));
}

void DeleteAccountSection::_delete() {
    if (_busy) return;
    _busy = true;
    _error.reset();
    _refresh();
    QPointer<DeleteAccountSection> self(this);
    // Unlike _save there is no local rule check; the password goes to the server as typed. The
    // callback sees failures only, since success signs out inside deleteAccountRun, and stillShown
    // has already vouched for the page.
    deleteAccountRun(self, &_state, accountOf(_state), _password.text(), [self](bool, std::optional<QString> failure) {
        self->_busy = false;
        self->_error = failure;
        self->_refresh();
    });
}

}  // namespace settings
