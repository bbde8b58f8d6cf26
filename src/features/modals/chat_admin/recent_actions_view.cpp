// The recent actions page: a plain view of the administration log AppState holds for the chat
// whose info is open; a row with a message opens the chat at that message.

#include "features/modals/chat_admin/chat_admin_page_tokens.h"
#include "features/modals/chat_admin/chat_admin_pages.h"
#include "features/modals/chat_info/chat_info_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"
#include "widgets/slice_builder.h"
#include "widgets/text_block.h"

#include <QDateTime>
#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace chatadmin {

namespace {

// Base size of the line shown for an empty log. _rebuild multiplies it by the font scale, so at
// scale 1.5 the text is set at 19.5.
constexpr double kEmptySize = 13;

// Maps action codes to phrases in the source language. The table is built once and holds
// untranslated text; verb() translates a phrase each time it is asked for one.
const QHash<QString, const char *> &verbs() {
    static const QHash<QString, const char *> table{
        {u"ban"_s, "заблокировал(а)"},
        {u"unban"_s, "разблокировал(а)"},
        {u"restrict"_s, "ограничил(а)"},
        {u"promote"_s, "назначил(а) админом"},
        {u"demote"_s, "снял(а) права с"},
        {u"remove"_s, "удалил(а)"},
        {u"transfer"_s, "передал(а) владение"},
        {u"perms_change"_s, "изменил(а) права участников"},
        {u"info_change"_s, "изменил(а) информацию"},
        {u"edit_message"_s, "изменил(а) сообщение"},
        {u"publish_message"_s, "опубликовал(а) пост"},
        {u"suggestion_approve"_s, "опубликовал(а) предложенный пост"},
        {u"suggestion_reject"_s, "отклонил(а) предложенный пост"},
        {u"delete_message"_s, "удалил(а) сообщение"},
        {u"pin"_s, "закрепил(а) сообщение"},
        {u"join"_s, "присоединился(ась)"},
        {u"leave"_s, "вышел(а)"},
        {u"add"_s, "добавил(а)"},
        {u"avatar_change"_s, "изменил(а) аватар"},
        {u"settings_change"_s, "изменил(а) настройки"},
        {u"link_create"_s, "создал(а) ссылку-приглашение"},
        {u"link_revoke"_s, "отозвал(а) ссылку-приглашение"},
        {u"tag_change"_s, "изменил(а) тег"},
        {u"name_change"_s, "изменил(а) название"},
    };
    return table;
}

// The part of AppState this page is built from. The defaulted comparison compares the lists entry
// by entry, so AdminActionEntry must itself be comparable with ==.
struct RecentSlice {
    QList<AdminActionEntry> entries;
    bool operator==(const RecentSlice &) const = default;
};

}  // namespace

RecentActionsView::RecentActionsView(AppState &state, Chat chat, QWidget *parent)
    : AdminPage(state, std::move(chat), u"recent"_s, l10n::tr("Недавние действия"), parent) {
    setObjectName(u"RecentActionsView"_s);
    // The pointer is kept for the token watcher below, which builds again from the slice's current
    // entries.
    auto *slice = new SliceBuilder<AppState, RecentSlice>(
        this, &state,
        [this](const AppState &s) {
            // The log is the open chat info's; it is emptied whenever chat info opens.
            return s.admin.chatInfoChatId == _chat.id ? RecentSlice{s.admin.recentActions} : RecentSlice{};
        },
        [this](const RecentSlice &s) { _rebuild(s.entries); });
    // The widgets take their colour and font scale from the tokens at the moment they are made, so
    // a theme change has to build the column again from the same entries.
    watchTokens(this, state, [this, slice](const ThemeTokens &) { _rebuild(slice->value().entries); });
}

// An action code missing from the table is returned as it stands, so an entry of an unknown kind
// still gets a readable row instead of a gap.
QString RecentActionsView::verb(const QString &action) {
    const auto it = verbs().constFind(action);
    return it == verbs().constEnd() ? action : l10n::tr(QString::fromUtf8(*it));
}

// Joins actor, verb and target with single spaces and leaves out empty parts, so no double or
// trailing space appears. Actor "Ann", action "pin" and no target give "Ann" followed by the pin
// phrase.
QString RecentActionsView::titleOf(const AdminActionEntry &entry) {
    QStringList parts;
    for (const QString &part : {entry.actor, verb(entry.action), entry.target})
        if (!part.isEmpty()) parts << part;
    return parts.join(u' ');
}

// `at` counts milliseconds since the epoch and is shown in the local time zone. Zero or a negative
// value means there is no time to show and gives an empty string.
QString RecentActionsView::subtitleOf(qint64 at) {
    if (at < 1) return {};
    return QDateTime::fromMSecsSinceEpoch(at).toString(u"yyyy-MM-dd HH:mm"_s);
}

// Searches all descendants of the column, because the rows sit inside the form and not directly in
// the column. The object name set in _rebuild is what marks a row as an entry.
QList<QWidget *> RecentActionsView::rows() const {
    QList<QWidget *> out;
    for (KitRow *row : _column->findChildren<KitRow *>())
        if (row->objectName() == "action"_L1) out << row;
    return out;
}

// Discards the old column and builds it anew, either as one line of text or as a form of rows.
// Both paths end in _heightChanged, since either can change the page's height.
void RecentActionsView::_rebuild(const QList<AdminActionEntry> &entries) {
    _clearColumn();
    if (entries.isEmpty()) {
        auto *none = new TextBlock(_column);
        const ThemeTokens &t = *_state.tokens();
        none->setStyle(ts(t.dim, {.size = kEmptySize * t.fontScale}));
        none->setText(l10n::tr("Пока ничего"));
        none->setAlignment(Qt::AlignHCenter);
        none->setPadding(QMarginsF(0, 24, 0, 24));
        none->setObjectName(u"empty"_s);
        _add(none);
        _heightChanged();
        return;
    }
    QList<QWidget *> children;
    for (const AdminActionEntry &e : entries) {
        // Only a deletion is red; an edit differs from the remaining actions by its icon alone.
        const bool deleted = e.action == "delete_message"_L1;
        const bool edited = e.action == "edit_message"_L1;
        KitRowArgs args{
            .icon = QString::fromLatin1(deleted  ? chatinfo::kDeleteIcon
                                        : edited ? chatinfo::kPencilIcon
                                                 : chatinfo::kHistoryIcon),
            .iconColor = deleted ? kActionRed : kActionBlue,
            .title = titleOf(e),
            .subtitle = subtitleOf(e.at),
        };
        // An entry without a message id gets no tap handler. The handler copies both ids, because
        // `e` refers to a list that may be gone by the time of the tap.
        if (!e.messageId.isEmpty()) {
            // The state, not the page: closing the modal may delete the page.
            args.onTap = [&state = _state, chatId = _chat.id, messageId = e.messageId] {
                state.closeModal();
                // The jump is given a message id but no chat, so the chat has to be opened before
                // it.
                state.openChatWith(chatId);
                state.jumpToReplyTarget(messageId);
            };
        }
        auto *row = new KitRow(_state, std::move(args));
        row->setObjectName(u"action"_s);
        children << row;
    }
    // The number in this text is not applied here: every entry passed in gets a row.
    children << new KitFooter(_state, l10n::tr("Хранятся последние 200 действий."));
    _add(new KitForm(_state, children, _column));
    _heightChanged();
}

}  // namespace chatadmin
