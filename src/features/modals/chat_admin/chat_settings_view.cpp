// The chat settings page: the choices are held on the page and sent together with "Сохранить";
// the discussion group of a channel is linked or unlinked at once. The page is filled once, from
// the first administration state it sees; until then its save button is faded and inert, so a
// save never sends defaults the user did not choose.

#include "features/modals/chat_admin/chat_admin_pages.h"

#include "features/modals/chat_admin/mod_kit.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/discussion_state.h"
#include "state/topics_state.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/slice_builder.h"
#include "widgets/text_block.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include "chat_settings_view_tokens.h"

using namespace Qt::Literals::StringLiterals;

namespace chatadmin {

namespace {

constexpr int kSectionGap = 18;
constexpr int kRowGap = 8;
constexpr double kDiscussionRowHeight = 44;
constexpr double kDiscussionRadius = 10;
constexpr double kDiscussionPadX = 14;
constexpr double kDiscussionTextSize = 14;

// One group of the discussion chooser: its name in a card; the linked one has an accent border
// and a trailing "Отключить".
class DiscussionRow : public QWidget {
public:
    DiscussionRow(TokenSource &tokens, QString name, bool linked, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _tokens(tokens),
          _name(std::move(name)),
          _linked(linked),
          _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves; paintEvent() relies on that,
        // as it reads underMouse() for the fill.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(int(kDiscussionRowHeight));
        setAccessibleName(_name);
    }
    bool linked() const { return _linked; }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The one-pixel pen is centred on the outline, so half a pixel of inset keeps the whole
        // border inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(_linked ? t.accent : t.border, 1));
        p.setBrush(underMouse() ? t.hover : chat_settings_view_colours::kClear);
        p.drawRoundedRect(box, kDiscussionRadius, kDiscussionRadius);
        const TextStyle name = ts(t.text, {.size = kDiscussionTextSize * t.fontScale, .weight = 500});
        // The right limit for what is still to be drawn; the trailing label moves it left before
        // the name is laid out.
        double right = width() - kDiscussionPadX;
        if (_linked) {
            const TextStyle off = ts(t.accentText, {.size = kDiscussionTextSize * t.fontScale, .weight = 600});
            const QString label = l10n::tr("Отключить");
            const double w = QFontMetricsF(off.font()).horizontalAdvance(label);
            p.setFont(off.font());
            p.setPen(off.color);
            p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, label);
            // Reserves the label and a gap of 10. In a row 300 wide, right starts at 286; a label
            // of 70 moves it to 206, which leaves the name 206 - 14 = 192.
            right -= w + 10;
        }
        p.setFont(name.font());
        p.setPen(name.color);
        // In a very narrow row the label can use up all the space; the name then gets width 0
        // instead of a negative one.
        const QRectF text(kDiscussionPadX, 0, std::max(0.0, right - kDiscussionPadX), height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   QFontMetricsF(name.font()).elidedText(_name, Qt::ElideRight, text.width()));
    }
    void mousePressEvent(QMouseEvent *event) override {
        _pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A tap needs both the left press and the release inside the row, so dragging out before
        // letting go cancels it.
        const bool tap = _pressed && rect().contains(event->position().toPoint());
        _pressed = false;
        event->accept();
        // Runs last, after the press state is reset: the callback can lead to a rebuild that
        // replaces this row, so no member is touched after it.
        if (tap && _onTap) _onTap();
    }

private:
    TokenSource &_tokens;
    QString _name;
    bool _linked;
    std::function<void()> _onTap;
    bool _pressed = false;
};

}  // namespace

// The page's chat and _given start as the same value, but refresh() replaces _chat alone. The
// selector reads _chat anew each time, so it follows a refresh, while _given keeps the starting
// point for filling the form and comparing topics.
ChatSettingsView::ChatSettingsView(AppState &state, Chat chat, QWidget *parent)
    : AdminPage(state, chat, u"chatSettings"_s, l10n::tr("Настройки"), parent),
      _given(chat),
      _channel(chat.kind == "channel"_L1) {
    setObjectName(u"ChatSettingsView"_s);
    // Colours and texts are built into the pieces: a theme or language change builds them again.
    new SliceBuilder<AppState, Slice>(
        this, &state, [this](const AppState &s) { return select(s, _chat); },
        [this](const Slice &slice) { _onSlice(slice); });
    watchTokens(this, state, [this](const ThemeTokens &) { _rebuild(); });
}

// Gathers what the page depends on outside its own form. A group's slice holds just the
// administration state; the discussion fields stay empty there, so they cannot make two slices of
// a group differ.
ChatSettingsView::Slice ChatSettingsView::select(const AppState &state, const Chat &chat) {
    Slice slice;
    if (const auto it = state.admin.adminStates.constFind(chat.id); it != state.admin.adminStates.constEnd())
        slice.admin = *it;
    if (chat.kind != "channel"_L1) return slice;
    // Prefers the entry in the chat list to the page's own copy, so a discussion group linked
    // while the page is open shows up. A chat missing from the list falls back to the copy passed
    // in.
    const Chat *entry = &chat;
    for (const Chat &c : state.chats)
        if (c.id == chat.id) entry = &c;
    slice.linkedId = entry->linkedChatId;
    // The discussion state is made on first use, hence the non-const access; reading it changes
    // nothing the slice compares.
    for (const Chat &group : const_cast<AppState &>(state).discussion().linkableGroups())
        slice.candidates.append({group.id, group.name});
    // The name stays unset when the linked group is not among the known chats, even though
    // linkedId is filled.
    if (!slice.linkedId.isEmpty()) {
        for (const Chat &c : state.chats)
            if (c.id == slice.linkedId) slice.linkedName = c.name;
    }
    return slice;
}

