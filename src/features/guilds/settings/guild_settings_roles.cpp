// The guild settings screen's roles section: the list of roles, highest first, and the editor of
// one role (name, colour, display switches, the permission switches and its deletion). Every edit
// is sent as a whole role through GuildState::updateRole, which shows it at once and puts the old
// role back when the server refuses; the page draws whatever role the snapshot holds.

#include "features/guilds/settings/guild_settings_internal.h"

#include "features/guilds/guild_icons.h"
#include "features/guilds/settings/guild_settings_tokens.h"

#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/guild_perms.h"
#include "state/guild_state.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_rows.h"
#include "widgets/kit_style.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace guild_settings_roles {
inline constexpr int kNameMax = 100;
inline constexpr double kLineMinHeight = 52;
inline constexpr double kDot = 12;
inline constexpr double kDotGap = 12;
inline constexpr double kNameSize = 16;
inline constexpr double kSwatch = 32;
inline constexpr double kSwatchGap = 10;
inline constexpr double kSwatchCross = 15;
inline constexpr double kSwatchCheck = 17;
inline constexpr double kBackChevron = 26;
inline constexpr double kBackLabel = 15.5;
inline constexpr int kBackHeight = 40;
// Shared by dimInert and Swatch::paintEvent, so that switches and swatches without a use fade
// alike.
inline constexpr double kFaded = 0.5;
}  // namespace guild_settings_roles

