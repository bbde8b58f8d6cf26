// The guild settings screen's bans and audit log sections. Each loads its list once when it is
// made (the frame makes a page again whenever its section opens) and keeps what it shows until a
// new answer arrives. A list is one painted widget in its group, which lays its lines out once per
// width and paints the exposed ones, so that a big guild's thousand bans or five hundred entries
// cost what laying out their texts does.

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
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace guild_settings_logs {
// These sizes are shared by the height, shaping and painting code below, so a change to one moves
// all three. Some depend on each other: a ban's text starts at 62, which is the 16 padding, the 36
// avatar and a gap of 10, and its 60 minimum is the avatar with 12 above and below. An audit
// line's text starts at 60: 16, the 30 plate and a gap of 14. Both text starts equal the divider
// insets returned by the list classes.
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
inline constexpr int kAuditExactFrom = 240;  // narrower widths are layout probes, never a page
}  // namespace guild_settings_logs

namespace guildsettings {

namespace gsl = guild_settings_logs;

// ---- Texts ------------------------------------------------------------------------------------

KitRowBase *makeNote(TokenSource &tokens, const QString &text) {
    auto *block = new TextBlock;
    block->setObjectName(QStringLiteral("GuildSettingsNote"));
    block->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    block->setText(text);
    // The lambda takes the theme as an argument, so one body serves both the first styling and the
    // later theme changes. The block is also the watcher's context object.
    auto restyle = [block](const ThemeTokens &t) {
        block->setStyle(ts(guildsettingst::softText(t), {.size = gsl::kNoteSize}));
    };
    restyle(*tokens.tokens());
    watchTokens(block, tokens, restyle);
    return new KitFlushRow(QMarginsF(16, 18, 16, 18), block);
}

// Collects the non-empty parts first and joins them afterwards, so a missing part leaves no stray
// separator. Reason "spam" and author "Anna" with no time give "spam · забанил(а) Anna", before
// translation.
QString banDetail(const GuildBan &ban) {
    QStringList parts;
    if (!ban.reason.isEmpty()) parts.append(ban.reason);
    if (!ban.by.isEmpty()) parts.append(l10n::tr("забанил(а)") + QLatin1Char(' ') + ban.by);
    const QString when = time_stamp::shortStamp(ban.at);
    if (!when.isEmpty()) parts.append(when);
    return parts.join(QStringLiteral(" · "));
}

// Looks the key up exactly, case included. The phrase comes back untranslated; auditText passes it
// through tr, so the table itself never depends on the language.
std::optional<AuditAction> auditAction(const QString &key) {
    namespace gi = guild_icons;
    namespace tk = guildsettingst;
    // Built on the first call and kept for the life of the program. The entries hold plain
    // pointers, so a phrase or icon added here must be a literal or another string that lives as
    // long.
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

// Builds the main line piece by piece and records the bold spans as it goes, as start and length
// in QString units. Actor "Аня", phrase "кикнул(а)" and target "Боб" give "Аня кикнул(а) Боб" with
// the spans {0, 3} and {14, 3}. An unknown action shows its raw key with the history icon and the
// neutral colour.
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
        // The start is read after the space is added and before the target is, so that the span
        // covers exactly the target's characters. _height and _prepare in AuditList both rely on
        // these offsets and on their rising order.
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

// ---- PaintedLines -----------------------------------------------------------------------------

const QList<double> &PaintedLines::_tops(int width) const {
    // An entry counts only if its size still matches the line count, with one element more for the
    // bottom. The returned reference points into _topsAt, so a later call for an uncached width
    // can invalidate it; callers use it while they ask for the same width only.
    for (const auto &[w, tops] : _topsAt)
        if (w == width && tops.size() == _lineCount() + 1) return tops;
    // Layouts ask for the height at a few widths: the last few are kept.
    if (_topsAt.size() >= kWidthsKept) _topsAt.removeFirst();
    // Running sums of the heights. Lines of 60 and 66 give {0, 60, 126}: line i spans tops[i] to
    // tops[i + 1], and the last value is the whole height. A list without lines still gets {0},
    // which is why last() is valid for the callers.
    QList<double> tops;
    tops.reserve(_lineCount() + 1);
    double y = 0;
    for (int i = 0; i < _lineCount(); ++i) {
        tops.append(y);
        y += _height(i, width);
    }
    tops.append(y);
    _topsAt.append({width, std::move(tops)});
    return _topsAt.last().second;
}

// Called after the subclass has made its new Look, since the heights asked for next are computed
// from it. Heights and shapes go together: a kept shape would still carry the old font.
// updateGeometry makes the parent layout ask for the height again, and update repaints even if
// that height is unchanged.
void PaintedLines::_reshape() {
    _topsAt.clear();
    _forgetShapes();
    updateGeometry();
    update();
}

// An index outside the list gives an empty rectangle. The last element of tops is a bottom edge
// and not a line, hence the test on index + 1.
QRectF PaintedLines::lineRect(int index) const {
    const QList<double> &tops = _tops(width());
    if (index < 0 || index + 1 >= tops.size()) return {};
    return {0, tops[index], double(width()), tops[index + 1] - tops[index]};
}

int PaintedLines::lineAt(double y) const {
    const QList<double> &tops = _tops(width());
    if (tops.size() < 2 || y < 0 || y >= tops.last()) return -1;
    return int(std::upper_bound(tops.begin(), tops.end(), y) - tops.begin()) - 1;
}

// Rounded up, so that the widget, whose height is a whole number, never cuts the last line.
int PaintedLines::heightForWidth(int width) const { return int(std::ceil(_tops(width).last())); }
QSize PaintedLines::sizeHint() const { return {360, heightForWidth(360)}; }

void PaintedLines::paintEvent(QPaintEvent *event) {
    const QList<double> &tops = _tops(width());
    const QRectF area = event->rect();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ThemeTokens &t = _theme();
    const QColor hairline = kitHairline(t);
    const double inset = _lineDividerInset();
    _painted = 0;
    // Begins at the line under the top of the exposed area and stops at the first line that starts
    // at or below its bottom. lineAt's -1 is raised to 0; for an empty list the test on
    // tops.size() then ends the loop at once.
    for (int i = std::max(0, lineAt(area.top())); i + 1 < tops.size() && tops[i] < area.bottom(); ++i) {
        const QRectF box(0, tops[i], width(), tops[i + 1] - tops[i]);
        // The layout may have asked for heights at other widths since the last paint, and such a
        // question can leave a line shaped for that width. Comparing with the current width
        // reshapes just those lines, and only when they come into view.
        if (_shapedWidth(i) != width()) _prepare(i, width());
        _paintLine(p, i, box);
        ++_painted;
        // True for every line but the last: three lines have four tops, so i = 0 and i = 1 get a
        // hairline and i = 2 does not. The hairline lies inside the line's own box, at its bottom,
        // and adds no height.
        if (i + 2 < tops.size())
            p.fillRect(QRectF(inset, box.bottom() - kit::kDividerHeight, width() - inset, kit::kDividerHeight),
                       hairline);
    }
}

// ---- BanList ----------------------------------------------------------------------------------

// The list's styles and measures, made once per theme.
struct BanList::Look {
    TextStyle name, detail, unban;
    double nameLine = 0, detailLine = 0, unbanWidth = 0, unbanLine = 0;
    // QFontMetricsF has no default constructor, so it starts from a default font and _restyle
    // replaces it with the real one.
    QFontMetricsF detailMetrics{QFont()};
};

// One ban with all that is derived from it. The const methods of the list write the measured and
// shaped values here: the list holds its lines through unique_ptr, and constness does not pass
// through that pointer.
struct BanList::Line {
    GuildBan ban;
    QString detail;
    GradAvatarArgs avatar;
    double detailAdvance = -1;       // the detail on one line, measured once
    int width = -1;                  // the width it is shaped for
    QList<WrappedLine> detailLines;  // at that width
};

BanList::BanList(TokenSource &tokens, QList<GuildBan> bans, std::function<void(const QString &)> onUnban,
                 QWidget *parent)
    : PaintedLines(parent),
      _tokens(tokens),
      _onUnban(std::move(onUnban)),
      _photos(std::make_unique<RowPhotos>()) {
    setObjectName(QStringLiteral("GuildBanList"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TranslucentBackground);
    _lines.reserve(bans.size());
    for (GuildBan &ban : bans) {
        auto line = std::make_unique<Line>();
        // The name and the detail are read before the ban is moved into the line below; after the
        // move its strings can no longer be relied on.
        const Identity identity = displayFor(ban.name.isEmpty() ? QStringLiteral("?") : ban.name);
        line->avatar = {
            .av = identity.gradient, .txt = identity.initials, .size = gsl::kAvatar, .fontSize = gsl::kAvatarInitials};
        line->detail = banDetail(ban);
        line->ban = std::move(ban);
        _lines.push_back(std::move(line));
    }
    // Has to run before anyone asks for a height, because _height reads _look, which is null until
    // now.
    _restyle();
    watchTokens(this, tokens, [this](const ThemeTokens &) {
        _restyle();
        _reshape();
    });
}

// Defined here and not in the header, where Line, Look and RowPhotos are only declared: unique_ptr
// needs the full type to delete its object.
BanList::~BanList() = default;

// Measures the fonts once, so that the heights of a long list need only additions and one text
// width per line. The new Look is filled completely before it replaces the old one.
void BanList::_restyle() {
    const ThemeTokens &t = _theme();
    auto look = std::make_unique<Look>();
    look->name = ts(t.text, {.size = gsl::kBanNameSize});
    look->detail = ts(guildsettingst::softText(t), {.size = gsl::kBanDetailSize});
    look->unban = ts(t.accentText, {.size = gsl::kUnbanSize, .weight = 600});
    look->nameLine = std::ceil(QFontMetricsF(look->name.font()).lineSpacing());
    look->detailMetrics = QFontMetricsF(look->detail.font());
    look->detailLine = std::ceil(look->detailMetrics.lineSpacing());
    const QFontMetricsF unban(look->unban.font());
    look->unbanWidth = std::ceil(unban.horizontalAdvance(l10n::tr("Разбанить")));
    look->unbanLine = std::ceil(unban.lineSpacing());
    _look = std::move(look);
    // The stored text widths belong to the old font, so they are marked as unmeasured. The shapes
    // are left to _forgetShapes, which _reshape calls next on a theme change.
    for (const auto &line : _lines) line->detailAdvance = -1;
}

const GuildBan &BanList::ban(int index) const { return _lines.at(size_t(index))->ban; }
QString BanList::shownName(int index) const {
    const QString &name = ban(index).name;
    return name.isEmpty() ? QStringLiteral("—") : name;
}
QString BanList::detail(int index) const { return _lines.at(size_t(index))->detail; }
int BanList::_lineCount() const { return int(_lines.size()); }
const ThemeTokens &BanList::_theme() const { return *_tokens.tokens(); }
int BanList::_shapedWidth(int index) const { return _lines[size_t(index)]->width; }

QRectF BanList::unbanRect(int index) const {
    const QRectF box = lineRect(index);
    return {box.right() - gsl::kPadX - _look->unbanWidth, box.center().y() - _look->unbanLine / 2, _look->unbanWidth,
            _look->unbanLine};
}

void BanList::_forgetShapes() const {
    for (const auto &line : _lines) {
        line->width = -1;
        line->detailLines.clear();
    }
}

// Works without wrapping any text, as the layout asks for every line. With a name line of 20 and a
// detail line of 16, a ban without details needs 44 and gets the minimum of 60, one detail line
// gives 62 and two give 78.
double BanList::_height(int index, int width) const {
    Line &line = *_lines[size_t(index)];
    double h = 2 * gsl::kBanPadY + _look->nameLine;
    if (!line.detail.isEmpty()) {
        // The detail takes at most two lines: one when it fits unbroken, else two.
        if (line.detailAdvance < 0) line.detailAdvance = _look->detailMetrics.horizontalAdvance(line.detail);
        // What remains between the text's start and the gap before "Разбанить": at a width of 360
        // with a word 80 wide, 360 - 62 - 16 - 12 - 80 = 190. _prepare uses the same sum and
        // _paintLine reaches the same number from unbanRect; the three must stay equal, or the
        // text no longer fits the height given to it. A negative result simply counts as not
        // fitting.
        const double textWidth = width - gsl::kBanTextLeft - gsl::kPadX - gsl::kUnbanGap - _look->unbanWidth;
        // A line break in the reason forces the two-line height even when the text's measured
        // width would fit.
        const bool one = line.detailAdvance <= textWidth && !line.detail.contains(QLatin1Char('\n'));
        h += 2 + (one ? 1 : gsl::kBanDetailLines) * _look->detailLine;
    }
    return std::ceil(std::max(h, gsl::kBanMinHeight));
}

// Wraps the detail for one width and records that width, which is what paintEvent compares. The
// wrap width is held at 1 or more because a very narrow widget makes the sum negative.
void BanList::_prepare(int index, int width) const {
    Line &line = *_lines[size_t(index)];
    line.width = width;
    const double textWidth = width - gsl::kBanTextLeft - gsl::kPadX - gsl::kUnbanGap - _look->unbanWidth;
    line.detailLines = line.detail.isEmpty() ? QList<WrappedLine>()
                                             : wrapTextLines(line.detail, _look->detail.font(),
                                                             std::max(1.0, textWidth), gsl::kBanDetailLines);
}

void BanList::_paintLine(QPainter &p, int index, const QRectF &box) const {
    const Look &look = *_look;
    const Line &line = *_lines[size_t(index)];
    const QRectF avatar(gsl::kPadX, box.center().y() - gsl::kAvatar / 2, gsl::kAvatar, gsl::kAvatar);
    // Asked for at each paint and not stored in the line. While the image is null the gradient
    // with initials is drawn, and the callback set in showEvent repaints the list when a photo is
    // reported.
    const QImage photo = line.ban.avatarUrl.isEmpty() ? QImage() : _photos->photo(line.ban.avatarUrl, gsl::kAvatar);
    if (!photo.isNull()) {
        GradAvatar::paintPhoto(p, avatar, photo);
    } else {
        GradAvatar::paintFallback(p, avatar.topLeft(), line.avatar);
    }
    const QRectF unban = unbanRect(index);
    p.setFont(look.unban.font());
    QColor unbanColour = look.unban.color;
    if (_pressed == index) unbanColour.setAlphaF(0.6f);
    p.setPen(unbanColour);
    p.drawText(unban, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, l10n::tr("Разбанить"));

    const double left = gsl::kBanTextLeft;
    const double textWidth = std::max(1.0, unban.left() - gsl::kUnbanGap - left);
    // The height of the text that will really be drawn, which can be less than the box because of
    // the 60 minimum. Name and details are centred as one block, so a ban without details has its
    // name level with the avatar.
    const double blockH =
        look.nameLine + (line.detailLines.isEmpty() ? 0 : 2 + line.detailLines.size() * look.detailLine);
    double y = box.center().y() - blockH / 2;
    p.setFont(look.name.font());
    p.setPen(look.name.color);
    // Plain text throughout: names and reasons are whatever people typed.
    p.drawText(QRectF(left, y, textWidth, look.nameLine), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(look.name.font()).elidedText(shownName(index), Qt::ElideRight, textWidth));
    y += look.nameLine + 2;
    p.setFont(look.detail.font());
    p.setPen(look.detail.color);
    for (const WrappedLine &l : line.detailLines) {
        p.drawText(QRectF(left, y, textWidth, look.detailLine), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   l.text);
        y += look.detailLine;
    }
}

void BanList::showEvent(QShowEvent *) {
    // The window's photo source is known once the list is in a window.
    if (AvatarPhotoSource *photos = avatarPhotosFor(this))
        _photos->setSource(photos, this, [this](const QString &) { update(); });
}

// Only marks the line; the action waits for the release. The line is chosen by y first, so the 8
// pixels added around the word cannot catch a press that lies in a neighbouring line. The event is
// accepted in either case, so a press on the list does not travel on to the parent.
void BanList::mousePressEvent(QMouseEvent *event) {
    const int index = lineAt(event->position().y());
    const bool onUnban = event->button() == Qt::LeftButton && index >= 0 &&
                         unbanRect(index).adjusted(-8, -8, 8, 8).contains(event->position());
    _pressed = onUnban ? index : -1;
    if (onUnban) update();
    event->accept();
}

void BanList::mouseReleaseEvent(QMouseEvent *event) {
    // Copied before it is cleared, so the press ends whatever happens next. The unban runs only if
    // the pointer is still on the same line's word, so dragging off it cancels.
    const int index = _pressed;
    _pressed = -1;
    update();
    event->accept();
    if (index < 0 || index >= count() || !unbanRect(index).adjusted(-8, -8, 8, 8).contains(event->position())) return;
    // Comes last, after the list's own state is settled, since the callback may lead to the page
    // putting a new list in place of this one.
    if (_onUnban) _onUnban(ban(index).userId);
}

// ---- AuditList --------------------------------------------------------------------------------

// The list's fonts and measures, made once per theme.
struct AuditList::Look {
    QFont regular, bold, below;
    QFontMetricsF regularMetrics{QFont()}, boldMetrics{QFont()}, belowMetrics{QFont()};
    double mainLine = 0, belowLine = 0;
    TextStyle belowStyle;
};

// The entry's texts and their shape. width and main are set together in _prepare and dropped
// together in _forgetShapes, so a width other than -1 means that main exists.
struct AuditList::Line {
    AuditText text;
    double mainAdvance = -1;  // each text on one line, measured once
    double belowAdvance = -1;
    int width = -1;                     // the width it is shaped for
    std::unique_ptr<QTextLayout> main;  // at that width
    QList<WrappedLine> below;
};

AuditList::AuditList(TokenSource &tokens, const QList<AuditEntry> &entries, QWidget *parent)
    : PaintedLines(parent),
      _tokens(tokens) {
    setObjectName(QStringLiteral("GuildAuditList"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TranslucentBackground);
    _lines.reserve(entries.size());
    for (const AuditEntry &entry : entries) {
        auto line = std::make_unique<Line>();
        line->text = auditText(entry);
        _lines.push_back(std::move(line));
    }
    _restyle();
    watchTokens(this, tokens, [this](const ThemeTokens &) {
        _restyle();
        _reshape();
    });
}

AuditList::~AuditList() = default;

void AuditList::_restyle() {
    auto look = std::make_unique<Look>();
    look->regular = textFont(gsl::kAuditMainSize, 400);
    look->bold = textFont(gsl::kAuditMainSize, 600);
    look->below = textFont(gsl::kAuditBelowSize);
    look->regularMetrics = QFontMetricsF(look->regular);
    look->boldMetrics = QFontMetricsF(look->bold);
    look->belowMetrics = QFontMetricsF(look->below);
    // One line height for both weights, the larger of the two, so a wrapped paragraph has even
    // steps wherever the semibold names fall. The height, the line positions and the painting all
    // multiply this same value.
    look->mainLine = std::max(look->regularMetrics.height(), look->boldMetrics.height());
    // Taken from the font size and not from the metrics: 12.5 x 1.3 = 16.25, rounded up to 17.
    look->belowLine = std::ceil(gsl::kAuditBelowSize * gsl::kAuditBelowHeight);
    look->belowStyle = ts(guildsettingst::softText(_theme()), {.size = gsl::kAuditBelowSize});
    _look = std::move(look);
    for (const auto &line : _lines) line->mainAdvance = line->belowAdvance = -1;
}

const AuditText &AuditList::text(int index) const { return _lines.at(size_t(index))->text; }
int AuditList::_lineCount() const { return int(_lines.size()); }
const ThemeTokens &AuditList::_theme() const { return *_tokens.tokens(); }
int AuditList::_shapedWidth(int index) const { return _lines[size_t(index)]->width; }

void AuditList::_forgetShapes() const {
    for (const auto &line : _lines) {
        line->width = -1;
        line->main.reset();
        line->below.clear();
    }
}

// Goes from cheap to costly: the text is measured once per theme, and only a line too long for the
// width is laid out. With a main line of 18 and nothing below, 18 + 24 = 42 is raised to the
// minimum of 52; with one line below, 18 + 3 + 17 + 24 = 62.
double AuditList::_height(int index, int width) const {
    Line &line = *_lines[size_t(index)];
    const Look &look = *_look;
    const double textWidth = std::max(1.0, width - gsl::kAuditTextLeft - gsl::kPadX);
    if (line.mainAdvance < 0) {
        // The main line's natural width: its bold spans in the bold font, the rest regular.
        double bold = 0;
        int boldChars = 0;
        for (const auto &[start, length] : line.text.bold) {
            bold += look.boldMetrics.horizontalAdvance(line.text.main.mid(start, length));
            boldChars += length;
        }
        QString rest = line.text.main;
        // The spans are removed from the last to the first, so that each removal leaves the
        // offsets of the earlier ones valid. For "Аня кикнул(а) Боб", {14, 3} goes first and then
        // {0, 3}, which leaves the phrase with its two spaces.
        for (auto it = line.text.bold.crbegin(); it != line.text.bold.crend(); ++it) rest.remove(it->first, it->second);
        line.mainAdvance = bold + look.regularMetrics.horizontalAdvance(rest);
        line.belowAdvance = look.belowMetrics.horizontalAdvance(line.text.below);
    }
    // A line that fits is one line; one that does not is laid out for real, as it will be painted
    // (below the narrowest page a line count from its width is near enough: no page is that narrow).
    int mainLines = 1;
    // The extra pixel allows for small differences between the sum of separately measured parts
    // and the real layout. At a width of 360 the text has 284: an advance of 283 counts as one
    // line, while 283.5 is laid out.
    if (line.mainAdvance + 1 > textWidth) {
        if (width < gsl::kAuditExactFrom) {
            // At a width of 200 the text has 124, so an advance of 300 counts as 3 lines. The
            // shape is left alone, so a probe does not throw away the one made for the real width.
            mainLines = int(std::ceil(line.mainAdvance / textWidth));
        } else {
            // The shape made here stays with the line, so a paint at the same width reuses it and
            // draws just the number of lines the height was computed for.
            _prepare(index, width);
            mainLines = line.main->lineCount();
        }
    }
    double h = mainLines * look.mainLine;
    if (!line.text.below.isEmpty()) {
        int belowLines = 1;
        if (line.belowAdvance + 1 > textWidth) {
            belowLines = width < gsl::kAuditExactFrom
                             ? int(std::ceil(line.belowAdvance / textWidth))
                             : int(wrapTextLines(line.text.below, look.below, textWidth).size());
        }
        h += gsl::kAuditGap + belowLines * look.belowLine;
    }
    return std::max(gsl::kAuditMinHeight, std::ceil(h + 2 * gsl::kAuditPadY));
}

// Shared by _height and paintEvent. The early return makes a second call at the same width free,
// and it is also why a theme change must reset the width: otherwise the layout with the old font
// would be kept.
void AuditList::_prepare(int index, int width) const {
    Line &line = *_lines[size_t(index)];
    if (line.width == width) return;
    line.width = width;
    const double textWidth = std::max(1.0, width - gsl::kAuditTextLeft - gsl::kPadX);
    // One paragraph in two weights: the actor and the target semibold, the phrase regular. The
    // texts go in as they are, never read as markup.
    line.main = std::make_unique<QTextLayout>(line.text.main, _look->regular);
    QList<QTextLayout::FormatRange> formats;
    for (const auto &[start, length] : line.text.bold) {
        QTextCharFormat bold;
        // Only the weight is set; family, size and colour come from the layout's font and the
        // painter's pen.
        bold.setFontWeight(600);
        formats.append({start, length, bold});
    }
    line.main->setFormats(formats);
    QTextOption option;
    // Breaks between words where it can and inside a word where it must, so a long name without
    // spaces still stays within the column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    line.main->setTextOption(option);
    line.main->beginLayout();
    double y = 0;
    for (QTextLine l = line.main->createLine(); l.isValid(); l = line.main->createLine()) {
        // The width must be set before the next createLine call, because it decides how many
        // characters this line takes and so where the next one begins.
        l.setLineWidth(textWidth);
        l.setPosition(QPointF(0, y));
        y += _look->mainLine;
    }
    line.main->endLayout();
    // Must use the same font and width as the count in _height, or the lines drawn under the
    // paragraph would not match the space kept for them.
    line.below = wrapTextLines(line.text.below, _look->below, textWidth);
}

void AuditList::_paintLine(QPainter &p, int index, const QRectF &box) const {
    const ThemeTokens &t = _theme();
    const Look &look = *_look;
    const Line &line = *_lines[size_t(index)];
    // The plate keeps to the top padding however tall the line grows, so in a wrapped entry it
    // stands beside the first lines and not in the middle.
    KitPlate::paint(p, QRectF(gsl::kPadX, box.top() + gsl::kAuditPadY, gsl::kAuditPlate, gsl::kAuditPlate),
                    line.text.icon, line.text.color);
    if (!line.main) return;
    const double mainH = line.main->lineCount() * look.mainLine;
    const double blockH = mainH + (line.below.isEmpty() ? 0 : gsl::kAuditGap + line.below.size() * look.belowLine);
    // Centres the text in a box raised to the minimum height, but never starts it above the
    // padding. In a box of 52 a block of 18 starts at 17; in a box of 62 a block of 38 starts at
    // 12.
    double y = box.top() + std::max(gsl::kAuditPadY, (box.height() - blockH) / 2);
    // The layout carries its own fonts but no colour, so it is drawn with this pen. The lines
    // below it are drawn by the painter itself and need both font and pen set.
    p.setPen(t.text);
    line.main->draw(&p, QPointF(gsl::kAuditTextLeft, y));
    y += mainH + gsl::kAuditGap;
    p.setFont(look.belowStyle.font());
    p.setPen(look.belowStyle.color);
    const double textWidth = std::max(1.0, box.width() - gsl::kAuditTextLeft - gsl::kPadX);
    for (const WrappedLine &l : line.below) {
        p.drawText(QRectF(gsl::kAuditTextLeft, y, textWidth, look.belowLine),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.text);
        y += look.belowLine;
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
        // The stretch stays last and each form is inserted at index 0 before it, which holds a
        // short form at the top of the page.
        _column->addStretch(1);
    }
    bool isLoading() const { return _loading; }

protected:
    // The old form is hidden at once but deleted only later by the event loop, because the call
    // may come from a handler of a widget inside it, such as the list whose "Разбанить" was
    // released. Being hidden, it takes no room in the column beside the new form until then.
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
    // True until the first answer and never set back, so the reload after an unban leaves the old
    // list on screen and does not return to the loading note.
    bool _loading = true;

private:
    QVBoxLayout *_column = nullptr;
    QPointer<KitForm> _form;
};

class BansPage : public LogPage {
public:
    BansPage(AppState &state, QString guildId, QWidget *parent)
        : LogPage(state, std::move(guildId), QStringLiteral("GuildBansPage:"), parent) {
        // The page has a form before the request starts; _load then replaces it when the answer
        // comes. The task is not kept: a QCoro task starts at once and goes on after its handle is
        // gone.
        _rebuild();
        _load();
    }

private:
    QCoro::Task<> _load() {
        // Both pointers are locals of the coroutine, since this and its members may be gone when
        // it resumes. self has to be tested before any member is touched.
        QPointer<BansPage> self(this);
        QPointer<AppState> state = _state;
        if (!state) co_return;
        QList<GuildBan> bans = co_await state->guilds().bans(_guildId);
        if (!self) co_return;  // the page was closed meanwhile
        _bans = std::move(bans);
        _loading = false;
        _rebuild();
    }
    // Takes the id by value: the caller passes a reference into a line of the list, and that list
    // may be deleted while the answer is awaited.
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
            // The list gets its own copy and moves the bans out of that one, so _bans stays whole.
            // The callback's use of this is sound because the list lives inside the page.
            children.append(new BanList(state, _bans, [this](const QString &userId) { _unban(userId); }));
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
    // Runs once, from the constructor: nothing on this page changes the log, so new entries appear
    // only when the section is opened again.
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
            // An empty log shows the note alone; the footer about the stored entries comes only
            // with a list.
            children.append(makeNote(state, l10n::tr("Пусто")));
        } else {
            // The server keeps the last 500; the page shows all it is given.
            children.append(new AuditList(state, _entries));
            children.append(new KitFooter(state, l10n::tr("Хранятся последние 500 действий.")));
        }
        _show(children);
    }

    QList<AuditEntry> _entries;
};

}  // namespace

// The page belongs to `parent`; with none given, the caller owns it. It returns at once showing
// the loading note, and the list fills in later.
QWidget *makeBansPage(AppState &state, const QString &guildId, QWidget *parent) {
    return new BansPage(state, guildId, parent);
}

QWidget *makeAuditPage(AppState &state, const QString &guildId, QWidget *parent) {
    return new AuditPage(state, guildId, parent);
}

}  // namespace guildsettings
