// The invite links page: the links of the page's own chat only (a list loaded for another chat is
// never shown), each copied while usable and revoked at once while not revoked; links are created
// with an expiry and a join limit by those who may manage them.

#include "features/modals/chat_admin/chat_admin_page_tokens.h"
#include "features/modals/chat_admin/chat_admin_pages.h"
#include "features/modals/chat_info/chat_info_metrics.h"
#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "util/time_stamp.h"
#include "util/tolvar_links.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace chatadmin {

namespace {

constexpr int kInviteGap = 14;
constexpr int kCardGap = 8;
constexpr double kCardRadius = 12;
constexpr double kCardPadX = 14;
constexpr double kCardHeightOne = 46;
constexpr double kCardHeightTwo = 60;
constexpr double kButton = 30;
constexpr double kButtonIcon = 17;
constexpr double kLinkTextSize = 14;
constexpr double kDetailsSize = 11;

// A 30 x 30 icon button with a hover fill.
class IconTap : public QWidget {
public:
    // A null color means the theme's dim colour, looked up at paint, so a plain button follows
    // theme changes while a given colour stays fixed.
    IconTap(TokenSource &tokens, const char *icon, std::optional<QColor> color, std::function<void()> onTap,
            QWidget *parent)
        : QWidget(parent),
          _tokens(tokens),
          _icon(QString::fromLatin1(icon)),
          _color(color),
          _onTap(std::move(onTap)) {
        setFixedSize(int(kButton), int(kButton));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint on enter and leave; without it the underMouse() test in paintEvent
        // would show a stale fill.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.hover);
            p.drawEllipse(QRectF(rect()));
        }
        // (30 - 17) / 2 leaves 6.5 on each side, which centres the icon.
        const double at = (kButton - kButtonIcon) / 2;
        SvgIcon::paint(p, QRectF(at, at, kButtonIcon, kButtonIcon),
                       {.path = _icon, .size = kButtonIcon, .color = _color.value_or(t.dim)});
    }
    void mousePressEvent(QMouseEvent *event) override {
        _pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A tap needs a left press that began here and a release still inside, so dragging off
        // cancels it. The callback comes last because it may start a rebuild of the column that
        // holds this button.
        const bool tap = _pressed && rect().contains(event->position().toPoint());
        _pressed = false;
        event->accept();
        if (tap && _onTap) _onTap();
    }

private:
    TokenSource &_tokens;
    QString _icon;
    std::optional<QColor> _color;
    std::function<void()> _onTap;
    bool _pressed = false;
};

// One link: the short link over its details, the copy and revoke buttons at the right.
class LinkCard : public QWidget {
public:
    // The texts and the height are fixed at construction: 46 with no details, 60 with them. A
    // changed link therefore needs a new card, which _rebuild makes.
    LinkCard(TokenSource &tokens, QString shortLink, QString details, bool usable, QWidget *parent)
        : QWidget(parent),
          _tokens(tokens),
          _link(std::move(shortLink)),
          _details(std::move(details)),
          _usable(usable) {
        setFixedHeight(int(_details.isEmpty() ? kCardHeightOne : kCardHeightTwo));
        setAccessibleName(_link);
    }
    // The button must already be a child of this card, since it is moved in the card's
    // coordinates. The button added last sits furthest right.
    void addButton(QWidget *button) {
        _buttons.append(button);
        _layoutButtons();
    }
    const QString &details() const { return _details; }
    const QString &link() const { return _link; }

protected:
    void resizeEvent(QResizeEvent *) override { _layoutButtons(); }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.kitSurface);
        p.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
        // The text stops before the buttons: a 300 wide card with two of them gives 300 - 14 - 2 *
        // 32 = 222, so the text is 208 wide from x = 14.
        const double right = width() - kCardPadX - _buttons.size() * (kButton + 2);
        const TextStyle link = ts(_usable ? t.text : t.faint, {.size = kLinkTextSize * t.fontScale, .weight = 500});
        const double w = std::max(0.0, right - kCardPadX);
        p.setFont(link.font());
        p.setPen(link.color);
        // With details the link takes 9 to 31 and the details 31 to 49 of the 60; alone, the link
        // is centred in the full height.
        const double linkTop = _details.isEmpty() ? 0 : 9;
        const double linkHeight = _details.isEmpty() ? height() : 22;
        p.drawText(QRectF(kCardPadX, linkTop, w, linkHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(link.font()).elidedText(_link, Qt::ElideRight, w));
        if (_details.isEmpty()) return;
        const TextStyle details = ts(t.dim, {.size = kDetailsSize * t.fontScale});
        p.setFont(details.font());
        p.setPen(details.color);
        p.drawText(QRectF(kCardPadX, linkTop + linkHeight, w, 18), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   QFontMetricsF(details.font()).elidedText(_details, Qt::ElideRight, w));
    }

