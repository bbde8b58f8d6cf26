// The invite dialog and the channel avatar actions of the guild dialogs.

#include "features/chat/file_intake.h"
#include "features/guilds/dialogs/guild_dialog_parts.h"
#include "features/guilds/dialogs/guild_dialogs.h"
#include "features/guilds/dialogs/guild_dialogs_metrics.h"
#include "features/guilds/guild_kit.h"
#include "features/guilds/guilds_tokens.h"
#include "features/profile/profile.h"
#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "util/text_style.h"
#include "util/tolvar_links.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace guild_invite_dialog {

namespace m = guild_dialogs_metrics;

/// The link box: one line on the kit surface, elided.
class LinkBox : public QWidget {
public:
    // The reference to state is kept because colours are read from its tokens at each paint, so
    // the box must not outlive the AppState.
    explicit LinkBox(AppState &state)
        : _state(state) {
        setObjectName(QStringLiteral("GuildInviteLink"));
        setFixedHeight(m::kLinkHeight);
        watchTokens(this, state);
    }
    // Takes over text and failure flag together, so a colour never lags behind its message. This
    // overload hides QWidget::show(), so a plain show() does not compile through a LinkBox
    // pointer.
    void show(const QString &text, bool failed) {
        _text = text;
        _failed = failed;
        // The accessible name carries the whole text, even where painting cuts it short with an
        // ellipsis.
        setAccessibleName(text);
        update();
    }
    const QString &text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeTokens &t = *_state.tokens();
        p.setPen(Qt::NoPen);
        p.setBrush(t.kitSurface);
        p.drawRoundedRect(QRectF(rect()), m::kLinkRadius, m::kLinkRadius);
        // Only the font is taken from the style, hence the empty colour; the pen set below decides
        // the text colour.
        const QFont font = ts(QColor(), {.size = m::kLinkText}).font();
        p.setFont(font);
        p.setPen(_failed ? m::kRed : t.dim);
        // The side insets also set the eliding width: a box 218 wide leaves 190 for the text.
        const QRect inner = rect().adjusted(14, 0, -14, 0);
        p.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font).elidedText(_text, Qt::ElideRight, inner.width()));
    }

private:
    AppState &_state;
    QString _text;
    bool _failed = false;
};

/// The invite dialog's content: the invite is created on the first build and not retried; the
/// copy button shows "Скопировано ✓" until 1500 ms after its first press.
class InviteContent : public GuildDialogColumn {
public:
    // Builds every row first, then calls _show() and last _load(). Both use _box, _copy and the
    // timer, and _load() starts running inside this constructor, so it has to stay at the end.
    InviteContent(AppState &state, QString guildId, const QString &guildName, const QString &username)
        : GuildDialogColumn(0),
          _state(state),
          _guildId(std::move(guildId)) {
        setObjectName(QStringLiteral("GuildInviteDialog"));
        setContentsMargins(m::kInviteInset, m::kInviteInset, m::kInviteInset, m::kInviteInset);
        add(guild_dialog_parts::title(
            state, l10n::tr("Пригласить на") + QStringLiteral(" «") + guildName + QStringLiteral("»")));
        addSpacing(6);
        add(guild_dialog_parts::text(state, l10n::tr("Ссылка действует бессрочно"), m::kInviteNote,
                                     guild_dialog_parts::Tone::dim));
        addSpacing(16);
        auto *line = new QWidget;
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        _box = new LinkBox(state);
        row->addWidget(_box, 1);
        _copy = new guild_dialog_parts::ActionButton(
            state, l10n::tr("Копировать"), [this] { _copyLink(); }, std::nullopt, m::kLinkHeight, m::kLinkText);
        _copy->setObjectName(QStringLiteral("GuildInviteCopy"));
        _copy->setFixedWidth(m::kCopyWidth);
        row->addWidget(_copy);
        add(line);
        // An empty username means the guild has no tag to offer, so neither the hairline nor the
        // tag line is built.
        if (!username.isEmpty()) {
            addSpacing(16);
            auto *hairline = new QWidget;
            hairline->setObjectName(QStringLiteral("GuildInviteHairline"));
            hairline->setFixedHeight(1);
            // Without this the plain widget would not paint the Window colour set below, and the
            // line would be invisible.
            hairline->setAutoFillBackground(true);
            watchTokens(hairline, state, [hairline](const ThemeTokens &t) {
                QPalette palette = hairline->palette();
                palette.setColor(QPalette::Window, t.kitHairline);
                hairline->setPalette(palette);
            });
            add(hairline);
            addSpacing(12);
            auto *tag = new QLabel;
            tag->setObjectName(QStringLiteral("GuildInviteTag"));
            tag->setTextFormat(Qt::RichText);
            tag->setWordWrap(true);
            tag->setAlignment(Qt::AlignHCenter);
            tag->setFont(ts(QColor(), {.size = m::kInviteNote}).font());
            const QString lead = l10n::tr("Сервер публичный — можно войти по тегу");
            // The accent colour sits inside the markup, out of the palette's reach, so the text is
            // rebuilt together with the palette. The lead and username are captured by value
            // because the callback can run after the constructor's reference parameters are gone.
            watchTokens(tag, state, [tag, lead, username](const ThemeTokens &t) {
                QPalette palette = tag->palette();
                palette.setColor(QPalette::WindowText, t.dim);
                tag->setPalette(palette);
                // Both strings are escaped since the label parses rich text: "a<b" becomes
                // "a&lt;b". The arg() call binds to the span literal alone, before the username is
                // appended, so a "%1" in a name stays as it is.
                tag->setText(lead.toHtmlEscaped() +
                             QStringLiteral(" <span style=\"color:%1; font-weight:600\">@").arg(t.accentText.name()) +
                             username.toHtmlEscaped() + QStringLiteral("</span>"));
            });
            add(tag);
        }
        _copiedTimer->setObjectName(QStringLiteral("GuildInviteCopiedTimer"));
        _copiedTimer->setSingleShot(true);
        // Qt's default coarse timer may drift by about 5%, some 75 ms on this interval.
        _copiedTimer->setTimerType(Qt::PreciseTimer);
        _copiedTimer->setInterval(m::kCopiedMs);
        QObject::connect(_copiedTimer, &QTimer::timeout, this, [this] {
            _copied = false;
            _show();
        });
        _show();
        _load();
    }