namespace guildsettings {

namespace gsr = guild_settings_roles;

// ---- Tables and steps -------------------------------------------------------------------------

const QList<PermissionGroup> &permissionGroups() {
    // Built once and handed out by reference. The texts stay as source strings here, and
    // RoleEditor passes them through l10n::tr when it builds its rows. The last value of a row is
    // the mask tested against the role's perms: perms of 80 is 64 + 16, which turns on "Менять
    // свой ник" and "Создавать приглашения". A wrong or repeated mask would make a switch change
    // another right.
    static const QList<PermissionGroup> groups = {
        {"Общие",
         {{"Просматривать каналы", "Видеть каналы сервера (кроме закрытых оверрайдами)", kGuildViewChannels},
          {"Управлять каналами", "Создавать, редактировать и удалять каналы и категории", kGuildManageChannels},
          {"Управлять ролями", "Создавать и назначать роли ниже своей", kGuildManageRoles},
          {"Управлять сервером", "Название, иконка, @тег, инвайты", kGuildManageGuild},
          {"Создавать приглашения", "Приглашать людей по ссылке", 16},
          {"Менять свой ник", "", 64},
          {"Менять чужие ники", "", 128}}},
        {"Текст",
         {{"Отправлять сообщения", "", 256},
          {"Прикреплять файлы", "", 1024},
          {"Ставить реакции", "", 2048},
          {"Управлять сообщениями", "Удалять чужие и закреплять любые", 8192},
          {"Упоминать @everyone", "Присылать уведомление всем участникам", 4096}}},
        {"Голос",
         {{"Подключаться", "", 16384},
          {"Говорить", "", 32768},
          {"Демонстрация экрана", "", 65536},
          {"Мьютить участников", "", 131072}}},
        {"Модерация",
         {{"Кикать участников", "", 1048576},
          {"Банить участников", "", kGuildBanMembers},
          {"Отправлять в таймаут", "Временно запрещать писать и говорить", 4194304},
          {"Просматривать журнал аудита", "", kGuildViewAuditLog}}},
        {"Всё", {{"Администратор", "Все права; обходит все оверрайды", kGuildAdministrator}}},
    };
    return groups;
}

// The first entry is the empty string, which stands for "no colour", and the fixed colours follow
// it. The list is built on first use and then shared.
const QStringList &rolePalette() {
    static const QStringList palette = [] {
        QStringList out = {QString()};
        for (const char *colour : guildsettingst::kRolePalette) out.append(QString::fromLatin1(colour));
        return out;
    }();
    return palette;
}

// Only the fields set in the edit replace the role's own; the rest, id and position among them,
// come along with the copy. Set and unset differ from the value itself: hoist = false switches it
// off and an empty color clears the colour, while leaving either unset keeps what the role had.
GuildRole copyRole(const GuildRole &role, const RoleEdit &edit) {
    GuildRole out = role;
    if (edit.color) out.color = *edit.color;
    if (edit.hoist) out.hoist = *edit.hoist;
    if (edit.mentionable) out.mentionable = *edit.mentionable;
    if (edit.name) out.name = *edit.name;
    if (edit.perms) out.perms = *edit.perms;
    return out;
}

// Sorts its own copy, so the snapshot's order is untouched. Roles with equal positions keep their
// relative order: positions 1, 3, 3 come out as 3, 3, 1 with the two 3s as they were. An unstable
// sort could swap them between calls and make the list look changed.
QList<GuildRole> rolesByPosition(QList<GuildRole> roles) {
    std::stable_sort(roles.begin(), roles.end(),
                     [](const GuildRole &a, const GuildRole &b) { return a.position > b.position; });
    return roles;
}

// createRole reports only success, not the new id, so the role to open is looked up afterwards as
// the one with the lowest position apart from @everyone. This holds as long as new roles are
// placed at the bottom.
QCoro::Task<> createRoleAndOpen(QPointer<AppState> state, QString guildId) {
    if (!state) co_return;
    // Arguments are made before the co_await: GCC 12 may destroy a temporary of a co_await
    // expression twice.
    QString name = l10n::tr("Новая роль");
    const bool ok = co_await state->guilds().createRole(guildId, std::move(name), kNewRolePerms);
    // The wait may have outlived the state, so the pointer is tested again before the snapshot is
    // read.
    if (!ok || !state) co_return;
    GuildState &g = state->guilds();
    const GuildSnapshot *snap = g.snapshots.find(guildId);
    if (!snap) co_return;
    const GuildRole *lowest = nullptr;
    for (const GuildRole &role : snap->roles) {
        // The @everyone role carries the guild's own id, and it would otherwise be a candidate for
        // the lowest one.
        if (role.id == guildId) continue;
        // With positions 3, 1 and 2 this settles on 1. On a tie the first role met stays, because
        // the comparison is strict.
        if (!lowest || role.position < lowest->position) lowest = &role;
    }
    // The pointer leads into the snapshot's own list. It is used here with no wait in between, so
    // the list cannot have been replaced meanwhile by another task.
    if (lowest) g.selectRole(lowest->id);
}

// Renames through the same whole-role update as the other edits. Only an empty name gives a
// message; a vanished state, guild or role ends the save quietly, as there is nothing left to
// rename.
QCoro::Task<std::optional<QString>> saveRoleName(QPointer<AppState> state, QString guildId, QString roleId,
                                                 QString text) {
    // The trimmed text is both checked and sent, so " Mod " is stored as "Mod".
    const QString name = text.trimmed();
    if (name.isEmpty()) co_return l10n::tr("Название не может быть пустым");
    if (!state) co_return std::nullopt;
    const GuildSnapshot *snap = state->guilds().snapshots.find(guildId);
    if (!snap) co_return std::nullopt;
    for (const GuildRole &role : snap->roles) {
        if (role.id != roleId) continue;
        // A refusal puts the old role back, which the field then shows. The role is made before
        // the co_await (see createRoleAndOpen).
        GuildRole renamed = copyRole(role, {.name = name});
        co_await state->guilds().updateRole(guildId, std::move(renamed));
        // The snapshot may have changed during the wait, so neither `role` nor the loop's position
        // may be used again. Leaving at once ensures that.
        break;
    }
    co_return std::nullopt;
}

namespace {

// Half opacity for a view the user cannot use.
void dimInert(QWidget *view, bool faded) {
    if (!faded) {
        // Setting a null effect also deletes the one installed before, and the view returns to
        // full opacity.
        view->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(gsr::kFaded);
    // The widget owns the effect from here on and can hold only one, so a new one replaces the
    // old.
    view->setGraphicsEffect(effect);
}

}  // namespace

// ---- SwitchRow --------------------------------------------------------------------------------

SwitchRow::SwitchRow(TokenSource &tokens, QString label, QString description, bool value, bool enabled,
                     std::function<void(bool)> onChanged, QWidget *parent)
    : KitRowBase(parent),
      _label(std::move(label)),
      _value(value),
      _enabled(enabled),
      _onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("GuildSwitchRow"));
    _switch = new KitSwitch(tokens, value);
    // Stays empty for a disabled row, which leaves the inner row without a tap action.
    std::function<void()> tap;
    if (enabled) {
        // A tap only asks for the opposite value and changes neither _value nor the switch. The
        // new position arrives through setValue once the state holds it, so a refused edit needs
        // no undoing here.
        tap = [this] {
            kitSelectionClick();
            if (_onChanged) _onChanged(!_value);
        };
    }
    _row = new KitRow(tokens, {.title = _label, .subtitle = std::move(description), .trailing = _switch, .onTap = tap},
                      this);
    // Fades the whole row, label and switch together.
    dimInert(this, !enabled);
}