private:
    void _layoutButtons() {
        // Buttons may reach 6 into the padding, as their icons are inset by 6.5 and so still look
        // aligned with it. At width 300 two buttons land at x = 230 and x = 262.
        double x = width() - kCardPadX + 6;
        for (qsizetype i = _buttons.size() - 1; i >= 0; --i) {
            x -= kButton;
            _buttons.at(i)->move(int(x), int((height() - kButton) / 2));
            x -= 2;
        }
    }

    TokenSource &_tokens;
    QString _link, _details;
    bool _usable;
    QList<QWidget *> _buttons;
};

// The position of a label is the index that expiresAt reads, and for limitLabels the one
// usageLimitAt reads; reorder them together.
QStringList expiryLabels() { return {u"Бессрочно"_s, u"1 день"_s, u"7 дней"_s}; }
QStringList limitLabels() { return {u"Без лимита"_s, u"10"_s, u"100"_s}; }

}  // namespace

// An empty clock falls back to the system time. It sets the moment a new link's expiry is counted
// from; the cards are judged by the state's own time instead.
InviteLinksView::InviteLinksView(AppState &state, Chat chat, QWidget *parent, Clock clock)
    : AdminPage(state, std::move(chat), u"invites"_s, l10n::tr("Пригласительные ссылки"), parent),
      _clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {
    setObjectName(u"InviteLinksView"_s);
    new SliceBuilder<AppState, Slice>(
        this, &state, [this](const AppState &s) { return select(s, _chat); },
        [this](const Slice &slice) {
            // Stored before the rebuild, because _rebuild reads _slice and not the state.
            _slice = slice;
            _rebuild();
        });
    watchTokens(this, state, [this](const ThemeTokens &) { _rebuild(); });
}

InviteLinksView::Slice InviteLinksView::select(const AppState &state, const Chat &chat) {
    Slice slice;
    // On a mismatch the links stay empty and the page shows its "no links" caption; the right to
    // manage is worked out either way.
    if (state.previews.inviteLinksChatId == chat.id) slice.links = state.previews.inviteLinks;
    slice.mayManage = state.canIManageInviteLinks(chat);
    return slice;
}

// Returns 0 for "no expiry", which is also the result for an index outside the list. addDays keeps
// the local clock time, so a day across a clock change is not exactly 24 hours.
qint64 InviteLinksView::expiresAt(int index, const QDateTime &now) {
    if (index == 1) return now.addDays(1).toMSecsSinceEpoch();
    if (index == 2) return now.addDays(7).toMSecsSinceEpoch();
    return 0;
}

qint64 InviteLinksView::usageLimitAt(int index) { return index == 1 ? 10 : index == 2 ? 100 : 0; }

// Joins usage, expiry and state in that order, so 3 uses of 10 with an expiry reads "3/10 · до
// ...". An unlimited, unused, usable link without expiry gives an empty string, which selects the
// low card. Revoked is tested first so that one link never carries both state words.
QString InviteLinksView::detailsOf(const InviteLink &link, qint64 nowMs, const QTimeZone &zone) {
    QStringList parts;
    if (link.usageLimit >= 1) parts << u"%1/%2"_s.arg(link.uses).arg(link.usageLimit);
    else if (link.uses > 0) parts << u"%1 "_s.arg(link.uses) + l10n::tr("вступлений");
    if (link.expiresAt > 0) parts << l10n::tr("до") + u" "_s + time_stamp::shortStamp(link.expiresAt, zone);
    if (link.revoked) parts << l10n::tr("Отозвана");
    else if (!link.usable(nowMs)) parts << l10n::tr("Недействительна");
    return parts.join(u" · "_s);
}

// Both choices live in members, so they survive the rebuild that replaces the segments.
void InviteLinksView::setChoices(int expiry, int limit) {
    _expiry = expiry;
    _limit = limit;
    _rebuild();
}

