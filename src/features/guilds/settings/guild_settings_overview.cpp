// The guild settings screen's overview page: icon, name, description, public tag, the invite
// link and the owner's deletion, and the save steps behind its fields.

#include "features/guilds/settings/guild_settings_internal.h"

#include "features/guilds/settings/guild_settings_tokens.h"

#include "app/window_media.h"
#include "features/guilds/guild_icon_pick.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/guild_state.h"
#include "theme/theme_tokens.h"
#include "util/identity.h"
#include "util/text_style.h"
#include "util/tolvar_links.h"
#include "widgets/grad_avatar.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_rows.h"
#include "widgets/slice_builder.h"
#include "widgets/text_block.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <tuple>

namespace guild_settings_overview {
// Sizes, limits and the link glyph sit in their own namespace, which the code below reaches
// through the short alias gso.
inline constexpr double kIcon = 56;
inline constexpr double kNameSize = 17;
inline constexpr double kIconLinkSize = 14.5;
inline constexpr int kNameMax = 100;
inline constexpr int kDescMax = 1000;
inline constexpr int kDescLines = 3;
inline constexpr int kTagMax = 32;
inline constexpr char kLinkIcon[] =
    "M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 "
    "0 0 0 5.7 5.7l1-1";
}  // namespace guild_settings_overview