// Does not call _onChanged. RoleEditor::apply uses this to show what the state holds, and calling
// back would send each update out again as a new edit.
void SwitchRow::setValue(bool value) {
    _value = value;
    _switch->setValue(value);
}

double SwitchRow::dividerInset() const { return _row->dividerInset(); }
int SwitchRow::heightForWidth(int width) const { return _row->heightForWidth(width); }
QSize SwitchRow::sizeHint() const { return _row->sizeHint(); }
// There is no layout: the inner row is stretched over this widget by hand, and the size questions
// above are passed on to it.
void SwitchRow::resizeEvent(QResizeEvent *) { _row->setGeometry(rect()); }

// ---- Swatch -----------------------------------------------------------------------------------

Swatch::Swatch(TokenSource &tokens, QString color, bool selected, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _color(std::move(color)),
      _selected(selected),
      _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("GuildSwatch"));
    setFixedSize(int(gsr::kSwatch), int(gsr::kSwatch));
    setAttribute(Qt::WA_TranslucentBackground);
    // An empty _onTap is what marks a swatch as inert: it gets no hand cursor, is painted faded
    // and ignores clicks.
    if (_onTap) setCursor(Qt::PointingHandCursor);
    // The swatch has no visible text, so the colour string, or "no colour" for the empty one, is
    // the only name assistive tools can read.
    setAccessibleName(_color.isEmpty() ? l10n::tr("Без цвета") : _color);
    watchTokens(this, tokens);
}

void Swatch::setSelected(bool selected) {
    // RoleEditor::apply calls this on each swatch after a change to the role, so the early return
    // limits repainting to the ones whose state really flips.
    if (selected == _selected) return;
    _selected = selected;
    update();
}

void Swatch::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_tokens.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!_onTap) p.setOpacity(gsr::kFaded);
    // Empty when the string gives no colour; the circle then takes the surface colour.
    const std::optional<QColor> fill = GuildState::_hex(_color);
    const double ring = _selected ? 2 : 1;
    // A pen is drawn centred on its path, so the circle is inset by half the ring to keep the
    // stroke inside the widget. With a ring of 2 in a 32 box the path runs from 1 to 31 and the
    // stroke reaches 0 and 32 exactly.
    const QRectF box = QRectF(rect()).adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2);
    p.setBrush(fill.value_or(kitSurface(t)));
    p.setPen(QPen(_selected ? t.text : kitHairline(t), ring));
    p.drawEllipse(box);
    const QPointF centre = QRectF(rect()).center();
    // The "no colour" swatch shows its cross whether selected or not, so its selection is seen
    // only in the thicker, darker ring.
    if (_color.isEmpty()) {
        const double s = gsr::kSwatchCross;
        SvgIcon::paint(p, QRectF(centre.x() - s / 2, centre.y() - s / 2, s, s),
                       {.path = QString::fromLatin1(guild_icons::kCross), .size = s, .color = t.faint});
    } else if (_selected && fill) {
        const double s = gsr::kSwatchCheck;
        SvgIcon::paint(p, QRectF(centre.x() - s / 2, centre.y() - s / 2, s, s),
                       {.path = QString::fromLatin1(guild_icons::kCheck),
                        .size = s,
                        .color = QColor::fromRgba(guildsettingst::kOnAccent),
                        .strokeWidth = 2.4});
    }
}

