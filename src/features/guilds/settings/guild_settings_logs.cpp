// The guild settings screen's bans and audit log sections. Each loads its list once when it is
// made (the frame makes a page again whenever its section opens) and keeps what it shows until a
// new answer arrives. The lines paint their own texts, laid out once per width, so that the long
// lists of a big guild (a thousand bans, five hundred entries) cost few widgets.

#include "features/guilds/settings/guild_settings_internal.h"

#include "features/guilds/guild_icons.h"
#include "features/guilds/settings/guild_settings_tokens.h"

#include "app/window_media.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/identity.h"
#include "util/text_style.h"
#include "util/time_stamp.h"
#include "widgets/grad_avatar.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_rows.h"
#include "widgets/kit_style.h"
#include "widgets/text_block.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace guild_settings_logs {
inline constexpr double kNoteSize = 14.5;
inline constexpr double kPadX = 16;
inline constexpr double kBanPadY = 12;
inline constexpr double kBanMinHeight = 60;
inline constexpr double kAvatar = 36;
inline constexpr double kAvatarInitials = 12;
inline constexpr double kBanTextLeft = 62;
inline constexpr double kBanNameSize = 16;
inline constexpr double kBanDetailSize = 13;
inline constexpr int kBanDetailLines = 2;
inline constexpr double kUnbanSize = 14.5;
inline constexpr double kUnbanGap = 12;
inline constexpr double kAuditPadY = 12;
inline constexpr double kAuditPlate = 30;
inline constexpr double kAuditTextLeft = 60;
inline constexpr double kAuditMainSize = 15;
inline constexpr double kAuditBelowSize = 12.5;
inline constexpr double kAuditBelowHeight = 1.3;
inline constexpr double kAuditGap = 3;
inline constexpr double kAuditMinHeight = 52;
}  // namespace guild_settings_logs