void ChatSettingsView::_onSlice(const Slice &slice) {
    _slice = slice;
    // Filled once, on the first build that has the administration state; never again.
    if (!_form.initialised && slice.admin) _form.fill(*slice.admin, _given);
    // Built again whether or not the form was filled just now, since the discussion rows come from
    // the slice. The user's unsaved choices survive because they are kept in _form.
    _rebuild();
}

// Returns the first match at any depth of the column, or null. Look a piece up again after a
// rebuild, because the pieces are made anew.
QWidget *ChatSettingsView::piece(const QString &name) const {
    for (QWidget *w : _column->findChildren<QWidget *>(name)) return w;
    return nullptr;
}

// Adds one switch whose new value goes through `set` into the form. Callers may pass an inverted
// value as long as `set` inverts it back.
void ChatSettingsView::_toggle(const QString &name, const QString &title, bool value, std::function<void(bool)> set,
                               const QString &note) {
    auto *row = new ModToggleRow(
        _state, title, value,
        [this, set = std::move(set)](bool next) {
            set(next);
            // The whole column is built again, not just this row, because one switch can decide
            // whether another is there: turning topics on brings in the row about who creates
            // them.
            _rebuild();
        },
        _column);
    row->setObjectName(name);
    _add(row, kRowGap);
    if (!note.isEmpty()) _add(adminNote(_state, note, _column));
}

// Draws everything from _form, _slice and _chat. The widgets are thrown away, so a choice has to
// be stored in the form before this is called or it is lost.
void ChatSettingsView::_rebuild() {
    _clearColumn();
    const bool group = !_channel;
    if (group) {
        _add(adminCaption(_state, l10n::tr("Медленный режим"), _column));
        QWidget *slow = adminSegment(_state, slowModeLabels(), _form.shownSlowIndex(), [this](int index) {
            // From here on patch() takes the number from the table instead of the filled value,
            // even if the user picks the segment that was already shown.
            _form.slowIndex = index;
            _rebuild();
        });
        slow->setObjectName(u"slowMode"_s);
        _add(slow);
        _add(adminNote(
            _state,
            l10n::tr(
                "Участники смогут отправлять сообщения не чаще, чем раз в выбранный интервал. Админов не касается."),
            _column));
    }
    // In a channel this is the first caption on the page, so it needs no gap above; in a group it
    // follows the slow mode section.
    _add(adminCaption(_state, l10n::tr("Автоудаление сообщений"), _column), group ? kSectionGap : 0);
    QWidget *autoDelete = adminSegment(_state, autoDeleteLabels(), _form.shownAutoIndex(), [this](int index) {
        _form.autoIndex = index;
        _rebuild();
    });
    autoDelete->setObjectName(u"autoDelete"_s);
    _add(autoDelete);
    _add(adminNote(_state, l10n::tr("Сообщения старше выбранного срока будут удаляться у всех."), _column));
    // The next _toggle() adds kRowGap itself, so 18 - 8 = 10 here makes up the full section gap of
    // 18.
    _addGap(kSectionGap - kRowGap);
    _toggle(u"history"_s,
            _channel ? l10n::tr("История видна новым подписчикам") : l10n::tr("История видна новым участникам"),
            _form.historyVisible, [this](bool v) { _form.historyVisible = v; });
    if (group) {
        const QString topicsNote =
            _chat.linkedChatId.isEmpty()
                ? l10n::tr("Группа разделится на темы: у каждой свой чат, а общие сообщения останутся в «Общей».")
                : l10n::tr("Группа разделится на темы. Посты канала и комментарии к ним останутся в «Общей».");
        _toggle(
            u"topics"_s, l10n::tr("Темы"), _form.topicsEnabled, [this](bool v) { _form.topicsEnabled = v; },
            topicsNote);
        // Hiding this row does not reset its value: topicsAdminsOnly is kept and shown again when
        // topics are switched back on.
        if (_form.topicsEnabled) {
            // The switch asks the opposite of what the form stores: topicsAdminsOnly = true shows
            // as off, and turning it on stores false. The switch for visible members is inverted
            // against membersHidden in the same way.
            _toggle(
                u"membersCreateTopics"_s, l10n::tr("Участники создают темы"), !_form.topicsAdminsOnly,
                [this](bool v) { _form.topicsAdminsOnly = !v; },
                l10n::tr("Когда выключено, новые темы открывают только администраторы."));
        }
        _toggle(
            u"calls"_s, l10n::tr("Отключить звонки"), _form.callsDisabled, [this](bool v) { _form.callsDisabled = v; },
            l10n::tr("Никто в группе не сможет начать или присоединиться к звонку."));
        _toggle(
            u"membersVisible"_s, l10n::tr("Участники видны всем"), !_form.membersHidden,
            [this](bool v) { _form.membersHidden = !v; },
            l10n::tr("Когда выключено, список участников виден только администраторам."));
        _toggle(u"readers"_s, l10n::tr("Список прочитавших"), _form.readersVisible,
                [this](bool v) { _form.readersVisible = v; });
    } else {
        _toggle(
            u"signatures"_s, l10n::tr("Подпись авторов"), _form.signMessages,
            [this](bool v) { _form.signMessages = v; },
            l10n::tr("Имя админа, опубликовавшего пост, будет видно рядом со временем."));
        _addDiscussion();
    }
    // Faded while a save runs and until the form is filled; _save() checks the same two conditions
    // itself, so it does not rely on the button's look.
    QWidget *save = adminSaveButton(
        _state, l10n::tr("Сохранить"), _form.busy || !_form.initialised,
        [this] { appstate::logged(_save(), "chatSettings.save"); }, _column);
    save->setObjectName(u"save"_s);
    _add(save, kSectionGap);
    _heightChanged();
}