namespace guildsettings {

namespace gso = guild_settings_overview;

// A nameless guild is treated as "?", so displayFor has text to derive the initials and gradient
// from. The initials scale with the icon: a size of 56 gives a font of 0.34 * 56 = 19.04. An empty
// iconUrl is passed on as nullopt, so "no picture" never travels as an empty address.
GradAvatarArgs guildIconArgs(const Guild &guild, double size, AvatarPhotoSource *photos) {
    const Identity identity = displayFor(guild.name.isEmpty() ? QStringLiteral("?") : guild.name);
    return GradAvatarArgs{.av = identity.gradient,
                          .txt = identity.initials,
                          .size = size,
                          .fontSize = 0.34 * size,
                          .avatarUrl = guild.iconUrl.isEmpty() ? std::nullopt : std::optional<QString>(guild.iconUrl),
                          .photos = photos};
}

// Drops the first @ wherever it stands: "@abc" becomes "abc", "@@abc" becomes "@abc", and a tag
// without one comes back unchanged. It serves both directions, the stored username on its way into
// the field and the typed text in saveTag, because the field draws its own fixed @.
QString shownTag(const QString &username) {
    const qsizetype at = username.indexOf(u'@');
    if (at < 0) return username;
    QString out = username;
    out.remove(at, 1);
    return out;
}

// Turns the answer of setUsername into the message for the field. No answer means success, and an
// answer outside these three codes also yields no message.
std::optional<QString> tagError(const std::optional<QString> &answer) {
    if (!answer) return std::nullopt;
    if (*answer == QLatin1String("taken")) return l10n::tr("Имя уже занято");
    if (*answer == QLatin1String("invalid")) return l10n::tr("От 3 символов: латиница, цифры и подчёркивания");
    if (*answer == QLatin1String("error")) return l10n::tr("Не удалось обновить");
    return std::nullopt;
}

// The arguments are taken by value so they live in the coroutine frame and survive the wait,
// whatever happens to the field that started it. A returned string is the message for a refused
// save and nullopt means there is nothing to report. A name made only of spaces counts as empty
// and is never sent.
QCoro::Task<std::optional<QString>> saveName(QPointer<AppState> state, QString guildId, QString text) {
    if (text.trimmed().isEmpty()) co_return l10n::tr("Название не может быть пустым");
    // A refusal is the state's own toast; the field keeps what was typed.
    if (state) co_await state->guilds().renameGuild(guildId, text);
    co_return std::nullopt;
}

// An empty description is allowed, so nothing is checked first and the field gets no message from
// this step.
QCoro::Task<std::optional<QString>> saveDescription(QPointer<AppState> state, QString guildId, QString text) {
    if (state) co_await state->guilds().setDescription(guildId, text);
    co_return std::nullopt;
}

// Trims before removing the @, so " @abc " is sent as "abc". Of the three field saves, this is the
// one that turns the state's answer into a message under tagError's rules.
QCoro::Task<std::optional<QString>> saveTag(QPointer<AppState> state, QString guildId, QString text) {
    // An empty slug is sent as it is: it makes the guild reachable by invitation only.
    const QString slug = shownTag(text.trimmed());
    if (!state) co_return std::nullopt;
    const std::optional<QString> answer = co_await state->guilds().setUsername(guildId, slug);
    co_return tagError(answer);
}

// Asks the state for an invite on each tap. The clipboard is touched only once a token has
// arrived, so a failed request leaves its earlier content alone.
QCoro::Task<> copyInvite(QPointer<AppState> state, QString guildId) {
    if (!state) co_return;
    const std::optional<InviteLink> invite = co_await state->guilds().createInvite(guildId);
    // The state may have been destroyed during the wait, so the pointer is tested again before the
    // toast.
    if (!state) co_return;
    if (!invite) {
        state->showToast(l10n::tr("Не удалось создать приглашение"));
        co_return;
    }
    QGuiApplication::clipboard()->setText(tolvarLink(invite->token));
    state->showToast(l10n::tr("Ссылка скопирована"));
}

// Remembers who was signed in before the request, so that a late failure is not shown to another
// account. If A asks and B is signed in when the answer comes, the two ids differ and no toast
// appears.
QCoro::Task<> deleteGuildReporting(QPointer<AppState> state, QString guildId) {
    if (!state) co_return;
    // Captures the coroutine's own parameter by reference and dereferences it unchecked, so each
    // call must come after a test of state; the condition at the end keeps that order. With nobody
    // signed in it gives an empty string.
    const auto account = [&state] { return state->auth().user ? state->auth().user->id : QString(); };
    const QString before = account();
    const bool deleted = co_await state->guilds().deleteGuild(guildId);
    // A refusal is reported only as false: without a word the guild would stay with no reason.
    if (!deleted && state && account() == before) state->showToast(l10n::tr("Не удалось удалить сервер"));
}

namespace {

// Everything the page redraws from, copied by value so that no pointer into the snapshot is kept.
// The defaulted equality lets two readings be compared whole, and the default value stands for a
// guild that has no snapshot.
struct OverviewSlice {
    bool present = false;
    Guild guild;
    bool canEdit = false;
    bool operator==(const OverviewSlice &) const = default;
};

OverviewSlice overviewSlice(AppState &state, const QString &guildId) {
    GuildState &g = state.guilds();
    const GuildSnapshot *snap = g.snapshots.find(guildId);
    if (!snap) return {};
    return {true, snap->guild, g.canManageGuild(guildId)};
}

// The page's head: the guild's icon and name, and the icon change when allowed.
class OverviewHead : public QWidget {
public:
    // Only the layout and the fixed texts are set here. The avatar, the name and the text styles
    // wait for apply.
    OverviewHead(AppState &state, QString guildId, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _guildId(std::move(guildId)) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(14);
        _icon = new GradAvatar({}, this);
        _icon->setFixedSize(int(gso::kIcon), int(gso::kIcon));
        row->addWidget(_icon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        _name = new TextBlock(this);
        _name->setMaxLines(2);
        texts->addWidget(_name);
        _change = new TextBlock(this);
        _change->setText(l10n::tr("Сменить иконку"));
        _change->setMaxLines(1);
        // The link text is the content of the pressable, so hiding _pick in apply hides the text
        // and its tap area together.
        _pick = new KitPressable(
            state, [this] { pickGuildIcon(this, _guildId); }, _change, this);
        texts->addWidget(_pick);
        row->addLayout(texts, 1);
    }
    // Styles are set again on each call because their colours come from the tokens current at that
    // moment.
    void apply(const Guild &guild, bool canEdit) {
        const ThemeTokens &t = *_state.tokens();
        _icon->setArgs(guildIconArgs(guild, gso::kIcon, avatarPhotosFor(this)));
        _name->setStyle(ts(t.text, {.size = gso::kNameSize, .weight = 600}));
        _name->setText(guild.name);
        _change->setStyle(ts(t.accentText, {.size = gso::kIconLinkSize, .weight = 600}));
        // Without the right to edit, the link is hidden rather than dimmed.
        _pick->setVisible(canEdit);
    }

private:
    // Kept as a plain reference, so the widget must not outlive the state.
    AppState &_state;
    QString _guildId;
    GradAvatar *_icon = nullptr;
    TextBlock *_name = nullptr;
    TextBlock *_change = nullptr;
    KitPressable *_pick = nullptr;
};

}  // namespace

QWidget *makeOverviewPage(AppState &state, const QString &guildId, QWidget *parent) {
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("GuildOverviewPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    const OverviewSlice first = overviewSlice(state, guildId);
    // With no snapshot the caller still gets a valid widget, but an empty one: no fields are made
    // and no observer is set up.
    if (!first.present) return page;
    const Guild &guild = first.guild;
    // The closures below can run long after this function returns, so they hold the state through
    // this pointer, which turns null when the state is destroyed.
    QPointer<AppState> guard(&state);

    auto *head = new OverviewHead(state, guildId, nullptr);
    // Captures locals by reference, so it may be called only while this function runs. The save
    // steps passed in are kept by the rows, which is why those capture the guard and the id by
    // value.
    auto field = [&](const char *prefix, QString label, QString value, QString fixed, int lines, int max,
                     FieldSave save) {
        // The key joins the field's prefix and the guild id, for example "name-" and "42" into
        // "name-42", so it differs between fields and between guilds.
        return new FieldRow(state, {.key = QString::fromLatin1(prefix) + guildId,
                                    .label = std::move(label),
                                    .value = std::move(value),
                                    .enabled = first.canEdit,
                                    .prefix = std::move(fixed),
                                    .maxLines = lines,
                                    .maxLength = max,
                                    .onSave = std::move(save)});
    };
    FieldRow *name = field("name-", l10n::tr("Название"), guild.name, {}, 1, gso::kNameMax,
                           [guard, guildId](QString text) { return saveName(guard, guildId, std::move(text)); });
    FieldRow *desc = field("desc-", l10n::tr("Описание"), guild.description, {}, gso::kDescLines, gso::kDescMax,
                           [guard, guildId](QString text) { return saveDescription(guard, guildId, std::move(text)); });
    FieldRow *tag =
        field("tag-", l10n::tr("@тег сервера"), shownTag(guild.username), QStringLiteral("@"), 1, gso::kTagMax,
              [guard, guildId](QString text) { return saveTag(guard, guildId, std::move(text)); });

    // The order of this list is the order on the page.
    QList<QWidget *> children = {
        new KitTitle(state, l10n::tr("Сервер")),
        new KitFlushRow(QMarginsF(16, 12, 16, 12), head),
        name,
        desc,
        new KitCaption(state, l10n::tr("Адрес")),
        tag,
        new KitFooter(state, l10n::tr("По @тегу сервер находят в поиске и вступают без ссылки. Пустой тег делает "
                                      "сервер закрытым: только по приглашению.")),
        new KitCaption(state, l10n::tr("Приглашения")),
        new KitLinkRow(
            state, l10n::tr("Скопировать ссылку-приглашение"), [guard, guildId] { copyInvite(guard, guildId); },
            QString::fromLatin1(gso::kLinkIcon), QColor::fromRgba(guildsettingst::kLinkPlate)),
    };
    // This depends on ownership, not on canEdit: a member who may edit the guild without owning it
    // does not get the deletion row.
    if (guild.iAmOwner) {
        children.append(new KitSpacer);
        children.append(new ConfirmRow(state, l10n::tr("Удалить сервер"),
                                       l10n::tr("Нажмите ещё раз: сервер удалится для всех"), [guard, guildId] {
                                           if (!guard) return;
                                           // The deletion is started, not awaited, so the settings
                                           // close without waiting for the server. A failure can
                                           // still be told afterwards, since the toast goes
                                           // through the state and not through this page.
                                           deleteGuildReporting(guard, guildId);
                                           if (guard) guard->guilds().closeSettings();
                                       }));
        children.append(new KitFooter(state, l10n::tr("Каналы, сообщения и роли удаляются без возможности вернуть.")));
    }
    column->addWidget(new KitForm(state, children, page));
    column->addStretch(1);

    QPointer<FieldRow> nameRow(name), descRow(desc), tagRow(tag);
    // The selector is handed a const state while overviewSlice needs a mutable one to reach
    // guilds(), hence the cast.
    observeSlice(
        page, &state, [guildId](const AppState &s) { return overviewSlice(const_cast<AppState &>(s), guildId); },
        [head, nameRow, descRow, tagRow](const OverviewSlice &slice) {
            // If the guild's snapshot goes away, the page keeps the values it last showed.
            if (!slice.present) return;
            // Nothing else fills the head, so its icon and name depend on this call.
            head->apply(slice.guild, slice.canEdit);
            if (nameRow) nameRow->apply(slice.guild.name, slice.canEdit);
            if (descRow) descRow->apply(slice.guild.description, slice.canEdit);
            if (tagRow) tagRow->apply(shownTag(slice.guild.username), slice.canEdit);
        });
    return page;
}

}  // namespace guildsettings