namespace guildsettings {

namespace gsl = guild_settings_logs;

// ---- Texts ------------------------------------------------------------------------------------

KitRowBase *makeNote(TokenSource &tokens, const QString &text) {
    auto *block = new TextBlock;
    block->setObjectName(QStringLiteral("GuildSettingsNote"));
    block->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    block->setText(text);
    auto restyle = [block](const ThemeTokens &t) {
        block->setStyle(ts(guildsettingst::softText(t), {.size = gsl::kNoteSize}));
    };
    restyle(*tokens.tokens());
    watchTokens(block, tokens, restyle);
    return new KitFlushRow(QMarginsF(16, 18, 16, 18), block);
}

QString banDetail(const GuildBan &ban) {
    QStringList parts;
    if (!ban.reason.isEmpty()) parts.append(ban.reason);
    if (!ban.by.isEmpty()) parts.append(l10n::tr("забанил(а)") + QLatin1Char(' ') + ban.by);
    const QString when = time_stamp::shortStamp(ban.at);
    if (!when.isEmpty()) parts.append(when);
    return parts.join(QStringLiteral(" · "));
}

std::optional<AuditAction> auditAction(const QString &key) {
    namespace gi = guild_icons;
    namespace tk = guildsettingst;
    static const QHash<QString, AuditAction> table = {
        {QStringLiteral("kick"), {"кикнул(а)", gi::kLogout, tk::kAuditModerated}},
        {QStringLiteral("ban"), {"забанил(а)", gi::kBlock, tk::kAuditRemoved}},
        {QStringLiteral("unban"), {"разбанил(а)", gi::kLockOpen, tk::kAuditAdded}},
        {QStringLiteral("timeout"), {"выдал(а) тайм-аут", gi::kTimer, tk::kAuditModerated}},
        {QStringLiteral("timeout_lift"), {"снял(а) тайм-аут", gi::kTimerOff, tk::kAuditAdded}},
        {QStringLiteral("guild_update"), {"изменил(а) сервер", gi::kServer, tk::kAuditChanged}},
        {QStringLiteral("channel_create"), {"создал(а) канал", gi::kHash, tk::kAuditAdded}},
        {QStringLiteral("channel_update"), {"изменил(а) канал", gi::kHash, tk::kAuditChanged}},
        {QStringLiteral("channel_delete"), {"удалил(а) канал", gi::kHash, tk::kAuditRemoved}},
        {QStringLiteral("category_create"), {"создал(а) категорию", gi::kFolder, tk::kAuditAdded}},
        {QStringLiteral("category_update"), {"переименовал(а) категорию", gi::kFolder, tk::kAuditChanged}},
        {QStringLiteral("category_delete"), {"удалил(а) категорию", gi::kFolder, tk::kAuditRemoved}},
        {QStringLiteral("role_create"), {"создал(а) роль", gi::kShield, tk::kAuditAdded}},
        {QStringLiteral("role_update"), {"изменил(а) роль", gi::kShield, tk::kAuditRights}},
        {QStringLiteral("role_delete"), {"удалил(а) роль", gi::kShield, tk::kAuditRemoved}},
        {QStringLiteral("member_roles"), {"изменил(а) роли у", gi::kPerson, tk::kAuditRights}},
        {QStringLiteral("overwrite_set"), {"изменил(а) права канала", gi::kLock, tk::kAuditRights}},
        {QStringLiteral("overwrite_delete"), {"сбросил(а) права канала", gi::kLock, tk::kAuditNeutral}},
        {QStringLiteral("username"), {"изменил(а) @тег на", gi::kAtSign, tk::kAuditChanged}},
        {QStringLiteral("invite_create"), {"создал(а) приглашение", gi::kLink, tk::kAuditAdded}},
        {QStringLiteral("invite_revoke"), {"отозвал(а) приглашение", gi::kLinkOff, tk::kAuditRemoved}},
    };
    const auto found = table.constFind(key);
    if (found == table.constEnd()) return std::nullopt;
    return *found;
}

AuditText auditText(const AuditEntry &entry) {
    const std::optional<AuditAction> action = auditAction(entry.action);
    AuditText out;
    const QString phrase = action ? l10n::tr(action->phrase) : entry.action;
    out.icon = QString::fromLatin1(action ? action->icon : guild_icons::kHistory);
    out.color = QColor::fromRgb(action ? action->rgb : guildsettingst::kAuditNeutral);
    out.main = entry.actor + QLatin1Char(' ') + phrase;
    if (!entry.actor.isEmpty()) out.bold.append({0, int(entry.actor.size())});
    if (!entry.target.isEmpty()) {
        out.main += QLatin1Char(' ');
        out.bold.append({int(out.main.size()), int(entry.target.size())});
        out.main += entry.target;
    }
    QStringList below;
    if (!entry.detail.isEmpty()) below.append(entry.detail);
    const QString when = time_stamp::shortStamp(entry.at);
    if (!when.isEmpty()) below.append(when);
    out.below = below.join(QStringLiteral(" · "));
    return out;
}

// ---- BanLine ----------------------------------------------------------------------------------

namespace {

TextStyle banNameStyle(const ThemeTokens &t) { return ts(t.text, {.size = gsl::kBanNameSize}); }
TextStyle banDetailStyle(const ThemeTokens &t) {
    return ts(guildsettingst::softText(t), {.size = gsl::kBanDetailSize});
}
TextStyle unbanStyle(const ThemeTokens &t) { return ts(t.accentText, {.size = gsl::kUnbanSize, .weight = 600}); }

double lineOf(const TextStyle &style) { return std::ceil(QFontMetricsF(style.font()).lineSpacing()); }

}  // namespace

BanLine::BanLine(TokenSource &tokens, GuildBan ban, std::function<void()> onUnban, QWidget *parent)
    : KitRowBase(parent),
      _tokens(tokens),
      _ban(std::move(ban)),
      _detail(banDetail(_ban)),
      _onUnban(std::move(onUnban)) {
    setObjectName(QStringLiteral("GuildBanLine"));
    setAccessibleName(shownName());
    setAccessibleDescription(_detail);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const Identity identity = displayFor(_ban.name.isEmpty() ? QStringLiteral("?") : _ban.name);
    auto *avatar =
        new GradAvatar({.av = identity.gradient,
                        .txt = identity.initials,
                        .size = gsl::kAvatar,
                        .fontSize = gsl::kAvatarInitials,
                        .avatarUrl = _ban.avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(_ban.avatarUrl)},
                       this);
    avatar->setFixedSize(int(gsl::kAvatar), int(gsl::kAvatar));
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    _avatar = avatar;
    watchTokens(this, tokens);
}

QString BanLine::shownName() const { return _ban.name.isEmpty() ? QStringLiteral("—") : _ban.name; }

QRectF BanLine::unbanRect() const {
    const TextStyle style = unbanStyle(*_tokens.tokens());
    const double w = std::ceil(QFontMetricsF(style.font()).horizontalAdvance(l10n::tr("Разбанить")));
    const double h = lineOf(style);
    return {width() - gsl::kPadX - w, (height() - h) / 2, w, h};
}

int BanLine::heightForWidth(int width) const {
    const ThemeTokens &t = *_tokens.tokens();
    double h = 2 * gsl::kBanPadY + lineOf(banNameStyle(t));
    if (!_detail.isEmpty()) {
        const TextStyle unban = unbanStyle(t);
        const double textWidth = width - gsl::kBanTextLeft - gsl::kPadX - gsl::kUnbanGap -
                                 QFontMetricsF(unban.font()).horizontalAdvance(l10n::tr("Разбанить"));
        const TextStyle detail = banDetailStyle(t);
        const qsizetype lines =
            wrapTextLines(_detail, detail.font(), std::max(1.0, textWidth), gsl::kBanDetailLines).size();
        h += 2 + lines * lineOf(detail);
    }
    return int(std::ceil(std::max(h, gsl::kBanMinHeight)));
}

QSize BanLine::sizeHint() const { return {360, heightForWidth(360)}; }

void BanLine::resizeEvent(QResizeEvent *) {
    _avatar->move(int(gsl::kPadX), int((height() - gsl::kAvatar) / 2));
    if (auto *avatar = static_cast<GradAvatar *>(_avatar); !avatar->args().photos && !_ban.avatarUrl.isEmpty()) {
        GradAvatarArgs args = avatar->args();
        args.photos = avatarPhotosFor(this);
        if (args.photos) avatar->setArgs(args);
    }
}

void BanLine::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF unban = unbanRect();
    const TextStyle unbanText = unbanStyle(t);
    p.setFont(unbanText.font());
    QColor unbanColour = unbanText.color;
    if (_pressed) unbanColour.setAlphaF(0.6f);
    p.setPen(unbanColour);
    p.drawText(unban, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, l10n::tr("Разбанить"));

