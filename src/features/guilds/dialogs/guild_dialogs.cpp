// The guild dialogs in the guild dialog frame: the name prompts and danger confirmations, the
// category and channel menus, the move-channel dialog and the channel permissions dialog. The
// invite dialog lives in guild_invite_dialog.cpp, the avatar actions in guild_channel_avatar.cpp.

#include "features/guilds/dialogs/guild_dialogs.h"

#include "features/guilds/dialogs/guild_dialog_parts.h"
#include "features/guilds/dialogs/guild_dialogs_metrics.h"
#include "features/guilds/guild_icons.h"
#include "features/guilds/guild_kit.h"
#include "features/modals/chat_admin/mod_kit.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "util/log.h"
#include "widgets/kit_controls.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"
#include "widgets/svg_icon.h"

#include <QPointer>

#include <algorithm>
#include <memory>

namespace guilddialogs {

// The overwrite that counts is the role entry whose target id equals the guild id; entries for
// other roles or targets are skipped. The first match decides, and without one the result is
// false, so sending counts as allowed.
bool sendDenied(const QList<Overwrite> &overwrites, const QString &guildId) {
    for (const Overwrite &o : overwrites)
        if (o.targetId == guildId && o.targetType == QLatin1String("role"))
            return (o.deny & guild_dialogs_metrics::kSendMessages) != 0;
    return false;
}

// Works out the new deny bits from the current ones, changing the send bit alone. With S for that
// bit and X for another denied one: X|S becomes X when sending is allowed, X becomes X|S when it
// is denied, and a channel without a matching entry gives 0 or S.
qint64 sendDenyBits(const QList<Overwrite> &overwrites, const QString &guildId, bool allowSend) {
    qint64 deny = 0;
    for (const Overwrite &o : overwrites)
        if (o.targetId == guildId && o.targetType == QLatin1String("role")) {
            // Takes the first match, as sendDenied() does, so the switch and the bits written back
            // rest on the same entry.
            deny = o.deny;
            break;
        }
    return allowSend ? deny & ~guild_dialogs_metrics::kSendMessages : deny | guild_dialogs_metrics::kSendMessages;
}

}  // namespace guilddialogs

namespace guild_dialogs {

namespace m = guild_dialogs_metrics;

using Submit = std::function<QCoro::Task<bool>(QString name, QString kind)>;

/// The name prompt's content: title, field, the kinds when asked for, and the button that fires
/// on press (taking no focus, so the field keeps it). The controller lives as long as the content,
/// which the dialog deletes after it has closed.
class NamePrompt : public GuildDialogColumn {
public:
    // A rename passes the current name as initial text. Without withKind there is no switch and
    // _kind stays "text"; it is still handed to the submit function, and the callers that have no
    // use for it ignore it.
    NamePrompt(AppState &state, GuildDialog *frame, Submit submit, const QString &title, const QString &action,
               const QString &initial, bool withKind)
        : GuildDialogColumn(12),
          _frame(frame),
          _submit(std::move(submit)),
          _controller(std::make_unique<KitTextController>(initial)) {
        setObjectName(QStringLiteral("GuildNamePrompt"));
        add(guild_dialog_parts::title(state, title));
        _field = new ModTextField(state, *_controller, l10n::tr("Название"));
        _field->setObjectName(QStringLiteral("GuildNameField"));
        add(_field);
        if (withKind) {
            _kinds = new KitSegmented<QString>(state,
                                               {{QStringLiteral("text"), l10n::tr("Текстовый")},
                                                {QStringLiteral("voice"), l10n::tr("Голосовой")},
                                                {QStringLiteral("news"), l10n::tr("Анонсы")}},
                                               _kind, [this](const QString &kind) {
                                                   // Kept in a member because the kind is read at
                                                   // submit time, not when the switch is pressed.
                                                   _kind = kind;
                                                   _kinds->setValue(kind);
                                               });
            _kinds->setObjectName(QStringLiteral("GuildChannelKinds"));
            add(_kinds);
        }
        // An empty action means the default label "Создать", which the two create prompts rely on.
        _button = new guild_dialog_parts::ActionButton(state, action.isEmpty() ? l10n::tr("Создать") : action,
                                                       [this] { _run(); });
        _button->setObjectName(QStringLiteral("GuildNameSubmit"));
        add(_button);
    }
    // The controller is a member and would be destroyed before the QWidget base got round to
    // deleting the child field.
    ~NamePrompt() override {
        // The field refers to the controller: it goes first.
        delete _field;
    }