void Swatch::mouseReleaseEvent(QMouseEvent *event) {
    // Acts on release and only while the pointer is still inside, so a press can be abandoned by
    // dragging off the swatch.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && _onTap) _onTap();
}

namespace {

// The palette in rows that wrap, 10 apart both ways.
class SwatchWrap : public QWidget {
public:
    explicit SwatchWrap(QWidget *parent = nullptr)
        : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Tells the parent layout to ask heightForWidth, since a narrower wrap needs more rows.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(Swatch *swatch) {
        // Reparenting hands ownership to the wrap; _swatches only points at its children.
        swatch->setParent(this);
        _swatches.append(swatch);
    }
    const QList<Swatch *> &swatches() const { return _swatches; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Division rounded up. At width 400 there is room for 9 in a row, so 20 swatches need (20
        // + 9 - 1) / 9 = 3 rows.
        const int rows = (int(_swatches.size()) + perRow(width) - 1) / perRow(width);
        // Gaps lie only between rows: 3 rows take 3 * 32 + 2 * 10 = 116. With no swatches the
        // formula would give -10, hence the separate zero.
        return rows < 1 ? 0 : int(rows * gsr::kSwatch + (rows - 1) * gsr::kSwatchGap);
    }
    // 400 is just a nominal width for the hint; the real height follows the width the layout
    // gives.
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    void resizeEvent(QResizeEvent *) override {
        const int n = perRow(width());
        for (qsizetype i = 0; i < _swatches.size(); ++i) {
            // Fills row by row. With 9 in a row, index 10 lands in column 1 of row 1, at (42, 42).
            const int col = int(i) % n, row = int(i) / n;
            _swatches[i]->move(int(col * (gsr::kSwatch + gsr::kSwatchGap)),
                               int(row * (gsr::kSwatch + gsr::kSwatchGap)));
        }
    }

private:
    static int perRow(int width) {
        // The last swatch in a row needs no gap after it, so one gap is added to the width before
        // dividing: 74 fits two, as (74 + 10) / 42 = 2, which is 32 + 10 + 32. The lower bound of
        // 1 keeps the divisions by this value valid in a very narrow or still unsized wrap.
        return std::max(1, int((width + gsr::kSwatchGap) / (gsr::kSwatch + gsr::kSwatchGap)));
    }
    QList<Swatch *> _swatches;
};

// The dot, the name and the chevron of a role line, painted.
class RoleLineBody : public QWidget {
public:
    // Receives its RoleLine while that line is still being constructed, so the constructor only
    // stores the reference. The name and colour are read when painting.
    RoleLineBody(TokenSource &tokens, const RoleLine &line)
        : _tokens(tokens),
          _line(line) {
        setAttribute(Qt::WA_TranslucentBackground);
        watchTokens(this, tokens);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One lookup serves both the dot and the name. Without a colour they part ways: the dot
        // turns faint and the name takes the normal text colour.
        const std::optional<QColor> colour = _line.roleColor();
        const double cy = height() / 2.0;
        const double x = kit::kRowPadX;
        p.setPen(Qt::NoPen);
        p.setBrush(colour.value_or(t.faint));
        p.drawEllipse(QRectF(x, cy - gsr::kDot / 2, gsr::kDot, gsr::kDot));
        // The chevron is placed from the right edge first, and the name then gets whatever lies
        // between the dot and it.
        const double chevronLeft = width() - kit::kRowPadX - kit::kChevronSize;
        SvgIcon::paint(
            p, QRectF(chevronLeft, cy - kit::kChevronSize / 2, kit::kChevronSize, kit::kChevronSize),
            {.path = QString::fromLatin1(kit::kChevronPath), .size = kit::kChevronSize, .color = kitChevronColor(t)});
        const TextStyle style = ts(colour.value_or(t.text), {.size = gsr::kNameSize});
        // Starts after the padding, the dot and its gap, and its width takes those same amounts
        // off again, so a long name is cut with an ellipsis before it reaches the chevron.
        const QRectF text(x + gsr::kDot + gsr::kDotGap, 0,
                          chevronLeft - kit::kTrailingGap - x - gsr::kDot - gsr::kDotGap, height());
        p.setFont(style.font());
        p.setPen(style.color);
        // Drawn as plain text: a role name is whatever its author typed.
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(style.font()).elidedText(_line.shownName(), Qt::ElideRight, text.width()));
    }

private:
    TokenSource &_tokens;
    const RoleLine &_line;
};

}  // namespace