QList<QWidget *> InviteLinksView::cards() const {
    QList<QWidget *> out;
    // Direct children suffice: _rebuild puts the cards straight into the column and names them
    // with this prefix.
    for (QWidget *w : _column->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (w->objectName().startsWith("link:"_L1)) out << w;
    return out;
}

// Searches at any depth and returns the first match, or null. The names "copy" and "revoke" repeat
// on several cards, so look those up within a card.
QWidget *InviteLinksView::piece(const QString &name) const {
    for (QWidget *w : _column->findChildren<QWidget *>(name)) return w;
    return nullptr;
}

void InviteLinksView::_rebuild() {
    _clearColumn();
    if (_slice.mayManage) {
        _add(adminCaption(_state, l10n::tr("Срок действия"), _column));
        // The other choice is read when the tap happens, not when the segment is built, so the
        // pair stays current.
        QWidget *expiry = adminSegment(_state, expiryLabels(), _expiry, [this](int i) { setChoices(i, _limit); });
        expiry->setObjectName(u"expiry"_s);
        _add(expiry);
        _add(adminCaption(_state, l10n::tr("Лимит вступлений"), _column), kInviteGap);
        QWidget *limit = adminSegment(_state, limitLabels(), _limit, [this](int i) { setChoices(_expiry, i); });
        limit->setObjectName(u"limit"_s);
        _add(limit);
        QWidget *create = adminSaveButton(
            _state, l10n::tr("Создать ссылку"), _busy, [this] { appstate::logged(_create(), "createInviteLink"); },
            _column);
        create->setObjectName(u"create"_s);
        _add(create, kInviteGap);
    }
    if (_slice.links.isEmpty()) {
        TextBlock *none = adminCaption(_state, l10n::tr("Пока нет ссылок"), _column);
        none->setObjectName(u"noLinks"_s);
        none->setAlignment(Qt::AlignHCenter);
        _add(none, _slice.mayManage ? kInviteGap + 6 : 6);
    }
    // One moment serves the whole list, so a card's colour, its copy button and its details text
    // agree.
    const qint64 now = _state._nowMs();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    bool first = true;
    for (const InviteLink &link : _slice.links) {
        const bool usable = link.usable(now);
        auto *card = new LinkCard(_state, tolvarLinkShort(link.token), detailsOf(link, now, zone), usable, _column);
        card->setObjectName(u"link:"_s + link.token);
        if (usable) {
            auto *copy = new IconTap(
                _state, chatinfo::kCopyIcon, std::nullopt,
                [this, token = link.token] {
                    // The token was captured by value, as _slice may have been replaced by the
                    // time of the tap. The full link is copied, though the card shows the short
                    // one.
                    platform::Clipboard::instance().setText(tolvarLink(token));
                    _state.showToast(l10n::tr("Ссылка скопирована"));
                },
                card);
            copy->setObjectName(u"copy"_s);
            copy->setAccessibleName(l10n::tr("Копировать"));
            card->addButton(copy);
        }
        // Depends on the revoked flag alone, so an expired link loses its copy button but can
        // still be revoked.
        if (!link.revoked) {
            auto *revoke = new IconTap(
                _state, chatinfo::kCloseIcon, kRevoke,
                [this, token = link.token] {
                    appstate::logged(_state.revokeInviteLink(_chat.id, token), "revokeInviteLink");
                },
                card);
            revoke->setObjectName(u"revoke"_s);
            revoke->setAccessibleName(l10n::tr("Отозвать"));
            card->addButton(revoke);
        }
        // The first card stands 14 + 4 = 18 below the form, or at the top without one; later cards
        // follow at 8.
        _add(card, first ? (_slice.mayManage ? kInviteGap + 4 : 0) : kCardGap);
        first = false;
    }
    _heightChanged();
}

QCoro::Task<> InviteLinksView::_create() {
    if (_busy) co_return;
    QPointer self(this);
    // Set before the first suspension, so a second tap during the request returns at once. The
    // choices are also read before it, so changing a segment meanwhile does not alter this
    // request.
    _busy = true;
    _rebuild();
    const qint64 until = expiresAt(_expiry, _clock());
    const qint64 limit = usageLimitAt(_limit);
    try {
        co_await _state.createInviteLink(_chat.id, until, limit);
    } catch (...) {}
    // The page may have been destroyed during the wait, so the guard comes before any use of a
    // member.
    if (!self) co_return;
    _busy = false;
    if (_stillShown()) _rebuild();
}

}  // namespace chatadmin