    KitTextController &controller() const { return *_controller; }
    const QString &kind() const { return _kind; }
    bool busy() const { return _busy; }

private:
    // Gives the button a plain void callback. The task is dropped, and the coroutine runs on by
    // itself after its first wait.
    void _run() { _submitName(); }
    QCoro::Task<> _submitName() {
        const QString name = _controller->value().text.trimmed();
        // A blank name does nothing, and a second press while the first request runs is ignored,
        // so one press cannot create two channels.
        if (name.isEmpty() || _busy) co_return;
        _busy = true;
        // Both are taken before the wait, because the prompt and its dialog can be closed and
        // deleted while the request runs.
        QPointer<NamePrompt> self(this);
        QPointer<GuildDialog> frame(_frame);
        bool ok = false;
        try {
            // The copy lives in the coroutine's own frame. If the prompt is deleted during the
            // wait, _submit goes with it, but the function and what it captured stay alive until
            // the task has finished.
            const Submit submit = _submit;
            QCoro::Task<bool> task = submit(name, _kind);
            ok = co_await std::move(task);
        } catch (const std::exception &e) {
            qCWarning(lcView) << "guild name prompt failed" << e.what();
        }
        // Must come before _busy is touched, as the resumed coroutine may belong to a deleted
        // prompt.
        if (!self) co_return;
        _busy = false;
        // A false result or an exception leaves the dialog open with the typed name in place,
        // ready for another try.
        if (ok && frame) frame->close();
    }

    QPointer<GuildDialog> _frame;
    Submit _submit;
    std::unique_ptr<KitTextController> _controller;
    ModTextField *_field = nullptr;
    KitSegmented<QString> *_kinds = nullptr;
    guild_dialog_parts::ActionButton *_button = nullptr;
    QString _kind = QStringLiteral("text");
    bool _busy = false;
};

// Shared by the create and rename dialogs, which differ in their texts and in the submit function.
// It gives null when the context is null or has no AppState, and when the dialog could not be
// opened.
GuildDialog *showNamePrompt(QWidget *context, Submit submit, const QString &title, const QString &action = {},
                            const QString &initial = {}, bool withKind = false) {
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!state) return nullptr;
    auto *dialog = new GuildDialog(*state, title, m::kPromptWidth);
    // Watches the dialog across the opening call, so that one deleted in the meantime is returned
    // as null and not as a stale pointer.
    QPointer<GuildDialog> frame(dialog);
    dialog->setContent(new NamePrompt(*state, dialog, std::move(submit), title, action, initial, withKind));
    return openGuildDialog(context, dialog) ? frame.data() : nullptr;
}

/// Runs `write`, showing `failure` as a toast when it gives false.
QCoro::Task<> toastOnFalse(QPointer<AppState> state, QCoro::Task<bool> write, QString failure) {
    // Starts as false, so a write that throws shows the same toast as one that reports failure.
    // The parameters are taken by value because the caller has returned long before the write
    // ends.
    bool ok = false;
    try {
        ok = co_await std::move(write);
    } catch (const std::exception &e) {
        qCWarning(lcView) << "guild write failed" << e.what();
    }
    // The app state may be gone after the wait, and with it the place to show a toast.
    if (!ok && state) state->showToast(failure);
}