    const double left = gsl::kBanTextLeft;
    const double textWidth = std::max(1.0, unban.left() - gsl::kUnbanGap - left);
    const TextStyle name = banNameStyle(t);
    const double nameH = lineOf(name);
    double blockH = nameH;
    QList<WrappedLine> detailLines;
    const TextStyle detail = banDetailStyle(t);
    if (!_detail.isEmpty()) {
        detailLines = wrapTextLines(_detail, detail.font(), textWidth, gsl::kBanDetailLines);
        blockH += 2 + detailLines.size() * lineOf(detail);
    }
    double y = (height() - blockH) / 2;
    p.setFont(name.font());
    p.setPen(name.color);
    // Plain text throughout: names and reasons are whatever people typed.
    p.drawText(QRectF(left, y, textWidth, nameH), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(name.font()).elidedText(shownName(), Qt::ElideRight, textWidth));
    y += nameH + 2;
    p.setFont(detail.font());
    p.setPen(detail.color);
    for (const WrappedLine &line : std::as_const(detailLines)) {
        p.drawText(QRectF(left, y, textWidth, lineOf(detail)), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   line.text);
        y += lineOf(detail);
    }
}

void BanLine::mousePressEvent(QMouseEvent *event) {
    _pressed = event->button() == Qt::LeftButton && unbanRect().adjusted(-8, -8, 8, 8).contains(event->position());
    if (_pressed) update();
    event->accept();
}

void BanLine::mouseReleaseEvent(QMouseEvent *event) {
    const bool hit = _pressed && unbanRect().adjusted(-8, -8, 8, 8).contains(event->position());
    _pressed = false;
    update();
    event->accept();
    if (hit && _onUnban) _onUnban();
}

// ---- AuditLine --------------------------------------------------------------------------------