// ---- RoleLine ---------------------------------------------------------------------------------

RoleLine::RoleLine(TokenSource &tokens, GuildRole role, bool isEveryone, std::function<void()> onTap, QWidget *parent)
    : KitRowBase(parent),
      _role(std::move(role)),
      _isEveryone(isEveryone),
      _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("GuildRoleLine"));
    setAccessibleName(shownName());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The body covers the whole pressable, so a tap anywhere on the line counts.
    _press = new KitPressable(
        tokens, [this] { tap(); }, new RoleLineBody(tokens, *this), this);
}

// The default role is always shown as @everyone, whatever name it carries. Both the accessible
// name and the painted text come from here, so they cannot differ.
QString RoleLine::shownName() const { return _isEveryone ? QStringLiteral("@everyone") : _role.name; }

std::optional<QColor> RoleLine::roleColor() const { return GuildState::_hex(_role.color); }

void RoleLine::tap() {
    if (_onTap) _onTap();
}

// The name is kept to a single line, so the height is the same at any width.
int RoleLine::heightForWidth(int) const { return int(gsr::kLineMinHeight); }
QSize RoleLine::sizeHint() const { return {320, int(gsr::kLineMinHeight)}; }
void RoleLine::resizeEvent(QResizeEvent *) { _press->setGeometry(rect()); }

namespace {

// What the roles section follows of the state.
struct RolesSlice {
    bool present = false;
    QList<GuildRole> roles;  // highest first
    // Set while a role's editor should be shown; empty means the list.
    std::optional<GuildRole> open;
    bool canEdit = false;
    bool operator==(const RolesSlice &) const = default;
};

RolesSlice rolesSlice(const GuildState &g, const QString &guildId) {
    const GuildSnapshot *snap = g.snapshots.find(guildId);
    if (!snap) return {};
    RolesSlice slice{.present = true,
                     .roles = rolesByPosition(snap->roles),
                     .open = std::nullopt,
                     .canEdit = g.canManageRoles(guildId)};
    // A selected id that matches no role leaves `open` empty, so when the role being edited
    // disappears the page falls back to the list.
    if (g.selectedRoleId) {
        for (const GuildRole &role : slice.roles)
            if (role.id == *g.selectedRoleId) slice.open = role;
    }
    return slice;
}

// Out of sight at once, deleted once the event that led here is done (it may be a tap on it).
void retireView(QWidget *view) {
    // _show passes both of its views here although one or both may be null, so null is accepted.
    if (!view) return;
    view->hide();
    view->deleteLater();
}

// "Роли" with a left chevron, in the accent text colour: back to the list.
class BackRow : public QWidget {
public:
    BackRow(AppState &state, QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("GuildRoleBack"));
        setAccessibleName(l10n::tr("Роли"));
        setFixedHeight(gsr::kBackHeight);
        const ThemeTokens &t = *state.tokens();
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 8, 0);
        row->setSpacing(0);
        row->addWidget(new SvgIcon(
            {.path = QString::fromLatin1(guild_icons::kBack), .size = gsr::kBackChevron, .color = t.accentText}));
        auto *label = new TextBlock;
        label->setStyle(ts(t.accentText, {.size = gsr::kBackLabel, .weight = 500}));
        label->setText(l10n::tr("Роли"));
        label->setMaxLines(1);
        row->addWidget(label, 0, Qt::AlignVCenter);
        QPointer<AppState> guard(&state);
        _press = new KitPressable(
            state,
            [guard] {
                // Only clears the selection. The page notices the change through its observer and
                // puts the list back itself, so this row needs no link to the page.
                if (guard) guard->guilds().selectRole({});
            },
            inner, this);
        auto *column = new QHBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // Left alignment keeps the pressable as wide as its content, so the empty space beside it
        // does not react to taps.
        column->addWidget(_press, 0, Qt::AlignLeft);
    }
    KitPressable *press() const { return _press; }