/// The danger confirmation: title, body and one red "Удалить" that closes the dialog, then acts.
/// A tap outside is the cancel.
GuildDialog *showDangerConfirm(QWidget *context, const QString &body, std::function<void()> action,
                               const QString &title) {
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!state) return nullptr;
    auto *dialog = new GuildDialog(*state, title, m::kPromptWidth);
    QPointer<GuildDialog> frame(dialog);
    // Built without spacing of its own; the gaps are added one by one because the one under the
    // title and the one above the button have separate sizes.
    auto *column = new GuildDialogColumn(0);
    column->setObjectName(QStringLiteral("GuildDangerConfirm"));
    column->add(guild_dialog_parts::title(*state, title));
    column->addSpacing(m::kTitleGap);
    column->add(guild_dialog_parts::text(*state, body, m::kBody, guild_dialog_parts::Tone::dim));
    column->addSpacing(m::kButtonGap);
    auto *button = new guild_dialog_parts::ActionButton(
        *state, l10n::tr("Удалить"),
        [frame, action] {
            // Closing comes first, so the dialog does not stay up waiting for the deletion. Its
            // failure therefore has to be reported elsewhere, which the callers do with a toast.
            if (frame) frame->close();
            if (action) action();
        },
        m::kRed);
    button->setObjectName(QStringLiteral("GuildDangerButton"));
    column->add(button);
    dialog->setContent(column);
    return openGuildDialog(context, dialog) ? frame.data() : nullptr;
}

// The pieces join with the name in quotation marks: "Канал", "общий" and "будет удалён." give
// "Канал «общий» будет удалён.".
QString confirmBody(const QString &word, const QString &name, const QString &sentence) {
    return word + QStringLiteral(" «") + name + QStringLiteral("» ") + sentence;
}

// The common shape of the rows that carry an icon. Without a titleColor the title keeps the row's
// own colour, as in the two menus; the move dialog passes red so that its delete row stands out.
KitRow *menuRow(AppState &state, const char *icon, QColor plate, const QString &title, std::function<void()> tap,
                std::optional<QColor> titleColor = std::nullopt, QWidget *trailing = nullptr) {
    auto *row = new KitRow(state, KitRowArgs{.icon = QString::fromLatin1(icon),
                                             .iconColor = plate,
                                             .title = title,
                                             .trailing = trailing,
                                             .onTap = std::move(tap),
                                             .titleColor = titleColor});
    row->setObjectName(QStringLiteral("GuildDialogRow"));
    row->setAccessibleName(title);
    return row;
}

/// Wraps `action` so that the row closes the dialog first.
std::function<void()> closingFirst(QPointer<GuildDialog> frame, std::function<void()> action) {
    // The dialog is held weakly, so the row still acts if it has already gone. The action is
    // called without a check and must not be empty. This suits callers whose dialog exists before
    // their rows; the menus build the rows first and use their own version.
    return [frame, action = std::move(action)] {
        if (frame) frame->close();
        action();
    };
}

// Takes finished rows and creates the dialog around them, so a row cannot know its dialog when it
// is made. That is why both menus give their rows a slot that is filled after this returns.
GuildDialog *showMenu(QWidget *context, AppState &state, const QString &label, QList<QWidget *> rows) {
    auto *dialog = new GuildDialog(state, label, m::kMenuWidth);
    auto *column = new GuildDialogColumn;
    column->setObjectName(QStringLiteral("GuildRowMenu"));
    column->add(new KitForm(state, std::move(rows)));
    dialog->setContent(column);
    QPointer<GuildDialog> frame(dialog);
    return openGuildDialog(context, dialog) ? frame.data() : nullptr;
}

// An empty categoryId moves the channel out of its category. The arguments are values because the
// row that started the move may be deleted before the coroutine ends.
QCoro::Task<> moveThenClose(QPointer<AppState> state, QPointer<GuildDialog> frame, QString guildId, QString channelId,
                            QString categoryId) {
    if (!state) co_return;
    try {
        co_await state->guilds().moveChannel(guildId, channelId, categoryId);
    } catch (const std::exception &e) {
        qCWarning(lcView) << "channel move failed" << e.what();
    }
    // Also reached when the move threw, so the dialog closes either way. The state is not used
    // after the wait, which leaves the dialog as the one thing to check.
    if (frame) frame->close();
}