    LinkBox *box() const { return _box; }

private:
    // Requests the invite once and ends with either _token or _failed set. The guard turns a call
    // during loading, or after either outcome, into a no-op.
    QCoro::Task<> _load() {
        if (_token || _failed || _loading) co_return;
        _loading = true;
        // The dialog can be closed while the request is pending, which destroys this object. After
        // the co_await no member may be touched until self has been checked.
        QPointer<InviteContent> self(this);
        std::optional<InviteLink> invite;
        try {
            invite = co_await _state.guilds().createInvite(_guildId);
        } catch (const std::exception &e) {
            qCWarning(lcView) << "guild invite failed" << e.what();
        }
        if (!self) co_return;
        _loading = false;
        // An exception leaves invite empty, so it ends in the same failed state as a missing
        // invite or an empty token.
        if (invite && !invite->token.isEmpty()) _token = invite->token;
        else _failed = true;
        _show();
    }
    // Copies the full link, while the box displays the short form. Does nothing until a token has
    // arrived.
    void _copyLink() {
        if (!_token) return;
        platform::Clipboard::instance().setText(tolvarLink(*_token));
        _copied = true;
        // A running timer is not restarted: presses at 0 and 1000 ms still revert the label at
        // 1500 ms, not 2500.
        if (!_copiedTimer->isActive()) _copiedTimer->start();
        _show();
    }
    // Derives the box and button from the state fields, so call it after changing any of them.
    // Failure is tested first because _token is empty then too, and the box would otherwise keep
    // showing the creation message.
    void _show() {
        if (_failed) _box->show(l10n::tr("Не удалось создать ссылку"), true);
        else if (!_token) _box->show(l10n::tr("Создание…"), false);
        else _box->show(tolvarLinkShort(*_token), false);
        _copy->setLabel(_copied ? l10n::tr("Скопировано ✓") : l10n::tr("Копировать"));
        _copy->setInert(!_token);
    }

    AppState &_state;
    QString _guildId;
    LinkBox *_box = nullptr;
    guild_dialog_parts::ActionButton *_copy = nullptr;
    QTimer *_copiedTimer = new QTimer(this);  // the widget is its context: no firing after close
    // Empty while loading and after a failure; once set, it is never an empty string.
    std::optional<QString> _token;
    bool _failed = false, _copied = false, _loading = false;
};

}  // namespace guild_invite_dialog

GuildDialog *showGuildInviteDialog(QWidget *context, QString guildId, QString guildName, QString publicUsername) {
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!state) return nullptr;
    auto *dialog = new GuildDialog(*state, l10n::tr("Пригласить"), guild_dialogs_metrics::kInviteWidth);
    // Opening may destroy the dialog, so the result is read through this guard and becomes nullptr
    // instead of a dangling pointer.
    QPointer<GuildDialog> frame(dialog);
    dialog->setContent(new guild_invite_dialog::InviteContent(*state, std::move(guildId), guildName, publicUsername));
    return openGuildDialog(context, dialog) ? frame.data() : nullptr;
}

// ---- Channel avatar -----------------------------------------------------------------------------

QCoro::Task<> pickChannelAvatar(QWidget *context, Chat channel) {
    // The context is used only before the first suspension; afterwards the guarded state and
    // window stand in for it, so the widget that started the action may already be gone. The
    // channel is a by-value parameter and lives in the coroutine's frame.
    QPointer<AppState> state(context ? AppState::of(context) : nullptr);
    QPointer<QWidget> view(context ? context->window() : nullptr);
    if (!state || !view) co_return;
    try {
        const std::optional<QByteArray> picked = co_await pickStillBytes(view);
        // An empty pick counts as a cancel. Both guards are tested again because either object may
        // have died while the picker was open.
        if (!picked || picked->isEmpty() || !view || !state) co_return;
        const std::optional<QByteArray> cropped = co_await showPhotoCrop(view, *picked, true, 1.0);
        if (!cropped || !state) co_return;
        // The extension is worked out from the cropped bytes, since those are what gets sent, not
        // the picked file.
        const bool ok =
            co_await state->guilds().setChannelAvatar(channel.guildId, channel.id, *cropped, imageExtFor(*cropped));
        if (!ok && state) state->showToast(l10n::tr("Не удалось обновить"));
    } catch (const std::exception &e) {
        qCWarning(lcView) << "channel avatar pick failed" << e.what();
    }
}

// Needs no window, as nothing is opened; only the state is guarded across the request.
QCoro::Task<> removeChannelAvatar(QWidget *context, Chat channel) {
    QPointer<AppState> state(context ? AppState::of(context) : nullptr);
    if (!state) co_return;
    // Starting from false lets an exception reach the same toast as a refused request.
    bool ok = false;
    try {
        // Passing nullopt in place of image bytes is what clears the avatar.
        ok = co_await state->guilds().setChannelAvatar(channel.guildId, channel.id, std::nullopt);
    } catch (const std::exception &e) {
        qCWarning(lcView) << "channel avatar removal failed" << e.what();
    }
    if (!ok && state) state->showToast(l10n::tr("Не удалось обновить"));
}