struct AuditLine::Shaped {
    int width = -1;
    std::shared_ptr<const ThemeTokens> tokens;
    QTextLayout main;
    QList<WrappedLine> below;
    double belowLine = 0;
    double height = 0;
};

AuditLine::AuditLine(TokenSource &tokens, AuditEntry entry, QWidget *parent)
    : KitRowBase(parent),
      _tokens(tokens),
      _text(auditText(entry)) {
    setObjectName(QStringLiteral("GuildAuditLine"));
    setAccessibleName(_text.main);
    setAccessibleDescription(_text.below);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TranslucentBackground);
    watchTokens(this, tokens, [this](const ThemeTokens &) {
        _kept.reset();
        update();
    });
}

AuditLine::~AuditLine() = default;

const AuditLine::Shaped &AuditLine::_shaped(int width) const {
    if (_kept && _kept->width == width) return *_kept;
    const ThemeTokens &t = *_tokens.tokens();
    auto shaped = std::make_unique<Shaped>();
    shaped->width = width;
    const double textWidth = std::max(1.0, width - gsl::kAuditTextLeft - gsl::kPadX);
    // One paragraph in two weights: the actor and the target semibold, the phrase regular. The
    // texts go in as they are, never read as markup.
    const QFont regular = textFont(gsl::kAuditMainSize, 400);
    shaped->main.setText(_text.main);
    shaped->main.setFont(regular);
    QList<QTextLayout::FormatRange> formats;
    for (const auto &[start, length] : _text.bold) {
        QTextCharFormat bold;
        bold.setFontWeight(600);
        formats.append({start, length, bold});
    }
    shaped->main.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    shaped->main.setTextOption(option);
    shaped->main.beginLayout();
    double y = 0;
    for (QTextLine line = shaped->main.createLine(); line.isValid(); line = shaped->main.createLine()) {
        line.setLineWidth(textWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    shaped->main.endLayout();
    double h = y;
    if (!_text.below.isEmpty()) {
        const TextStyle below = ts(guildsettingst::softText(t), {.size = gsl::kAuditBelowSize});
        shaped->belowLine = std::ceil(gsl::kAuditBelowSize * gsl::kAuditBelowHeight);
        shaped->below = wrapTextLines(_text.below, below.font(), textWidth);
        h += gsl::kAuditGap + shaped->below.size() * shaped->belowLine;
    }
    shaped->height = std::max(gsl::kAuditMinHeight, std::ceil(h + 2 * gsl::kAuditPadY));
    _kept = std::move(shaped);
    return *_kept;
}

int AuditLine::heightForWidth(int width) const { return int(_shaped(width).height); }
QSize AuditLine::sizeHint() const { return {360, heightForWidth(360)}; }

void AuditLine::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    const Shaped &shaped = _shaped(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    KitPlate::paint(p, QRectF(gsl::kPadX, gsl::kAuditPadY, gsl::kAuditPlate, gsl::kAuditPlate), _text.icon,
                    _text.color);
    double mainH = shaped.main.boundingRect().height();
    double blockH = mainH + (shaped.below.isEmpty() ? 0 : gsl::kAuditGap + shaped.below.size() * shaped.belowLine);
    double y = std::max(gsl::kAuditPadY, (height() - blockH) / 2);
    p.setPen(t.text);
    shaped.main.draw(&p, QPointF(gsl::kAuditTextLeft, y));
    y += mainH + gsl::kAuditGap;
    if (shaped.below.isEmpty()) return;
    const TextStyle below = ts(guildsettingst::softText(t), {.size = gsl::kAuditBelowSize});
    p.setFont(below.font());
    p.setPen(below.color);
    const double textWidth = std::max(1.0, width() - gsl::kAuditTextLeft - gsl::kPadX);
    for (const WrappedLine &line : shaped.below) {
        p.drawText(QRectF(gsl::kAuditTextLeft, y, textWidth, shaped.belowLine),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line.text);
        y += shaped.belowLine;
    }
}

// ---- Pages ------------------------------------------------------------------------------------

namespace {

// A page that shows one form at a time and puts a new one in place of the old.
class LogPage : public QWidget {
public:
    LogPage(AppState &state, QString guildId, const QString &name, QWidget *parent)
        : QWidget(parent),
          _state(&state),
          _guildId(std::move(guildId)) {
        setObjectName(name + _guildId);
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(0);
        _column->addStretch(1);
    }
    bool isLoading() const { return _loading; }

protected:
    void _show(QList<QWidget *> children) {
        if (_form) {
            _form->hide();
            _form->deleteLater();
        }
        _form = new KitForm(*_state, std::move(children));
        _column->insertWidget(0, _form);
        _form->show();
    }

    QPointer<AppState> _state;
    QString _guildId;
    bool _loading = true;

private:
    QVBoxLayout *_column = nullptr;
    QPointer<KitForm> _form;
};

class BansPage : public LogPage {
public:
    BansPage(AppState &state, QString guildId, QWidget *parent)
        : LogPage(state, std::move(guildId), QStringLiteral("GuildBansPage:"), parent) {
        _rebuild();
        _load();
    }

private:
    QCoro::Task<> _load() {
        QPointer<BansPage> self(this);
        QPointer<AppState> state = _state;
        if (!state) co_return;
        QList<GuildBan> bans = co_await state->guilds().bans(_guildId);
        if (!self) co_return;  // the page was closed meanwhile
        _bans = std::move(bans);
        _loading = false;
        _rebuild();
    }
    QCoro::Task<> _unban(QString userId) {
        QPointer<BansPage> self(this);
        QPointer<AppState> state = _state;
        if (!state) co_return;
        co_await state->guilds().unbanMember(_guildId, userId);
        // Reloaded whatever the answer: a failed unban still shows the ban it left.
        if (self) _load();
    }
    void _rebuild() {
        AppState &state = *_state;
        QList<QWidget *> children = {new KitTitle(state, l10n::tr("Баны"))};
        if (_loading) {
            children.append(makeNote(state, l10n::tr("Загрузка…")));
        } else if (_bans.isEmpty()) {
            children.append(makeNote(state, l10n::tr("Никто не забанен")));
        } else {
            for (const GuildBan &ban : std::as_const(_bans)) {
                const QString userId = ban.userId;
                children.append(new BanLine(state, ban, [this, userId] { _unban(userId); }));
            }
            children.append(new KitFooter(state, l10n::tr("Забаненный не может вступить снова ни по ссылке, ни по "
                                                          "@тегу, пока его не разбанят.")));
        }
        _show(children);
    }

    QList<GuildBan> _bans;
};

class AuditPage : public LogPage {
public:
    AuditPage(AppState &state, QString guildId, QWidget *parent)
        : LogPage(state, std::move(guildId), QStringLiteral("GuildAuditPage:"), parent) {
        _rebuild();
        _load();
    }

private:
    QCoro::Task<> _load() {
        QPointer<AuditPage> self(this);
        QPointer<AppState> state = _state;
        if (!state) co_return;
        QList<AuditEntry> entries = co_await state->guilds().auditLog(_guildId);
        if (!self) co_return;  // the page was closed meanwhile
        _entries = std::move(entries);
        _loading = false;
        _rebuild();
    }
    void _rebuild() {
        AppState &state = *_state;
        QList<QWidget *> children = {new KitTitle(state, l10n::tr("Журнал аудита"))};
        if (_loading) {
            children.append(makeNote(state, l10n::tr("Загрузка…")));
        } else if (_entries.isEmpty()) {
            children.append(makeNote(state, l10n::tr("Пусто")));
        } else {
            // The server keeps the last 500; the page shows all it is given.
            for (const AuditEntry &entry : std::as_const(_entries)) children.append(new AuditLine(state, entry));
            children.append(new KitFooter(state, l10n::tr("Хранятся последние 500 действий.")));
        }
        _show(children);
    }

    QList<AuditEntry> _entries;
};

}  // namespace

QWidget *makeBansPage(AppState &state, const QString &guildId, QWidget *parent) {
    return new BansPage(state, guildId, parent);
}

QWidget *makeAuditPage(AppState &state, const QString &guildId, QWidget *parent) {
    return new AuditPage(state, guildId, parent);
}

}  // namespace guildsettings