/// The permissions dialog's content: the switch, busy-guarded; a change sends the everybody
/// role's deny bits with only the send bit changed, then closes the dialog.
class SendPermissions : public GuildDialogColumn {
public:
    // Keeps the overwrites as they were when the dialog opened; _change() works out the new bits
    // from that copy.
    SendPermissions(AppState &state, GuildDialog *frame, QString guildId, QString channelId,
                    QList<Overwrite> overwrites)
        : GuildDialogColumn(0),
          _state(state),
          _frame(frame),
          _guildId(std::move(guildId)),
          _channelId(std::move(channelId)),
          _overwrites(std::move(overwrites)) {
        setObjectName(QStringLiteral("GuildSendPermissions"));
        add(guild_dialog_parts::title(state, l10n::tr("Разрешения")));
        addSpacing(6);
        add(guild_dialog_parts::text(state, l10n::tr("Что разрешено участникам в этом канале"), m::kSubtitle,
                                     guild_dialog_parts::Tone::dim));
        addSpacing(14);
        // The switch shows the opposite of the stored bit: on means that sending is not denied.
        _toggle = new ModToggleRow(state, l10n::tr("Писать сообщения"),
                                   !guilddialogs::sendDenied(_overwrites, _guildId), [this](bool on) { _change(on); });
        _toggle->setObjectName(QStringLiteral("GuildSendToggle"));
        add(_toggle);
    }
    ModToggleRow *toggle() const { return _toggle; }

private:
    QCoro::Task<> _change(bool on) {
        // Flipping the switch again during a request sends nothing.
        if (_busy) co_return;
        _busy = true;
        QPointer<SendPermissions> self(this);
        QPointer<GuildDialog> frame(_frame);
        try {
            // The guild id is passed twice: first to name the guild, and last as the target,
            // matching the role entry that sendDenied() looks for. The deny bits are worked out
            // before the wait, while the members are certain to exist.
            co_await _state.guilds().setChannelOverwrite(
                _guildId, _channelId, guilddialogs::sendDenyBits(_overwrites, _guildId, on), _guildId);
        } catch (const std::exception &e) {
            qCWarning(lcView) << "channel overwrite failed" << e.what();
        }
        if (!self) co_return;
        _busy = false;
        // Closes after a logged failure as well, so the next opening loads the overwrites anew
        // instead of going on from this copy.
        if (frame) frame->close();
    }

    AppState &_state;
    QPointer<GuildDialog> _frame;
    QString _guildId, _channelId;
    QList<Overwrite> _overwrites;
    ModToggleRow *_toggle = nullptr;
    bool _busy = false;
};

}  // namespace guild_dialogs

// ---- Prompts and confirmations ------------------------------------------------------------------

GuildDialog *showCreateChannelDialog(QWidget *context, QString guildId, QString categoryId) {
    // The widget is what leads to the AppState; a null one, or one without a state, opens nothing
    // and gives null. The other dialogs here start with the same test.
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!state) return nullptr;
    // The submit function keeps this plain pointer, so the app state has to outlive the prompt.
    // The same holds for the category and rename prompts below.
    GuildState *g = &state->guilds();
    return guild_dialogs::showNamePrompt(
        context,
        [g, guildId, categoryId](QString name, QString kind) {
            // Hands back the task itself; the prompt awaits it and closes if it gives true.
            return g->createChannel(guildId, name, kind, categoryId);
        },
        l10n::tr("Создать канал"), {}, {}, true);
}

// Leaves the action, the initial text and the kind switch at their defaults; the kind the prompt
// still passes is ignored.
GuildDialog *showCreateCategoryDialog(QWidget *context, QString guildId) {
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!state) return nullptr;
    GuildState *g = &state->guilds();
    return guild_dialogs::showNamePrompt(
        context, [g, guildId](QString name, QString) { return g->createCategory(guildId, name); },
        l10n::tr("Создать категорию"));
}

// The current name fills the field. The prompt does not compare the result with it, so saving the
// name unchanged still sends a rename.
GuildDialog *showRenameGuildDialog(QWidget *context, QString currentName, QString guildId) {
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!state) return nullptr;
    GuildState *g = &state->guilds();
    return guild_dialogs::showNamePrompt(
        context, [g, guildId](QString name, QString) { return g->renameGuild(guildId, name); },
        l10n::tr("Название сервера"), l10n::tr("Сохранить"), currentName);
}