// Builds the channel's discussion section: a note about the present state, then either a message
// that no group fits or one row per candidate. Taps here do not touch _form, so they leave unsaved
// choices alone.
void ChatSettingsView::_addDiscussion() {
    _add(adminCaption(_state, l10n::tr("Обсуждение"), _column), kSectionGap);
    // Goes by the name and not by linkedId, because the note below has to print it; a linked group
    // missing from the chat list gets the wording for no link.
    const bool linked = _slice.linkedName.has_value();
    TextBlock *about = adminNote(
        _state,
        linked ? l10n::tr("Комментарии идут в группу") + u" «"_s + *_slice.linkedName + u"»"_s
               : l10n::tr("Выберите группу — читатели смогут комментировать посты. Без неё комментариев нет."),
        _column);
    about->setObjectName(u"discussionAbout"_s);
    _add(about);
    if (_slice.candidates.isEmpty() && !linked) {
        TextBlock *none =
            adminNote(_state, l10n::tr("Нет подходящих групп: нужна группа, которой владеете вы."), _column);
        none->setObjectName(u"noGroups"_s);
        _add(none, kRowGap);
        return;
    }
    for (const auto &[id, name] : _slice.candidates) {
        const bool isLinked = id == _slice.linkedId;
        // Tapping the linked group sends an empty id, which unlinks it; tapping another sends that
        // group's id. The id is captured by value, so the row does not depend on the slice staying
        // as it is.
        auto *row = new DiscussionRow(
            _state, name, isLinked,
            [this, groupId = isLinked ? QString() : id] {
                appstate::logged(_state.discussion().setGroup(_chat.id, groupId), "setGroup");
            },
            _column);
        row->setObjectName(u"group:"_s + id);
        _add(row, kRowGap);
    }
}

// Sends the settings first and topics second, then returns to the info page. The form is read
// before the first wait, so changes made while the request runs do not mix into it.
QCoro::Task<> ChatSettingsView::_save() {
    if (_form.busy || !_form.initialised) co_return;
    // The page can be destroyed while the coroutine waits, so this guard is checked after each
    // wait before any member is used.
    QPointer self(this);
    _form.busy = true;
    // The busy flag has to be set first: this rebuild is what fades the button.
    _rebuild();
    const QString chatId = _chat.id;
    const AppState::ChatSettingsPatch patch = _form.patch();
    // Compared with the chat the page was opened with: topics turned on and off again count as
    // unchanged, and the second request is skipped.
    const bool topics = _form.topicsChanged(_given);
    const bool enabled = _form.topicsEnabled;
    const bool adminsOnly = _form.topicsAdminsOnly;
    bool saved = false;
    try {
        // An exception leaves `saved` false, so a failed request takes the same path as a refusal.
        saved = co_await _state.setChatSettings(chatId, patch);
    } catch (...) {
        qCWarning(lcState).noquote() << "[ChatSettingsView] save failed:"
                                     << appstate::failureText(std::current_exception());
    }
    if (!self) co_return;
    if (!saved) {
        // The refusal's toast stays; the page keeps what the user chose.
        _form.busy = false;
        if (_stillShown()) _rebuild();
        co_return;
    }
    // Topics have a request of their own, sent after the other settings were accepted; a refused
    // save never gets here.
    if (topics) {
        try {
            co_await _state.topics().setEnabled(chatId, enabled, adminsOnly);
        } catch (...) {
            qCWarning(lcState).noquote() << "[ChatSettingsView] topics failed:"
                                         << appstate::failureText(std::current_exception());
        }
        if (!self) co_return;
    }
    _form.busy = false;
    // If the user has moved on, the page must not pull the modal back to the info view or show its
    // toast.
    if (!_stillShown()) co_return;
    _state.setChatInfoView(u"info"_s);
    _state.showToast(l10n::tr("Сохранено"));
}

}  // namespace chatadmin