private:
    KitPressable *_press = nullptr;
};

// The list: "Создать роль" with the right, then every role highest first.
QWidget *makeRoleList(AppState &state, const QString &guildId, const RolesSlice &slice) {
    QPointer<AppState> guard(&state);
    QList<QWidget *> children = {new KitTitle(state, l10n::tr("Роли"))};
    if (slice.canEdit) {
        // The new role is opened by the coroutine once the server agrees. Nothing is added to the
        // list here.
        children.append(new KitLinkRow(
            state, l10n::tr("Создать роль"), [guard, guildId] { createRoleAndOpen(guard, guildId); },
            QString::fromLatin1(guild_icons::kPlus), QColor::fromRgba(guildsettingst::kLinkPlate)));
    }
    children.append(new KitCaption(state, l10n::tr("Роли сервера")));
    for (const GuildRole &role : slice.roles) {
        // `role` refers to an entry of the slice, which is gone by the time of a tap, so the
        // closure keeps its own copy of the id.
        const QString id = role.id;
        children.append(new RoleLine(state, role, role.id == guildId, [guard, id] {
            // A tap only changes the selection; swapping the list for the editor is left to
            // RolesPage.
            if (guard) guard->guilds().selectRole(id);
        }));
    }
    children.append(new KitFooter(state, l10n::tr("Роль выше сильнее: управлять можно только ролями ниже своей. "
                                                  "@everyone — права по умолчанию для всех участников.")));
    auto *form = new KitForm(state, children);
    form->setObjectName(QStringLiteral("GuildRoleList"));
    return form;
}

// Sends the role as the snapshot holds it now with `edit` applied: quick taps on several controls
// each build on the one before, which the state already shows.
void editRole(const QPointer<AppState> &state, const QString &guildId, const QString &roleId,
              const std::function<RoleEdit(const GuildRole &)> &edit) {
    // Ends quietly when the state, the guild or the role is gone, since a tap may come from a
    // control whose role was just deleted.
    if (!state) return;
    const GuildSnapshot *snap = state->guilds().snapshots.find(guildId);
    if (!snap) return;
    for (const GuildRole &role : snap->roles) {
        if (role.id != roleId) continue;
        // The edit is a function of the role, not a ready value, so that it is worked out from the
        // role as found now and not from the one the editor was built with.
        state->guilds().updateRole(guildId, copyRole(role, edit(role)));
        // updateRole shows the new role at once, so the list being walked may already have
        // changed. The loop must not go on after it.
        return;
    }
}