// The ids and the name are all QString, so the compiler will not notice swapped arguments. Here
// the guild id comes last, while renameCategory wants it first.
GuildDialog *showRenameCategoryDialog(QWidget *context, QString categoryId, QString currentName, QString guildId) {
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!state) return nullptr;
    GuildState *g = &state->guilds();
    return guild_dialogs::showNamePrompt(
        context,
        [g, guildId, categoryId](QString name, QString) { return g->renameCategory(guildId, categoryId, name); },
        l10n::tr("Название категории"), l10n::tr("Сохранить"), currentName);
}

// Takes its arguments in the order of the category version: own id, current name, guild id.
GuildDialog *showRenameChannelDialog(QWidget *context, QString channelId, QString currentName, QString guildId) {
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!state) return nullptr;
    GuildState *g = &state->guilds();
    return guild_dialogs::showNamePrompt(
        context, [g, guildId, channelId](QString name, QString) { return g->renameChannel(guildId, channelId, name); },
        l10n::tr("Название канала"), l10n::tr("Сохранить"), currentName);
}

GuildDialog *showDeleteGuildCategoryDialog(QWidget *context, QString categoryId, QString name, QString guildId) {
    // Held weakly because the confirmation may be answered much later; the lambda below tests it
    // again at that moment.
    QPointer<AppState> state(context ? AppState::of(context) : nullptr);
    if (!state) return nullptr;
    const QString body =
        guild_dialogs::confirmBody(l10n::tr("Категория"), name,
                                   l10n::tr("будет удалена. Каналы из неё останутся и переместятся в начало списка."));
    return guild_dialogs::showDangerConfirm(
        context, body,
        [state, guildId, categoryId] {
            // The deletion starts here, after the confirmation has been closed, and toastOnFalse()
            // follows it to its end. Until the red button is pressed nothing is sent.
            if (state)
                guild_dialogs::toastOnFalse(state, state->guilds().deleteCategory(guildId, categoryId),
                                            l10n::tr("Не удалось удалить категорию"));
        },
        l10n::tr("Удалить категорию"));
}

// Works like the category version, but the text warns that the messages go too, whereas deleting a
// category keeps its channels.
GuildDialog *showDeleteGuildChannelDialog(QWidget *context, QString channelId, QString name, QString guildId) {
    QPointer<AppState> state(context ? AppState::of(context) : nullptr);
    if (!state) return nullptr;
    const QString body =
        guild_dialogs::confirmBody(l10n::tr("Канал"), name, l10n::tr("будет удалён. Сообщения в нём пропадут."));
    return guild_dialogs::showDangerConfirm(
        context, body,
        [state, guildId, channelId] {
            // Tests the state before reaching through it for the write; toastOnFalse() gets its
            // own weak pointer for the time after the wait.
            if (state)
                guild_dialogs::toastOnFalse(state, state->guilds().deleteChannel(guildId, channelId),
                                            l10n::tr("Не удалось удалить канал"));
        },
        l10n::tr("Удалить канал"));
}

// ---- Menus --------------------------------------------------------------------------------------

GuildDialog *showCategoryMenu(QWidget *context, GuildCategory category, QString guildId) {
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!state) return nullptr;
    namespace m = guild_dialogs_metrics;
    // The rows are made before the dialog, so their callbacks share this slot, which is empty for
    // now and set once showMenu() returns. Capturing a plain QPointer by value would leave them
    // with a null copy for good.
    auto frame = std::make_shared<QPointer<GuildDialog>>();
    // The follow-up dialog opens from the widget that opened the menu, not from the menu, which is
    // closing by then.
    QPointer<QWidget> origin(context);
    const auto closing = [frame](std::function<void()> action) {
        // Closes the menu, then acts. Whether the origin still exists is left to the actions, and
        // both test it.
        return [frame, action = std::move(action)] {
            if (*frame) (*frame)->close();
            action();
        };
    };
    const QList<QWidget *> rows = {
        guild_dialogs::menuRow(*state, guild_icons::kRename, m::kPurple, l10n::tr("Переименовать"),
                               closing([origin, category, guildId] {
                                   // The category was copied into the callback, so the name and id
                                   // are those of the moment the menu opened.
                                   if (origin) showRenameCategoryDialog(origin, category.id, category.name, guildId);
                               })),
        guild_dialogs::menuRow(*state, guild_icons::kDelete, m::kRed, l10n::tr("Удалить категорию"),
                               closing([origin, category, guildId] {
                                   if (origin)
                                       showDeleteGuildCategoryDialog(origin, category.id, category.name, guildId);
                               })),
    };
    *frame = guild_dialogs::showMenu(context, *state, category.name, rows);
    // Null when the menu did not open, since showMenu() then gave null and the slot holds just
    // that.
    return *frame;
}

