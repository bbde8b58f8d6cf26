/*
 * Shows what an invite link leads to and lets the user join or open it. Each opening, or change of
 * link while open, clears the old result and starts _load(), which asks for a chat preview first
 * and for a guild preview if there is none. The outcome lives in `_invite`, `_guild` and
 * `_failed`; shown() derives from them which of three stacked bodies is visible, and refresh()
 * fills and measures that one. Every wait is followed by a comparison of `_opening`, so an answer
 * to an earlier opening changes nothing.
 */
#include "features/modals/compose/join_preview_modal.h"

#include "app/window_media.h"
#include "features/modals/compose/compose_metrics.h"
#include "features/modals/compose/compose_parts.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/guild_state.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/skeleton.h"
#include "widgets/slice_builder.h"
#include "widgets/text_block.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace compose {

namespace {

constexpr double kSkeletonSpace = 14;

// The placeholder of the card while the preview loads: the avatar, two text bars and the button.
QWidget *skeletonColumn() {
    // Returned without a parent; the constructor puts it into the column, either directly or
    // inside a SkeletonPulse.
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, int(kSkeletonSpace), 0, int(kSkeletonSpace));
    layout->setSpacing(0);
    layout->addWidget(new SkeletonCircle(kJoinAvatar), 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(new SkeletonBox(150, 14, 7), 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(new SkeletonBox(110, 11, 6), 0, Qt::AlignHCenter);
    layout->addSpacing(18);
    layout->addWidget(new SkeletonBox(260, 40, 12), 0, Qt::AlignHCenter);
    return column;
}

// Kept apart from OpenSlice so that a change of language rewrites the texts without starting the
// preview load again.
struct JoinSlice {
    int locale = 0;
    bool operator==(const JoinSlice &) const = default;
};

// The slug is part of the comparison, so another link arriving while the modal is open counts as a
// new opening. While closed it is reported as empty, so a change of the stored slug then goes
// unnoticed.
struct OpenSlice {
    bool open = false;
    QString slug;
    bool operator==(const OpenSlice &) const = default;
};

}  // namespace

JoinPreviewModal::JoinPreviewModal(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(u"JoinPreviewModal"_s);
    _column = new QWidget;
    _close = new CloseCross(
        state, {}, [this] { _state.closeModal(); }, _column);
    _failedText = new TextBlock(_column);
    _failedText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _failedText->setPadding(QMarginsF(0, kFailedSpace, 0, kFailedSpace));
    QWidget *placeholder = skeletonColumn();
    // With reduced motion the placeholder holds still.
    _skeleton = state.motionReduced() ? placeholder : new SkeletonPulse(placeholder);
    _skeleton->setParent(_column);
    _card = new InviteCard(
        state, {.avatar = kJoinAvatar, .initials = kJoinInitials}, avatarPhotosFor(parent), [this] { _onButton(); },
        _column);
    const ThemeTokens &t = *state.tokens();
    _panel = new GlassPanel({.color = t.panelStrong,
                             .radius = kJoinPanelRadius,
                             .borderColor = t.borderHi,
                             .shadows = t.bigShadow,
                             .padding = QMarginsF(kJoinPadX, kJoinPadTop, kJoinPadX, kJoinPadBottom)},
                            _column, this);
    watchTokens(this, state, [this](const ThemeTokens &t) {
        _panel->setArgs({.color = t.panelStrong,
                         .radius = kJoinPanelRadius,
                         .borderColor = t.borderHi,
                         .shadows = t.bigShadow,
                         .padding = QMarginsF(kJoinPadX, kJoinPadTop, kJoinPadX, kJoinPadBottom)});
        _failedText->setStyle(ts(t.dim, {.size = kFailedTextSize}));
        // The new style can change the height of the failure text, so the panel is measured again
        // too.
        refresh();
    });
    observeSlice(
        this, &state, [](const AppState &s) { return JoinSlice{s.localeVersion()}; },
        [this](const JoinSlice &) { refresh(); });
    // The shell keeps the modal between openings: each one loads its preview once.
    observeSlice(
        this, &state,
        [](const AppState &s) {
            const bool open = s.overlays.modal == "joinPreview"_L1;
            return OpenSlice{open, open ? s.previews.joinPreviewSlug : QString()};
        },
        [this](const OpenSlice &slice) { _onOpenChanged(slice.open); });
}

// Runs on opening, on closing and when the slug changes. The counter goes up first, which makes
// any answer still awaited stale; the results are cleared before refresh(), so the skeleton shows
// rather than the previous card.
void JoinPreviewModal::_onOpenChanged(bool open) {
    ++_opening;
    _top.reset();  // a new opening is centred
    _invite.reset();
    _guild.reset();
    _failed = false;
    _busy = false;
    refresh();
    // Started after refresh(), because _load() runs at once up to its first real wait and may
    // already put its result on screen.
    if (open) appstate::logged(_load(), "join preview");
}

// The state is derived, not stored. Failure is tested first, and having neither preview nor
// failure means that the load is still running.
JoinPreviewModal::Shown JoinPreviewModal::shown() const {
    if (_failed) return Shown::failed;
    if (_guild) return Shown::guild;
    if (!_invite) return Shown::loading;
    return Shown::chat;
}

QCoro::Task<> JoinPreviewModal::_load() {
    QPointer self(this);
    const quint64 opening = _opening;
    // Copied, because the second request comes after a wait, when the state may hold another slug.
    const QString slug = _state.previews.joinPreviewSlug;
    // Without a facade the chat preview is none at once.
    std::optional<InvitePreview> invite = co_await _state.previewInvite(slug);
    // `self` is tested first, as the modal may have been deleted during the wait.
    if (!self || self->_opening != opening) co_return;
    if (invite) {
        self->_invite = std::move(invite);
        self->refresh();
        co_return;
    }
    std::optional<GuildInvitePreview> guild;
    if (_state.service) {
        // An exception is logged and leaves `guild` empty, so it ends in the same failure text as
        // an unknown link.
        try {
            guild = co_await _state.guilds().previewSlug(slug);
        } catch (...) {
            qCWarning(lcView) << "guild invite preview failed";
        }
    }
    // Checked again, since the guild request was a second wait.
    if (!self || self->_opening != opening) co_return;
    self->_guild = std::move(guild);
    // Exactly one of the two is now set, which ends the loading state.
    self->_failed = !self->_guild;
    self->refresh();
}

// `_guild` alone decides: _load() returns as soon as it has a chat invite, so the two previews are
// not set together.
void JoinPreviewModal::_onButton() {
    if (_guild) appstate::logged(_joinGuild(), "guild join");
    else appstate::logged(_join(), "invite join");
}

QCoro::Task<> JoinPreviewModal::_join() {
    if (!_invite || _busy) co_return;
    if (_invite->alreadyMember) {
        // Closing leads to _onOpenChanged(), which clears `_invite`, so the id is copied out
        // first. The local reference to the state spares the lines after the close from going
        // through `this`.
        const QString chatId = _invite->chat.id;
        AppState &state = _state;
        state.closeModal();
        state.openChatWith(chatId);
        co_return;
    }
    QPointer self(this);
    QPointer<AppState> state(&_state);
    const quint64 opening = _opening;
    _busy = true;
    refresh();
    const bool joined = co_await _state.joinByInvite(_state.previews.joinPreviewSlug);
    // If the modal was closed or given another link meanwhile, the answer must neither free the
    // new card's button nor close what is open now.
    if (!self || !state || self->_opening != opening) co_return;
    self->_busy = false;
    self->refresh();
    // The joined chat is open already; a failure has toasted.
    if (joined) state->closeModal();
}

QCoro::Task<> JoinPreviewModal::_joinGuild() {
    if (!_guild || _busy) co_return;
    QPointer<AppState> state(&_state);
    if (_guild->alreadyMember) {
        // Copied for the same reason as the chat id in _join(): closing clears `_guild`.
        const QString guildId = _guild->guild.id;
        _state.closeModal();
        if (state) co_await state->guilds().openGuild(guildId);
        co_return;
    }
    QPointer self(this);
    const quint64 opening = _opening;
    _busy = true;
    refresh();
    const bool joined = co_await _state.guilds().joinBySlug(_state.previews.joinPreviewSlug);
    if (!self || !state || self->_opening != opening) co_return;
    self->_busy = false;
    self->refresh();
    if (joined) state->closeModal();
}

// Makes one of the three bodies visible and fills the card from the preview that shown() has found
// set, so the dereferences below are covered. The layout comes last because the new data decides
// the card's height.
void JoinPreviewModal::refresh() {
    const Shown now = shown();
    _failedText->setVisible(now == Shown::failed);
    _skeleton->setVisible(now == Shown::loading);
    _card->setVisible(now == Shown::chat || now == Shown::guild);
    if (now == Shown::failed) _failedText->setText(l10n::tr("Ссылка недействительна"));
    if (now == Shown::chat) _card->setData(chatCardData(*_invite));
    if (now == Shown::guild) _card->setData(guildCardData(*_guild));
    _card->setBusy(_busy);
    _layoutPanel();
}

void JoinPreviewModal::_layoutPanel() {
    const double w = std::min(kJoinPanelWidth, double(width()) - 32);
    // The width inside the panel's padding and borders, which the children and the column share.
    const int inner = int(w - 2 * kJoinPadX - 2 * GlassPanel::kBorderWidth);
    int y = 0;
    // The cross sits in the top right corner, and the body starts below its full height rather
    // than beside it.
    _close->move(inner - _close->width(), 0);
    y += _close->height();
    int bodyH = 0;
    switch (shown()) {
    case Shown::failed: bodyH = _failedText->heightForWidth(inner); break;
    case Shown::loading: bodyH = _skeleton->sizeHint().height(); break;
    default: bodyH = _card->preferredHeight(inner); break;
    }
    // All three bodies get the same rectangle; since just one is visible, its height alone counts.
    for (QWidget *body : {static_cast<QWidget *>(_failedText), _skeleton, static_cast<QWidget *>(_card)})
        body->setGeometry(0, y, inner, bodyH);
    const double contentH = y + bodyH;
    const double h = contentH + kJoinPadTop + kJoinPadBottom + 2 * GlassPanel::kBorderWidth;
    const QRectF box = _panel->panelRect();
    const QMarginsF shadows(box.left(), box.top(), _panel->width() - box.right(), _panel->height() - box.bottom());
    const QRectF panel((width() - w) / 2, _top.place(size(), h, kJoinMargin), w, h);
    _panel->setGeometry(panel.marginsAdded(shadows).toAlignedRect());
    // The column has no layout, so nothing else would fit it to the children placed by hand above.
    _column->setFixedSize(inner, int(contentH));
}

// ParentChange covers being placed directly in a window, Show the case where an ancestor was
// placed there later. The card is tested because events may come before it is made.
bool JoinPreviewModal::event(QEvent *event) {
    // The shell makes the modal before placing it in the window whose photos it shows.
    if (_card && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
        _card->setPhotoSource(avatarPhotosFor(this));
    return QWidget::event(event);
}

void JoinPreviewModal::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), _state.tokens()->scrim);
}

// As the scrim covers the whole modal, a press anywhere outside the visible panel, its shadow
// included, closes it.
void JoinPreviewModal::mousePressEvent(QMouseEvent *event) {
    event->accept();
    const QRectF box = _panel->panelRect().translated(_panel->pos());
    if (!box.contains(event->position())) _state.closeModal();
}

void JoinPreviewModal::resizeEvent(QResizeEvent *) { _layoutPanel(); }

QWidget *makeJoinPreviewModal(AppState &state, QWidget *parent) { return new JoinPreviewModal(state, parent); }

}  // namespace compose