// The editor of one role; values are re-applied in place as the role changes.
class RoleEditor : public QWidget {
public:
    // Builds the controls for one role with one set of rights. The closures capture the guard and
    // copies of the ids, because `role` and `guildId` are references that may not last beyond the
    // constructor.
    RoleEditor(AppState &state, const QString &guildId, const GuildRole &role, bool canEdit, QWidget *parent)
        : QWidget(parent),
          _roleId(role.id) {
        setObjectName(QStringLiteral("GuildRoleEditor"));
        // The default role has the guild's id. It gets only the permission switches: no name,
        // colour, display switches or deletion, so _name, _hoist and _mention stay null and
        // _swatches stays empty.
        const bool everyone = role.id == guildId;
        QPointer<AppState> guard(&state);
        const QString roleId = role.id;
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(new BackRow(state, this));
        _title = new KitTitle(state, everyone ? QStringLiteral("@everyone") : role.name);
        QList<QWidget *> children = {_title};
        if (!everyone) {
            children.append(new KitCaption(state, l10n::tr("Название")));
            _name = new FieldRow(state, {.key = QStringLiteral("role-name-") + roleId,
                                         .label = l10n::tr("Название роли"),
                                         .value = role.name,
                                         .enabled = canEdit,
                                         .maxLength = gsr::kNameMax,
                                         .onSave = [guard, guildId, roleId](QString text) {
                                             return saveRoleName(guard, guildId, roleId, std::move(text));
                                         }});
            children.append(_name);
            children.append(new KitCaption(state, l10n::tr("Цвет")));
            auto *wrap = new SwatchWrap;
            for (const QString &colour : rolePalette()) {
                // Left empty without the right to edit, which makes the swatch inert and faded.
                std::function<void()> tap;
                if (canEdit) {
                    tap = [guard, guildId, roleId, colour] {
                        editRole(guard, guildId, roleId,
                                 [colour](const GuildRole &) { return RoleEdit{.color = colour}; });
                    };
                }
                // Compared as exact strings, so a role whose colour is not in the palette has no
                // swatch selected.
                wrap->add(new Swatch(state, colour, role.color == colour, tap));
            }
            // Copies the list of pointers so that apply can reach the swatches; the wrap remains
            // their owner.
            _swatches = wrap->swatches();
            children.append(new KitFlushRow(QMarginsF(16, 14, 16, 14), wrap));
            children.append(new KitCaption(state, l10n::tr("Отображение")));
            _hoist = new SwitchRow(state, l10n::tr("Показывать отдельно в списке"),
                                   l10n::tr("Участники с этой ролью собираются в свою группу"), role.hoist, canEdit,
                                   [guard, guildId, roleId](bool on) {
                                       editRole(guard, guildId, roleId,
                                                [on](const GuildRole &) { return RoleEdit{.hoist = on}; });
                                   });
            _mention = new SwitchRow(
                state, l10n::tr("Разрешить упоминать роль"), l10n::tr("Любой участник может позвать всю роль через @"),
                role.mentionable, canEdit, [guard, guildId, roleId](bool on) {
                    editRole(guard, guildId, roleId, [on](const GuildRole &) { return RoleEdit{.mentionable = on}; });
                });
            children.append(_hoist);
            children.append(_mention);
        }
        for (const PermissionGroup &group : permissionGroups()) {
            children.append(new KitCaption(state, l10n::tr(group.title)));
            for (const PermissionRow &row : group.rows) {
                // Copied so that the closures hold the number itself rather than a reference to
                // the table's row.
                const qint64 bit = row.bit;
                auto *sw =
                    new SwitchRow(state, l10n::tr(row.label), *row.description ? l10n::tr(row.description) : QString(),
                                  (role.perms & bit) != 0, canEdit, [guard, guildId, roleId, bit](bool on) {
                                      editRole(guard, guildId, roleId, [on, bit](const GuildRole &r) {
                                          // Sets or clears this one bit and leaves the others.
                                          // From perms 16, switching on 64 gives 80, and switching
                                          // off 16 after that gives 64, because `r` is the role as
                                          // already updated by the first tap.
                                          return RoleEdit{.perms = on ? (r.perms | bit) : (r.perms & ~bit)};
                                      });
                                  });
                // Remembers which bit each switch stands for, so that apply can refresh them
                // without walking the table again.
                _perms.append({bit, sw});
                children.append(sw);
            }
        }
        if (!everyone && canEdit) {
            children.append(new KitSpacer);
            children.append(new ConfirmRow(state, l10n::tr("Удалить роль"), l10n::tr("Нажмите ещё раз, чтобы удалить"),
                                           [guard, guildId, roleId] {
                                               if (!guard) return;
                                               guard->guilds().deleteRole(guildId, roleId);
                                               // Clearing the selection returns the page to the
                                               // list without looking at the outcome of the
                                               // deletion.
                                               guard->guilds().selectRole({});
                                           }));
        }
        column->addWidget(new KitForm(state, children, this));
    }
    const QString &roleId() const { return _roleId; }
    // Refreshes the existing controls without sending anything. Of the controls only the name
    // field takes canEdit here; the swatches, the switches and the deletion row had it fixed in
    // the constructor. That is why RolesPage makes a new editor when the rights change.
    void apply(const GuildRole &role, bool everyone, bool canEdit) {
        _title->setTitle(everyone ? QStringLiteral("@everyone") : role.name);
        // These pointers are null in the editor of @everyone.
        if (_name) _name->apply(role.name, canEdit);
        for (Swatch *swatch : std::as_const(_swatches)) swatch->setSelected(swatch->color() == role.color);
        if (_hoist) _hoist->setValue(role.hoist);
        if (_mention) _mention->setValue(role.mentionable);
        for (const auto &[bit, sw] : std::as_const(_perms)) sw->setValue((role.perms & bit) != 0);
    }

private:
    QString _roleId;
    KitTitle *_title = nullptr;
    FieldRow *_name = nullptr;
    QList<Swatch *> _swatches;
    SwitchRow *_hoist = nullptr;
    SwitchRow *_mention = nullptr;
    QList<std::pair<qint64, SwitchRow *>> _perms;
};