GuildDialog *showChannelMenu(QWidget *context, Chat channel) {
    QPointer<AppState> state(context ? AppState::of(context) : nullptr);
    if (!state) return nullptr;
    namespace m = guild_dialogs_metrics;
    auto frame = std::make_shared<QPointer<GuildDialog>>();
    QPointer<QWidget> origin(context);
    const QString guildId = channel.guildId;
    // Unlike the category menu, this wrapper tests the origin itself and passes it on, so the
    // actions below get a live widget and need no test of their own.
    const auto closing = [frame, origin](std::function<void(QWidget *)> action) {
        return [frame, origin, action = std::move(action)] {
            if (*frame) (*frame)->close();
            if (origin) action(origin);
        };
    };
    // Built step by step, not as a fixed list, because one row depends on the channel.
    QList<QWidget *> rows;
    rows << guild_dialogs::menuRow(*state, guild_icons::kRename, m::kPurple, l10n::tr("Переименовать"),
                                   closing([channel](QWidget *from) {
                                       showRenameChannelDialog(from, channel.id, channel.name, channel.guildId);
                                   }));
    rows << guild_dialogs::menuRow(*state, guild_icons::kPicture, m::kBlue, l10n::tr("Аватар канала"),
                                   closing([channel](QWidget *from) { pickChannelAvatar(from, channel); }));
    // Removing is offered just for a channel that has an avatar, so the menu has five or six rows.
    if (!channel.avatarUrl.isEmpty())
        rows << guild_dialogs::menuRow(*state, guild_dialogs_icons::kImageOff, m::kRed, l10n::tr("Убрать аватар"),
                                       closing([channel](QWidget *from) { removeChannelAvatar(from, channel); }));
    // This dialog does not open at once: it first loads the channel's overwrites, so there is a
    // short wait between the menu closing and the dialog appearing.
    rows << guild_dialogs::menuRow(
        *state, guild_dialogs_icons::kLock, m::kOrange, l10n::tr("Разрешения"),
        closing([channel](QWidget *from) { showChannelSendDialog(from, channel.id, channel.guildId); }));
    // The channel's present parent goes along so that the move dialog can tick the row of the
    // category it is in.
    rows << guild_dialogs::menuRow(*state, guild_dialogs_icons::kMoveToFolder, m::kCyan, l10n::tr("Переместить"),
                                   closing([channel](QWidget *from) {
                                       showMoveChannelDialog(from, channel.id, channel.name, channel.parentId,
                                                             channel.guildId);
                                   }));
    rows << guild_dialogs::menuRow(*state, guild_icons::kDelete, m::kRed, l10n::tr("Удалить канал"),
                                   closing([channel](QWidget *from) {
                                       showDeleteGuildChannelDialog(from, channel.id, channel.name, channel.guildId);
                                   }));
    *frame = guild_dialogs::showMenu(context, *state, channel.name, rows);
    // The slot has been filled by now, so from here on a pressed row can close the menu.
    return *frame;
}

// ---- Move ---------------------------------------------------------------------------------------

GuildDialog *showMoveChannelDialog(QWidget *context, QString channelId, QString channelName, QString categoryId,
                                   QString guildId) {
    QPointer<AppState> state(context ? AppState::of(context) : nullptr);
    if (!state) return nullptr;
    // The targets come from the guild's loaded snapshot; without one there is nothing to list, and
    // no dialog opens.
    const GuildSnapshot *snapshot = state->guilds().snapshots.find(guildId);
    if (!snapshot) return nullptr;
    namespace m = guild_dialogs_metrics;
    // A copy, so that sorting leaves the snapshot's own order alone.
    QList<GuildCategory> categories = snapshot->categories;
    // Stable, so categories with equal positions keep the snapshot's order: A at 2, B at 0 and C
    // at 0 come out as B, C, A.
    std::stable_sort(categories.begin(), categories.end(),
                     [](const GuildCategory &a, const GuildCategory &b) { return a.position < b.position; });
    const QString title = l10n::tr("Переместить канал");
    auto *dialog = new GuildDialog(*state, title, m::kMoveWidth);
    // Here the dialog exists before its rows, so they can capture it directly and need no shared
    // slot.
    QPointer<GuildDialog> frame(dialog);
    QPointer<QWidget> origin(context);
    // Makes a new icon at each call, because a widget can sit in just one row.
    const auto check = [] {
        auto *icon = new SvgIcon(SvgIconArgs{.path = QString::fromLatin1(guild_icons::kCheck),
                                             .size = m::kCheck,
                                             .color = m::kBlue,
                                             .strokeWidth = 2.4});
        icon->setObjectName(QStringLiteral("GuildMoveCheck"));
        icon->setFixedSize(int(m::kCheck), int(m::kCheck));
        return icon;
    };
    QList<QWidget *> rows;
    // Captures by reference, which is fine as it runs within this function. The tap callback
    // inside it captures by value, since it runs after the function has returned.
    const auto target = [&](const QString &id, const QString &name) {
        auto *row =
            new KitRow(*state, KitRowArgs{.title = name,
                                          .trailing = id == categoryId ? check() : nullptr,
                                          .onTap = [state, frame, guildId, channelId, id] {
                                              guild_dialogs::moveThenClose(state, frame, guildId, channelId, id);
                                          }});
        row->setObjectName(QStringLiteral("GuildMoveTarget"));
        row->setAccessibleName(name);
        rows << row;
    };
    // The empty id stands for no category. A channel outside the categories has an empty
    // categoryId, which equals this one even if one is null and the other merely empty, so this
    // row then carries the tick.
    target(QString(), l10n::tr("Без категории"));
    for (const GuildCategory &c : categories) target(c.id, c.name);
    // Sets the delete row apart from the move targets.
    rows << new KitSpacer;
    // Closes this dialog before the confirmation opens from the original widget, so the two are
    // not stacked.
    rows << guild_dialogs::menuRow(*state, guild_icons::kDelete, m::kRed, l10n::tr("Удалить канал"),
                                   guild_dialogs::closingFirst(frame,
                                                               [origin, channelId, channelName, guildId] {
                                                                   if (origin)
                                                                       showDeleteGuildChannelDialog(
                                                                           origin, channelId, channelName, guildId);
                                                               }),
                                   m::kRed);
    auto *column = new GuildDialogColumn(12);
    column->setObjectName(QStringLiteral("GuildMoveChannel"));
    column->add(guild_dialog_parts::title(*state, title));
    column->add(new KitForm(*state, rows));
    dialog->setContent(column);
    // The tap callbacks hold the same weak pointer, so they too see a dialog that has gone as
    // null.
    return openGuildDialog(context, dialog) ? frame.data() : nullptr;
}

// ---- Permissions --------------------------------------------------------------------------------

QCoro::Task<> showChannelSendDialog(QWidget *context, QString channelId, QString guildId) {
    // Both are weak because the user can leave the place the dialog was asked for while the
    // overwrites load.
    QPointer<AppState> state(context ? AppState::of(context) : nullptr);
    QPointer<QWidget> from(context);
    if (!state) co_return;
    QList<Overwrite> overwrites;
    try {
        overwrites = co_await state->guilds().channelOverwrites(guildId, channelId);
    } catch (const std::exception &e) {
        qCWarning(lcView) << "channel overwrites failed" << e.what();
    }
    // Tests again after the wait; if the widget or the state has gone, no dialog is created and
    // nothing needs deleting.
    if (!from || !state) co_return;
    auto *dialog = new GuildDialog(*state, l10n::tr("Разрешения"), guild_dialogs_metrics::kPromptWidth);
    // The content gets the dialog's pointer, so that it can close it once a change has been sent.
    dialog->setContent(new guild_dialogs::SendPermissions(*state, dialog, guildId, channelId, overwrites));
    openGuildDialog(from, dialog);
}