// Holds at most one view at a time, the list or the editor. Taps inside a view change only
// GuildState; the observer then reads a fresh slice and _apply decides whether to refresh the view
// or replace it.
class RolesPage : public QWidget {
public:
    RolesPage(AppState &state, QString guildId, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _guildId(std::move(guildId)) {
        setObjectName(QStringLiteral("GuildRolesPage:") + _guildId);
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(0);
        // This stretch stays last in the column. Views are inserted above it, which keeps them at
        // the top when the page is taller than they are.
        _column->addStretch(1);
        // Followed through the guild's key and the selected role: the list, the editor and the
        // rights are worked out only when one of them changed.
        observeSlice(
            this, &state,
            [id = _guildId](const AppState &s) {
                // The observer hands over a const state, and the cast is there to reach guilds(),
                // which is only read from here.
                const GuildState &g = const_cast<AppState &>(s).guilds();
                return std::pair(guildKey(g, id), g.selectedRoleId);
            },
            [this](const std::pair<GuildKey, std::optional<QString>> &) {
                // The observed pair serves only as the signal. The slice is read again from the
                // state, because the pair does not hold the roles themselves.
                _apply(rolesSlice(_state.guilds(), _guildId));
            });
    }

private:
    void _apply(const RolesSlice &slice) {
        if (!slice.present) {
            _show(nullptr);
            // Forgets the last drawing, so that when the guild returns it is compared with an
            // empty slice and a new view is built.
            _shown = {};
            return;
        }
        if (slice.open) {
            const bool everyone = slice.open->id == _guildId;
            // The editor is kept only for the same role with the same rights. Refreshing it in
            // place spares the controls, so a change to the role does not destroy the name field
            // while someone is typing in it.
            if (_editor && _editor->roleId() == slice.open->id && _shown.open && _shown.canEdit == slice.canEdit) {
                _editor->apply(*slice.open, everyone, slice.canEdit);
            } else {
                auto *editor = new RoleEditor(_state, _guildId, *slice.open, slice.canEdit, nullptr);
                _show(editor);
                // Must follow _show, which clears both pointers; set earlier, the new editor would
                // be retired at once.
                _editor = editor;
            }
        } else if (!_list || _shown.open || _shown.roles != slice.roles || _shown.canEdit != slice.canEdit) {
            // The list has no refresh in place: any difference in the roles or the rights builds
            // it anew. When neither changed and it is already on show, it is left alone.
            QWidget *list = makeRoleList(_state, _guildId, slice);
            _show(list);
            _list = list;
        }
        // Stored last, because the tests above compare the new slice with the previous one.
        _shown = slice;
    }
    // Retires whatever is on show and leaves both pointers null, so the caller records the new
    // view in the right one. With null it only empties the page.
    void _show(QWidget *view) {
        retireView(_editor);
        retireView(_list);
        _editor = nullptr;
        _list = nullptr;
        if (!view) return;
        // Index 0 puts the view above the stretch. The retired one may still be in the column
        // until its deferred deletion, but it is hidden and takes no space.
        _column->insertWidget(0, view);
        view->show();
    }

    AppState &_state;
    QString _guildId;
    QVBoxLayout *_column = nullptr;
    // These become null by themselves if a view is destroyed elsewhere, for instance along with
    // its parent.
    QPointer<RoleEditor> _editor;
    QPointer<QWidget> _list;
    // The slice last drawn, empty until the first one arrives.
    RolesSlice _shown;
};

}  // namespace

// The caller sees only a plain QWidget; the page follows the state by itself, so no further calls
// are needed to keep it current.
QWidget *makeRolesPage(AppState &state, const QString &guildId, QWidget *parent) {
    return new RolesPage(state, guildId, parent);
}

}  // namespace guildsettings
