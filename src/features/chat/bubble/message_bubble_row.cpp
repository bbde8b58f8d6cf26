// The rows of a conversation: MessageRowSource turns the open chat's timeline into laid-out rows
// for the virtual list; MessageRowList hosts the list and turns pointer events into the row's
// gestures, runs the entrance, delete and spoiler animations, loads pictures and answers the
// context-menu lookup. MessageRowWindow is the state all rows of a window share.

#include "features/chat/bubble/message_bubble.h"
#include "features/stickers/stickers.h"

#include "features/chat/pane/date_pill.h"
#include "features/chat/bubble/attachments_metrics.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "features/chat/bubble/message_bubble_metrics.h"
#include "models/media_kind.h"
#include "models/message.h"
#include "models/sticker.h"
#include "features/chat/bubble/chat_photo_preview.h"
#include "features/chat/bubble/inline_video_tile.h"
#include "features/chat/bubble/circle_tile.h"
#include "features/chat/bubble/favorite_star.h"
#include "features/chat/bubble/voice_tile.h"
#include "features/chat/member_tag/member_tag.h"
#include "features/chat/message_people/message_people.h"
#include "features/chat/richtext/link_confirm.h"
#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "state/app_state.h"
#include "state/discussion_state.h"
#include "state/guild_state.h"
#include "state/message_live_state.h"
#include "state/playback_service.h"
#include "state/receipt_state.h"
#include "state/topics_state.h"
#include "theme/theme_tokens.h"
#include "util/identity.h"
#include "util/log.h"
#include "util/tolvar_links.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QTouchEvent>

#include <algorithm>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace {

// Rows of the same direction, sender and day form a group; system messages stand alone.
bool sameGroup(const Message &a, const Message &b) {
    if (a.system || b.system) return false;
    return a.out == b.out && a.senderId == b.senderId && a.sender == b.sender && a.localDate() == b.localDate();
}

// Layouts kept for hit tests before the far ones are dropped.
constexpr qsizetype kKeptLayouts = 600;
// Rows beyond the view a change of state is checked on.
constexpr int kNearRows = 50;

const Message &emptyMessage() {
    static const Message m;
    return m;
}

}  // namespace

// ---- MessageRowWindow --------------------------------------------------------------------------

MessageRowWindow &MessageRowWindow::of(AppState &state) {
    auto *found = state.findChild<MessageRowWindow *>(QString(), Qt::FindDirectChildrenOnly);
    return found ? *found : *new MessageRowWindow(&state);
}

bool MessageRowWindow::seeOnce(const QString &key) {
    const bool seen = _seen.contains(key);
    _seen.insert(key);
    if (_seen.size() > bubble::kSeenLimit) _seen.clear();
    return seen;
}

void MessageRowWindow::pointerDown() {
    ++_pointers;
    if (_pointers > 1) _multiTouch = true;
}

void MessageRowWindow::pointerUp() {
    _pointers = std::max(0, _pointers - 1);
    if (_pointers > 0) return;
    // The tap that ends a pinch arrives after its pointer's up: keep the flag for that frame.
    QTimer::singleShot(16, this, [this] {
        if (_pointers == 0) _multiTouch = false;
    });
}

// ---- MessageRowSource ------------------------------------------------------------------------

MessageRowSource::MessageRowSource(AppState &state, QObject *parent)
    : QObject(parent),
      _state(state) {
    reload();
}

void MessageRowSource::setFixedChat(std::optional<QString> chatId, int limit) {
    _fixedChat = std::move(chatId);
    _fixedLimit = std::max(0, limit);
    reload();
}

bool MessageRowSource::reload() {
    // The shown chat's record, read once here rather than once per row of every version check.
    const Chat open = _fixedChat                  ? _state._lookupChat(*_fixedChat).value_or(Chat())
                      : _state.active().isEmpty() ? Chat()
                                                  : _state.activeChat();
    _chatKind = open.kind;
    _chatGuildId = open.guildId;
    _linkedChatId = open.linkedChatId;
    if (_conversation && !_fixedChat) return _reloadConversation();
    const QString chat = _fixedChat.value_or(_state.active());
    QList<Message> rows = _state.msgs.value(chat);
    if (_fixedChat && rows.size() > _fixedLimit) rows = rows.mid(rows.size() - _fixedLimit);
    bool same = chat == _chatId && rows.size() == _rows.size();
    for (qsizetype i = 0; same && i < rows.size(); ++i) same = rows[i].viewKey() == _rows.at(i).viewKey();
    _chatId = chat;
    _rows = rows;
    _wholeOwn = true;
    return !same;
}

const QList<Message> &MessageRowSource::whole() const {
    if (_wholeOwn) return _rows;
    static const QList<Message> none;
    const auto &timelines = std::as_const(_state.msgs);
    const auto it = timelines.constFind(_chatId);
    return it != timelines.cend() ? it.value() : none;
}

void MessageRowSource::setConversation(bool on) {
    if (_conversation == on) return;
    _conversation = on;
    _rowsKey.reset();
    _chatId.clear();
    // Let go rather than clear(): a list shared with the state's timeline would first get a
    // buffer of its own, as large as the timeline's, only to empty it.
    _rows = QList<Message>();
    _shown = QList<Message>();
    _shownOwn = false;
    _builtCount = 0;
    _builtLastKey.clear();
    reload();
}

void MessageRowSource::setPhone(bool on) { _phone = on; }

double MessageRowSource::rowShift(int row) const {
    if (!shiftOf || !_conversation || row < 1 || row > _entryCount() || separatorAt(row)) return 0;
    return shiftOf(rowKey(row));
}

void MessageRowSource::paintRowBehind(QPainter &painter, int row, const QRectF &rect, const ThemeTokens &tokens) {
    if (behindOf) behindOf(painter, rect, rowKey(row), tokens);
}

bool MessageRowSource::setInsets(double top, double bottom) {
    if (top == _insetTop && bottom == _insetBottom) return false;
    _insetTop = top;
    _insetBottom = bottom;
    return true;
}

bool MessageRowSource::_reloadConversation() {
    AppState &s = _state;
    const QString chat = s.active();
    const bool chatChanged = chat != _chatId;
    const bool saved = s.isSavedActive();
    const std::optional<QString> tagFilter = saved ? s.openChat.savedTagFilter : std::nullopt;
    _chatId = chat;
    // Only a saved chat's tag filter makes a timeline of its own; every other is the state's.
    _wholeOwn = tagFilter.has_value();
    _rows = _wholeOwn ? s.savedFilteredMsgs() : QList<Message>();
    const QList<Message> &all = whole();
    QList<Message> shown;
    QList<qint64> map;
    const bool thread = s.inThread();
    bool filtered = false;
    if (tagFilter) {
        map = s.savedVisibleIndexes();
    } else if (thread || s.topics().inGeneral()) {
        // Only a thread or the general topic hides messages; elsewhere every message shows.
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (!s.inThreadView(all[i])) continue;
            shown.append(all[i]);
            map.append(i);
        }
        filtered = thread || shown.size() != all.size();
        if (!filtered) map.clear();
    }
    _shownOwn = filtered;
    _shown = filtered ? std::move(shown) : QList<Message>();
    _map = std::move(map);
    const QList<Message> &list = this->shown();
    const QString today = _state.today();
    const qsizetype n = list.size();
    const QString first = n == 0 ? QString() : list.constFirst().id.value_or(QStringLiteral("f") + QString::number(n));
    const QString last = n == 0 ? QString() : list.constLast().id.value_or(QStringLiteral("l") + QString::number(n));
    const size_t key =
        qHashMulti(0, chat, saved, tagFilter.value_or(QString()), tagFilter ? s.tagsVersion : 0, n, first, last, today);
    const bool rebuild = !_rowsKey || *_rowsKey != key || thread || chatChanged;
    // What the rows are made from besides the shown messages' count and last one: a change of
    // only those two can extend the rows at their end.
    const size_t base = qHashMulti(0, chat, saved, tagFilter.value_or(QString()), tagFilter ? s.tagsVersion : 0, first,
                                   today, thread, _map.isEmpty());
    const bool extends = rebuild && !thread && _map.isEmpty() && _rowsBase == base;
    if (!rebuild) return false;
    _rowsKey = key;
    _rowsBase = base;
    // New messages after the old last one extend the rows, so a message arriving in a long chat
    // costs what its own rows cost.
    const bool appended = extends && _builtCount > 0 && list.size() > _builtCount &&
                          list.at(_builtCount - 1).viewKey() == _builtLastKey && _dayRows.extend(list, _builtCount);
    if (!appended) _dayRows.build(list, today);
    _builtCount = n;
    _builtLastKey = n == 0 ? QString() : list.constLast().viewKey();
    _rowOfKey.clear();
    ++_dayRowBuilds;
    return true;
}

int MessageRowSource::rowCount() const {
    if (_conversation) return _entryCount() + 2;
    return static_cast<int>(_rows.size());
}

std::optional<ChatListRow> MessageRowSource::dayRowAt(int row) const {
    if (!_conversation || row < 1 || row > _entryCount()) return std::nullopt;
    return _dayRows.at(row - 1, shown());
}

std::optional<MessageRowEntry> MessageRowSource::entryAt(int row) const {
    const std::optional<ChatListRow> r = dayRowAt(row);
    const auto *e = r ? std::get_if<MessageRowEntry>(&*r) : nullptr;
    return e ? std::optional<MessageRowEntry>(*e) : std::nullopt;
}

int MessageRowSource::listIndexOfRow(int row) const {
    if (!_conversation) return row >= 0 && row < rowCount() ? rowCount() - 1 - row : -1;
    return row >= 1 && row <= _entryCount() ? _entryCount() - row : -1;
}

int MessageRowSource::rowOfListIndex(int listIndex) const {
    if (!_conversation) return listIndex >= 0 && listIndex < rowCount() ? rowCount() - 1 - listIndex : -1;
    return listIndex >= 0 && listIndex < _entryCount() ? _entryCount() - listIndex : -1;
}

const Message &MessageRowSource::message(int row) const {
    if (_conversation) {
        // Only the index is needed here, not the grouping a whole row entry works out.
        if (row < 1 || row > _entryCount()) return emptyMessage();
        const qint32 index = _dayRows.slotAt(row - 1).index;
        if (index < 0) return emptyMessage();
        const QList<Message> &list = shown();
        return index < list.size() ? list[index] : emptyMessage();
    }
    return row >= 0 && row < _rows.size() ? _rows[row] : emptyMessage();
}

qint64 MessageRowSource::timelineIndex(int row) const {
    if (!_conversation) return row;
    const std::optional<MessageRowEntry> e = entryAt(row);
    if (!e) return -1;
    if (_map.isEmpty()) return e->index;
    return e->index < _map.size() ? _map[e->index] : -1;
}

int MessageRowSource::rowOf(const QString &key) const {
    if (_conversation) {
        // Keys are indexed from the newest row up, only as far as asked: the rows asked for lie
        // mostly near the bottom, and indexing every row of a long chat would cost its length.
        if (const auto it = _rowOfKey.constFind(key); it != _rowOfKey.cend()) return it.value();
        if (_rowOfKey.isEmpty()) _keysIndexedFrom = rowCount();
        while (_keysIndexedFrom > 0) {
            const int r = --_keysIndexedFrom;
            const QString k = rowKey(r);
            _rowOfKey.insert(k, r);
            if (k == key) return r;
        }
        return -1;
    }
    for (int i = 0; i < _rows.size(); ++i) {
        if (_rows[i].viewKey() == key) return i;
    }
    return -1;
}

int MessageRowSource::rowOfMessageKey(const QString &key) const {
    if (key.isEmpty()) return -1;
    const int count = rowCount();
    for (int r = 0; r < count; ++r) {
        if (_conversation && !entryAt(r)) continue;
        const Message &m = message(r);
        const QString k = m.id ? *m.id : QStringLiteral("idx:") + QString::number(timelineIndex(r));
        if (k == key) return r;
    }
    return -1;
}

QString MessageRowSource::rowKey(int row) const {
    if (_conversation) {
        if (row == 0) return QStringLiteral("pad:top");
        if (row == _entryCount() + 1) return QStringLiteral("pad:bottom");
        // Every check of the rows near the view asks for keys: one look at the row, no grouping.
        if (row < 1 || row > _entryCount()) return emptyMessage().viewKey();
        const DayRowIndex::Slot slot = _dayRows.slotAt(row - 1);
        if (slot.day) return QStringLiteral("day:") + *slot.day;
        const QList<Message> &list = shown();
        return slot.index >= 0 && slot.index < list.size() ? list[slot.index].viewKey() : emptyMessage().viewKey();
    }
    return message(row).viewKey();
}

MessageRowFlags MessageRowSource::flagsOf(int row) const {
    if (_conversation) {
        MessageRowFlags f;
        f.index = timelineIndex(row);
        const std::optional<MessageRowEntry> e = entryAt(row);
        if (!e) return f;
        f.firstInGroup = _phone || e->firstInGroup;
        f.continuesGroup = !e->firstInGroup;
        f.lastInGroup = _phone || e->lastInGroup;
        f.newest = row == _entryCount();
        return f;
    }
    MessageRowFlags f;
    f.index = timelineIndex(row);
    const Message &m = message(row);
    f.continuesGroup = row > 0 && sameGroup(_rows[row - 1], m);
    f.firstInGroup = !f.continuesGroup;
    f.lastInGroup = !(row + 1 < _rows.size() && sameGroup(m, _rows[row + 1]));
    f.newest = row == _rows.size() - 1;
    return f;
}

BubbleEnv MessageRowSource::envFor(int row) const {
    AppState &s = _state;
    const Message &m = message(row);
    BubbleEnv env;
    env.tokens = s.tokens();
    env.windowWidth = _windowWidth;
    env.myUserId = s.myUserId();
    env.chatId = _chatId;
    const Chat chat = _chatId.isEmpty() ? Chat() : s.activeChat();
    env.groupChat = s.isGroup();
    env.channel = chat.kind == QLatin1String("channel");
    env.guildId = !chat.guildId.isEmpty();
    env.savedActive = s.isSavedActive();
    env.selecting = s.composer.selecting;
    env.selected = s.composer.selectedIdx.contains(timelineIndex(row));
    env.giftsAvailable = s.screens.giftsAvailable;
    env.hasService = s.service != nullptr;
    env.wallpaperImage = !s.appearance.wallpaperImage.isEmpty();
    env.protectsText = s.protectsDirectText(_chatId);
    if (env.savedActive && m.id) env.tags = s.tagsFor(*m.id);
    if (env.channel && !env.guildId && m.id && !m.system) {
        DiscussionState &d = s.discussion();
        env.commentsAvailable = d.commentsAvailable(_chatId, *m.id);
        if (env.commentsAvailable) {
            env.commentCount = d.countFor(_chatId, *m.id);
            env.commentAvatars = d.recentAvatarsFor(_chatId, *m.id);
        }
    }
    env.reply = s.displayReply(m);
    if (env.reply) env.replyName = s.replyQuoteNameFor(*env.reply, m);
    if (m.senderId) env.avatarUrl = s.avatarUrlFor(*m.senderId);
    // A guild sender's name takes the colour of their highest coloured role.
    if (env.guildId && m.senderId && !env.memberColor)
        env.memberColor = s.guilds().memberColorCached(chat.guildId, *m.senderId);
    if (m.gif) env.favoriteGif = s.isFavoriteGif(m.gif->id);
    if (m.hasText()) env.previewUrl = AppState::firstPreviewUrl(m.text);
    // A protected chat's addresses never go to the unfurl service.
    if (env.previewUrl && !(env.protectsText && !m.serverTextIsPlain))
        env.linkPreview = s.linkPreviewFor(*env.previewUrl);
    env.audio = audioStatesOf(m);
    if (m.poll) {
        if (pollViewOf) env.pollView = pollViewOf(rowKey(row));
        env.nowMs = s._nowMs();
    }
    return env;
}

QList<AudioTileState> MessageRowSource::audioStatesOf(const Message &m) const {
    QList<AudioTileState> states;
    bool any = false;
    for (const MediaFile &f : m.media) any = any || isAudioFile(f);
    if (!any) return states;
    AppState &s = _state;
    for (int i = 0; i < m.media.size(); ++i) {
        AudioTileState state;
        if (isAudioFile(m.media[i])) {
            if (const std::optional<TrackTags> tags = s.trackTagsFor(m.media[i])) {
                state.tagsKnown = true;
                state.title = tags->title;
                state.artist = tags->artist;
                state.cover = tags->cover.value_or(QByteArray());
            }
            if (s.hasPlayback()) {
                state.current = s.playback().isCurrentFile(m, i);
                state.playing = state.current && s.playback().playing;
            }
            if (audioColumnOf) state.column = audioColumnOf(m.viewKey(), i);
        }
        states.append(state);
    }
    return states;
}

namespace {

// What the attachments' layout reads of the media besides the live fields: their shapes, sources
// and names (a size stamped by an inline video, an uploaded file's address), and the audio tiles.
size_t attachmentsSig(const Message &m, const QList<AudioTileState> &audio) {
    if (m.media.isEmpty()) return 0;
    size_t h = 1;
    for (const MediaFile &f : m.media)
        h = qHashMulti(h, f.kind, f.w, f.h, f.name, f.size, f.url.value_or(QString()), f.path.value_or(QString()),
                       f.poster.value_or(QString()), f.bytes.has_value(), f.posterBytes.has_value(), f.dur);
    for (const AudioTileState &a : audio)
        h = qHashMulti(h, a.tagsKnown, a.title.value_or(QString()), a.artist.value_or(QString()), a.cover.size(),
                       a.current, a.playing, a.column.value_or(-1));
    return h;
}

}  // namespace

quint64 MessageRowSource::rowVersion(int row) const {
    if (_conversation) {
        if (row == 0) return quint64(qRound64(_insetTop * 64));
        if (row == _entryCount() + 1) return quint64(qRound64(_insetBottom * 64));
        if (const std::optional<ChatListRow> r = dayRowAt(row); r && std::holds_alternative<DaySeparatorRow>(*r))
            return qHashMulti(0, reinterpret_cast<quintptr>(_state.tokens().get()), _state.localeVersion(),
                              _state.today());
    }
    const Message &m = message(row);
    const MessageRowFlags f = flagsOf(row);
    const bool savedActive = _state.isSavedActive();
    const std::optional<QStringList> tags =
        savedActive && m.id ? std::optional<QStringList>(_state.tagsFor(*m.id)) : std::nullopt;
    const quint64 selection =
        messageRowSelectionSig(messageLiveSig(m), _state.composer.selecting, _state.screens.giftsAvailable,
                               _state.composer.selectedIdx.contains(f.index), tags, _linkedChatId);
    // Besides the row's selection, what the layout reads of the window: the theme, the window's
    // width, the language, the neighbours' grouping and the pictures' addresses.
    const quintptr tokens = reinterpret_cast<quintptr>(_state.tokens().get());
    const size_t flags = qHashMulti(0, f.continuesGroup, f.firstInGroup, f.lastInGroup, f.newest);
    const QString avatar = m.senderId ? _state.avatarUrlFor(*m.senderId).value_or(QString()) : QString();
    size_t comments = 0;
    if (_chatKind == QLatin1String("channel") && _chatGuildId.isEmpty() && m.id && !m.system) {
        const DiscussionState &d = _state.discussion();
        if (d.commentsAvailable(_chatId, *m.id)) {
            comments = qHashMulti(1, d.countFor(_chatId, *m.id), d.recentAvatarsFor(_chatId, *m.id).join('\n'));
        }
    }
    // Whether the preview of the text's first link is known, and found: its arrival lays the row
    // out once. Texts without an address skip the address search.
    int preview = 0;
    if (m.hasText() && (m.text->contains(QLatin1String("://")) || mightContainTolvarLink(*m.text))) {
        if (const std::optional<QString> url = AppState::firstPreviewUrl(m.text)) {
            const auto known = _state.previews.linkPreviews.constFind(*url);
            preview = known == _state.previews.linkPreviews.constEnd() ? 1 : (known->has_value() ? 3 : 2);
        }
    }
    // An easing audio column's steps: an animation that starts while its row is laid out, or
    // ends without a step, still moves the version, so the list never keeps a step's layout.
    const quint64 columnSteps = audioColumnStepOf && !m.media.isEmpty() ? audioColumnStepOf(m.viewKey()) : 0;
    // A poll also shows its bubble's own state and whether its time ran out by now.
    size_t poll = 0;
    if (m.poll) {
        const PollViewState view = pollViewOf ? pollViewOf(rowKey(row)) : PollViewState();
        poll = qHashMulti(1, m.poll->isClosed(_state._nowMs()), view.selection.join(QLatin1Char('\n')), view.addOpen,
                          view.newText.isEmpty());
    }
    return qHashMulti(selection, tokens, flags, qRound(_windowWidth), _state.localeVersion(), avatar,
                      m.gif ? _state.isFavoriteGif(m.gif->id) : false, comments, attachmentsSig(m, audioStatesOf(m)),
                      columnSteps, poll, preview, _chatGuildId.isEmpty() ? 0 : _state.guilds().memberRolesVersion);
}

double MessageRowSource::estimateHeight(int row, double) const {
    if (_conversation) {
        if (row == 0) return _insetTop;
        if (row == _entryCount() + 1) return _insetBottom;
        if (const std::optional<ChatListRow> r = dayRowAt(row); r && std::holds_alternative<DaySeparatorRow>(*r))
            return daySeparatorRowHeight();
    }
    const Message &m = message(row);
    const double marker = startsDiscussion(row) ? startOfDiscussionHeight() : 0;
    if (m.system) return 32 + marker;
    if (marker > 0) return marker + 44 + (m.reacts.isEmpty() ? 0 : 30);
    if (m.sticker || m.customSticker) return 150;
    if (m.gif || m.hasMedia() || m.photo) return 220;
    return 44 + (m.reacts.isEmpty() ? 0 : 30);
}

RowLayout MessageRowSource::layoutRow(int row, double width) {
    if (_conversation) {
        if (row == 0) return RowLayout{.height = _insetTop, .elements = {}, .data = {}};
        if (row == _entryCount() + 1) return RowLayout{.height = _insetBottom, .elements = {}, .data = {}};
        if (const std::optional<ChatListRow> r = dayRowAt(row); r && std::holds_alternative<DaySeparatorRow>(*r)) {
            auto data = std::make_shared<DaySeparatorPaint>();
            data->label = dayLabel(std::get<DaySeparatorRow>(*r).day, _state.today());
            // The pill is the row's one element: a tap on it opens the date calendar.
            const double h = daySeparatorRowHeight(_phone);
            const QRectF pill = daySeparatorPillRect(QRectF(0, 0, width, h), data->label, _phone);
            return RowLayout{.height = h, .elements = {RowElement{1, pill}}, .data = std::move(data)};
        }
    }
    ++_layouts;
    const QString key = rowKey(row);
    const auto previous = _last.value(key);
    BubbleEnv env = envFor(row);
    if (previous) env.keptTexts = previous->texts;
    auto layout = layoutMessage(message(row), flagsOf(row), env, width);
    if (previous && audioColumnMoved && !layout->audioColumns.empty()) {
        // A text column that took another width since the row's last layout eases there from
        // the width it showed; the row is laid out again at the animation's first step.
        bool moved = false;
        for (const MessageRowLayout::AudioColumn &now : layout->audioColumns)
            for (const MessageRowLayout::AudioColumn &before : previous->audioColumns)
                if (before.index == now.index && before.width != now.width) {
                    audioColumnMoved(key, now.index, before.shown, now.width);
                    moved = true;
                }
        if (moved) {
            ++_layouts;
            layout = layoutMessage(message(row), flagsOf(row), env, width);
        }
    }
    _last.insert(key, layout);
    RowLayout out = toRowLayout(std::move(layout));
    // The marker sits under the message inside the same row, so the elements keep their places.
    if (startsDiscussion(row)) out.height += startOfDiscussionHeight();
    return out;
}

bool MessageRowSource::startsDiscussion(int row) const {
    if (!_conversation || !_state.inThread()) return false;
    if (!entryAt(row)) return false;
    const Message &m = message(row);
    return m.id && *m.id == _state.admin.threadRootId;
}

bool MessageRowSource::layoutsPastKeep() const { return _last.size() > kKeptLayouts; }

void MessageRowSource::pruneLayouts(const QSet<QString> &keep) {
    // The list keeps the layouts of rows near the view and may paint one again without asking;
    // the hit tests need the same layout, so only a long tail of rows far away is dropped.
    if (!layoutsPastKeep()) return;
    for (auto it = _last.begin(); it != _last.end();) {
        if (keep.contains(it.key())) ++it;
        else it = _last.erase(it);
    }
}

void MessageRowSource::paintRow(QPainter &painter, int row, const QRectF &rect, const RowLayout &layout,
                                const RowPaintState &state) {
    if (const auto *sep = dynamic_cast<const DaySeparatorPaint *>(layout.data.get())) {
        paintDaySeparator(painter, rect, sep->label, state.tokens, false, _phone);
        return;
    }
    const auto *L = dynamic_cast<const MessageRowLayout *>(layout.data.get());
    if (!L) return;
    QRectF box = rect;
    if (startsDiscussion(row)) {
        const double marker = startOfDiscussionHeight();
        box.setHeight(std::max(0.0, rect.height() - marker));
        paintStartOfDiscussion(painter, QRectF(rect.left(), box.bottom(), rect.width(), marker), state.tokens);
    }
    bool highlighted = false;
    if (_conversation && (highlightOf || _state.search.highlightId)) {
        // The message a jump landed on stands on a soft accent box, which fades in and out.
        const Message &m = message(row);
        const QString key = m.id ? *m.id : QStringLiteral("idx:") + QString::number(timelineIndex(row));
        const double strength =
            highlightOf ? highlightOf(key) : (key == _state.search.highlightId.value_or(QString()) ? 1.0 : 0.0);
        if (strength > 0) {
            highlighted = true;
            QColor fill = state.tokens.accent;
            const double alpha = _phone ? bubble::kPhoneHighlightAlpha : state.tokens.isDark() ? 0.2 : 0.12;
            fill.setAlphaF(float(alpha * std::min(1.0, strength)));
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(box, 12, 12);
            painter.restore();
        }
    }
    const QString key = rowKey(row);
    MessageRowPaint mp;
    mp.tokens = &state.tokens;
    mp.seen = seenOf(row);
    mp.entrance = entranceOf ? entranceOf(key) : 1;
    mp.snap = snapOf ? snapOf(key) : 0;
    mp.twinkle = twinklePhase ? twinklePhase() : 0;
    mp.clearUnder = state.intoPicture && !highlighted;
    if (textSelectionOf) mp.selection = textSelectionOf(key);
    mp.image = imageOf;
    mp.imageFailed = imageFailedOf;
    mp.stickerClockMs = stickerClockMs;
    mp.animateStickers = animateStickers;
    mp.media = stickerMedia;
    const Message &shown = message(row);
    mp.uploadProgress = shown.uploadProgress;
    mp.fileProgress = shown.fileProgress;
    mp.video = videoOf;
    mp.audioTime = audioTimeOf;
    if (_state.hasPlayback()) mp.playback = &_state.playback();
    if (tileClockOf) mp.tileClockMs = tileClockOf(key);
    if (starOf) mp.star = starOf(key);
    if (circleOf) mp.circle = circleOf(key);
    mp.hideInlineVideo = _state.hideInlineVideo();
    paintMessageRow(painter, box, *L, mp);
}

std::optional<quint64> MessageRowSource::rowPaintStamp(int row) const {
    if (!_conversation || row <= 0 || row > _entryCount()) return std::nullopt;
    if (separatorAt(row)) return 0;  // its label and the theme, both kept with the layout
    const QString key = rowKey(row);
    const std::shared_ptr<const MessageRowLayout> L = lastLayout(key);
    if (!L || L->hasSpoilers || !L->stickers.isEmpty()) return std::nullopt;
    // A row entering or leaving moves past its box frame by frame: it is painted in place.
    const double entrance = entranceOf ? entranceOf(key) : 1.0;
    const double snap = snapOf ? snapOf(key) : 0.0;
    if (entrance != 1.0 || snap != 0.0) return std::nullopt;
    // So does a row whose audio column eases: every step is a new layout.
    if (audioColumnOf)
        for (const MessageRowLayout::AudioColumn &c : L->audioColumns)
            if (audioColumnOf(key, c.index)) return std::nullopt;
    const Message &m = message(row);
    // Tiles that follow the player or an animation are painted afresh while they move.
    if (!L->circleBox.isEmpty() || (L->transcriptAnimates && tileClockOf && tileClockOf(key) != 0)) return std::nullopt;
    if (!L->starBox.isEmpty() && starOf) {
        if (const FavoriteStar *star = starOf(key); star && star->running()) return std::nullopt;
    }
    if (!L->voiceBox.isEmpty() && _state.hasPlayback()) {
        PlaybackService &player = _state.playback();
        if (VoiceTile::_mine(player.nowPlaying ? &*player.nowPlaying : nullptr, m)) return std::nullopt;
    }
    double highlight = 0;
    if (highlightOf || _state.search.highlightId) {
        const QString id = m.id ? *m.id : QStringLiteral("idx:") + QString::number(timelineIndex(row));
        highlight = highlightOf ? highlightOf(id) : (id == _state.search.highlightId.value_or(QString()) ? 1.0 : 0.0);
    }
    const std::pair<int, int> selection = textSelectionOf ? textSelectionOf(key) : std::pair<int, int>{0, 0};
    size_t stamp = qHashMulti(0, seenOf(row), highlight, selection.first, selection.second, startsDiscussion(row));
    // Pictures show once they arrive, or their failure does.
    const auto picture = [this, &stamp](const QString &url) {
        if (url.isEmpty()) return;
        stamp = qHashMulti(stamp, imageOf ? imageOf(url).cacheKey() : 0, imageFailedOf ? imageFailedOf(url) : false);
    };
    picture(L->avatarUrl);
    picture(L->gifUrl);
    for (const QString &url : L->otherAvatars) picture(url);
    for (const QString &url : L->photoUrls) picture(url);
    return quint64(stamp);
}

QString MessageRowSource::rowAccessibleName(int row) const {
    if (const std::optional<ChatListRow> r = dayRowAt(row); r && std::holds_alternative<DaySeparatorRow>(*r))
        return dayLabel(std::get<DaySeparatorRow>(*r).day, _state.today());
    const Message &m = message(row);
    if (m.system) return systemLabel(*m.system);
    return m.out ? l10n::tr("Вы") : m.sender.value_or(QString());
}

QString MessageRowSource::rowAccessibleText(int row) const { return AppState::_msgPreview(message(row)); }

bool MessageRowSource::rowSelected(int row) const {
    return _state.composer.selecting && _state.composer.selectedIdx.contains(timelineIndex(row));
}

QList<RowAccessiblePart> MessageRowSource::rowAccessibleParts(int row) const {
    if (!_state.composer.selecting) return {};
    const auto L = lastLayout(rowKey(row));
    if (!L) return {};
    for (const RowElement &e : L->elements) {
        const RowAction *action = L->action(e.id);
        if (action && action->kind == RowAction::Kind::selCheck)
            return {RowAccessiblePart{.role = RowAccessiblePart::Role::CheckBox,
                                      .name = l10n::tr("Выбрать сообщение"),
                                      .rect = e.rect,
                                      .checked = rowSelected(row)}};
    }
    return {};
}

bool MessageRowSource::_seenNow(const Message &m) const {
    return messageSeen(_state.isSavedActive(), m.seq, _state.topics().peerReadSeqFor(_chatId, m),
                       _state.peerReadSeqOf(_chatId));
}

bool MessageRowSource::seenOf(int row) const {
    const Message &m = message(row);
    if (!isOwnMessage(m, _state.myUserId())) return false;
    const QString key = m.viewKey();
    if (auto it = _seen.constFind(key); it != _seen.cend()) return it.value();
    const bool seen = _seenNow(m);
    _seen.insert(key, seen);
    return seen;
}

QStringList MessageRowSource::refreshSeen(int from, int to) {
    QStringList flipped;
    const QString me = _state.myUserId();
    from = std::max(0, from);
    to = std::min(to, rowCount() - 1);
    if (from == 0 && to == rowCount() - 1) {
        // Const access: walking a non-const list would copy the shared timeline.
        const QList<Message> &timeline = _conversation ? shown() : _rows;
        for (const Message &m : timeline) {
            if (!isOwnMessage(m, me)) continue;
            const bool seen = _seenNow(m);
            bool &slot = _seen[m.viewKey()];
            if (slot != seen) {
                slot = seen;
                flipped << m.viewKey();
            }
        }
        return flipped;
    }
    // Only these rows are read now; the others' flags are read again when they are painted, so
    // a change costs the same in a chat of 100 or 100,000 messages.
    QHash<QString, bool> kept;
    for (int row = from; row <= to; ++row) {
        const Message &m = message(row);
        if (!isOwnMessage(m, me)) continue;
        const bool seen = _seenNow(m);
        const QString key = m.viewKey();
        if (auto it = _seen.constFind(key); it == _seen.cend() ? seen : it.value() != seen) flipped << key;
        kept.insert(key, seen);
    }
    _seen = std::move(kept);
    return flipped;
}

// ---- MessageRowList --------------------------------------------------------------------------

MessageRowList::MessageRowList(AppState &state, QWidget *parent, bool conversation)
    : QWidget(parent),
      _state(state) {
    _source = new MessageRowSource(state, this);
    // Chosen before the list reads its rows, so a long timeline is read in one form only.
    if (conversation) _source->setConversation(true);
    _list = new VirtualList(*_source, state, VirtualList::Mode::Bottom, this);
    _list->viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    _list->viewport()->installEventFilter(this);
    _longPress = new QTimer(this);
    _longPress->setSingleShot(true);
    _longPress->setInterval(bubble::kLongPressMs);
    connect(_longPress, &QTimer::timeout, this, &MessageRowList::_onLongPress);

    _source->entranceOf = [this](const QString &key) {
        QVariantAnimation *a = _entrances.value(key);
        return a ? a->currentValue().toDouble() : 1.0;
    };
    _source->snapOf = [this](const QString &key) {
        QVariantAnimation *a = _snaps.value(key);
        return a ? a->currentValue().toDouble() : 0.0;
    };
    _source->twinklePhase = [this] { return _twinkle.currentValue().toDouble(); };
    _source->imageOf = [this](const QString &url) { return _images.value(url); };
    _source->pollViewOf = [this](const QString &key) { return _pollViews.value(key); };
    _source->imageFailedOf = [this](const QString &url) { return _failed.contains(url); };
    _source->videoOf = [this](const QString &key, int index) -> std::optional<VideoTilePaint> {
        const InlineVideoTile *tile = videoTile(key, index);
        if (!tile) return std::nullopt;
        VideoTilePaint paint;
        paint.ready = tile->ready() && !tile->blocked();
        if (paint.ready) paint.frame = tile->frame();
        paint.label = tile->label();
        return paint;
    };
    _source->tileClockOf = [this](const QString &key) -> qint64 {
        QVariantAnimation *clock = _clocks.value(key);
        return clock ? clock->currentTime() + qint64(clock->currentLoop()) * clock->duration() : 0;
    };
    _source->starOf = [this](const QString &key) -> const FavoriteStar * { return _stars.value(key); };
    _source->circleOf = [this](const QString &key) -> const CircleTile * { return _circles.value(key); };
    _source->audioTimeOf = [this](const QString &, int) {
        if (!_state.hasPlayback()) return QString();
        PlaybackService &player = _state.playback();
        return fmtClip(player.position().value()) + QStringLiteral(" / ") + fmtClip(player.duration().value());
    };
    _source->audioColumnOf = [this](const QString &key, int index) -> std::optional<double> {
        const QVariantAnimation *a = _audioColumns.value(key + QLatin1Char('#') + QString::number(index));
        if (!a) return std::nullopt;
        return a->currentValue().toDouble();
    };
    _source->audioColumnMoved = [this](const QString &key, int index, double from, double to) {
        _easeAudioColumn(key, index, from, to);
    };
    _source->audioColumnStepOf = [this](const QString &key) { return _audioColumnSteps.value(key); };
    _twinkle.setStartValue(0.0);
    _twinkle.setEndValue(1.0);
    _twinkle.setDuration(2600);
    _twinkle.setLoopCount(-1);
    connect(&_twinkle, &QVariantAnimation::valueChanged, this, [this] {
        const auto [first, last] = _list->visibleRows();
        for (int r = first; r <= last; ++r) {
            const auto L = _source->lastLayout(_source->rowKey(r));
            if (L && L->hasSpoilers) _list->viewport()->update(_list->rowRect(r).toAlignedRect());
        }
    });

    // One clock for every animated sticker in view; a tick repaints only their boxes.
    _stickerPlay.setStartValue(0.0);
    _stickerPlay.setEndValue(1.0);
    _stickerPlay.setDuration(1000);
    _stickerPlay.setLoopCount(-1);
    connect(&_stickerPlay, &QVariantAnimation::valueChanged, this, [this] {
        _source->stickerClockMs = qint64(_stickerPlay.currentLoop()) * 1000 + _stickerPlay.currentLoopTime();
        StickerRenderer &renderer = StickerRenderer::instance();
        const auto [first, last] = _list->visibleRows();
        for (int r = first; r <= last; ++r) {
            const auto L = _source->lastLayout(_source->rowKey(r));
            if (!L) continue;
            const QPointF at = _list->rowRect(r).topLeft();
            for (qsizetype i = 0; i < L->stickers.size(); ++i) {
                if (!renderer.isAnimated(L->stickers[i])) continue;
                _list->viewport()->update(L->stickerBoxes.value(i).translated(at).toAlignedRect());
                ++_stickerRepaints;
            }
        }
    });
    connect(&StickerRenderer::instance(), &StickerRenderer::ready, this, &MessageRowList::_onStickerReady);

    connect(&state, &AppState::changed, this, &MessageRowList::_onStateChanged);
    connect(&state.messageLive(), &KeyedNotifier::changed, this,
            [this](const ChangeKey &key, quint32 flags) { _onLiveChanged(key.itemId, flags); });
    connect(&state.receipts(), &KeyedNotifier::changed, this, [this](const ChangeKey &, quint32) { _refreshSeen(); });
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &MessageRowList::_syncVisible);
    connect(_list, &VirtualList::viewChanged, this, &MessageRowList::_syncPollField);
    _syncSnaps();
}

MessageRowList::~MessageRowList() {
    // Presses still held end with the list: the window's count must not keep them.
    const QList<int> ids = _presses.keys();
    for (int id : ids) _cancelPress(id);
    for (InlineVideoTile *tile : std::as_const(_videos)) tile->dispose();
    _disposeTiles();
}

InlineVideoTile *MessageRowList::videoTile(const QString &key, int index) const {
    return _videos.value(key + QLatin1Char('#') + QString::number(index));
}

void MessageRowList::_repaintVideo(const QString &key, int index) {
    const int row = _source->rowOf(key);
    const auto L = row >= 0 ? _source->lastLayout(key) : nullptr;
    if (!L) return;
    const QPointF at = _list->rowRect(row).topLeft();
    for (const MessageRowLayout::VideoSlot &slot : L->videos)
        if (slot.index == index) _list->viewport()->update(slot.rect.translated(at).toAlignedRect());
}

void MessageRowList::_syncVideos() {
    // A video plays only while its row is painted: the newest few of the rows in view of a
    // shown list.
    QSet<QString> mounted;
    if (isVisible()) {
        const auto [first, last] = _list->visibleRows();
        const double dpr = devicePixelRatioF();
        for (int r = last; r >= first && mounted.size() < attach::kInlineVideosPlaying; --r) {
            const QString key = _source->rowKey(r);
            const auto L = _source->lastLayout(key);
            if (!L) continue;
            for (const MessageRowLayout::VideoSlot &slot : L->videos) {
                if (mounted.size() >= attach::kInlineVideosPlaying) break;
                const QString id = key + QLatin1Char('#') + QString::number(slot.index);
                mounted.insert(id);
                InlineVideoTile *tile = _videos.value(id);
                if (!tile) {
                    _ensurePictures();
                    tile = new InlineVideoTile(
                        _state, slot.file,
                        InlineVideoMedia{.engine = _pictures.engine, .gate = _pictures.gate, .cache = _pictures.media},
                        this);
                    const int index = slot.index;
                    tile->repaint = [this, key, index] { _repaintVideo(key, index); };
                    tile->stampSize = [this, key, index](qint64 w, qint64 h) {
                        stampMediaSize(_state, key, index, w, h);
                    };
                    _videos.insert(id, tile);
                } else {
                    tile->setFile(slot.file);
                }
                tile->setTargetSize((slot.rect.size() * dpr).toSize());
            }
        }
    }
    for (auto it = _videos.begin(); it != _videos.end();) {
        if (mounted.contains(it.key())) {
            ++it;
            continue;
        }
        InlineVideoTile *tile = it.value();
        it = _videos.erase(it);
        tile->dispose();
        tile->deleteLater();
    }
}

void MessageRowList::_watchPlayback() {
    if (_playbackWatched || !_state.hasPlayback()) return;
    _playbackWatched = true;
    PlaybackService &player = _state.playback();
    // Which file plays and the tags that arrive change the audio tiles' layout; the position
    // only repaints the tile that shows it.
    connect(&player, &PlaybackService::changed, this, [this] {
        const auto [from, to] = _nearRows();
        for (int r = from; r <= to; ++r) _list->rowMayHaveChanged(_source->rowKey(r));
    });
    connect(&player, &PlaybackService::changed, this, &MessageRowList::_onPlaybackChanged);
    connect(&player.buffering(), &ValueNotifierBase::changed, this, &MessageRowList::_onPlaybackChanged);
    connect(&player.position(), &ValueNotifierBase::changed, this, &MessageRowList::_onPlaybackTick);
    connect(&player.position(), &ValueNotifierBase::changed, this, [this] {
        const auto [first, last] = _list->visibleRows();
        for (int r = first; r <= last; ++r) {
            const auto L = _source->lastLayout(_source->rowKey(r));
            if (L && L->currentAudio) _list->viewport()->update(_list->rowRect(r).toAlignedRect());
        }
    });
}

void MessageRowList::resizeEvent(QResizeEvent *) {
    _list->setGeometry(rect());
    const QWidget *top = window();
    _source->setWindowWidth(top && top != this ? top->width() : width());
    QTimer::singleShot(0, this, &MessageRowList::_syncVisible);
}

void MessageRowList::showEvent(QShowEvent *) {
    _source->setWindowWidth(window()->width());
    QTimer::singleShot(0, this, &MessageRowList::_syncVisible);
}

void MessageRowList::_onStateChanged() {
    // Nothing the rows read moved since the last check of these same rows (the opening of a
    // message's menu): the check would find what it found then. A poll near the view is read
    // against the clock, so it is checked on every notification.
    const auto rowCheck = [this] {
        const auto [from, to] = _nearRows();
        return RowCheck{.stamp = _state.changeStamp(),
                        .from = from,
                        .to = to,
                        .rows = _source->rowCount(),
                        .tokens = reinterpret_cast<quintptr>(_state.tokens().get()),
                        .locale = _state.localeVersion(),
                        .own = _source->ownVersionInputs()};
    };
    if (_rowCheck && !_rowCheck->polls && *_rowCheck == rowCheck()) {
        _syncVisible();
        return;
    }
    bool polls = true;
    if (_source->reload()) {
        _list->rowsChanged();
    } else {
        // Rows near the view are checked now; the list checks the others' versions when they
        // come into view. A row whose version stayed is not repainted, unless the highlight,
        // which rows of a list without its own highlight read at paint, moved.
        const auto [from, to] = _nearRows();
        const bool highlightMoved = _state.search.highlightId != _highlightSeen;
        _highlightSeen = _state.search.highlightId;
        polls = false;
        for (int r = from; r <= to; ++r) {
            if (highlightMoved) _list->rowChanged(_source->rowKey(r));
            else _list->rowMayHaveChanged(_source->rowKey(r));
            polls = polls || _source->message(r).poll.has_value();
        }
    }
    _refreshSeen();
    _syncSnaps();
    _syncVisible();
    _rowCheck = rowCheck();
    _rowCheck->polls = polls;
}

std::pair<int, int> MessageRowList::_nearRows() const {
    // A conversation checks only the rows near the view; the others are read as they come
    // into view, so a change costs the same in a chat of 100 or 100,000 messages.
    if (!_source->conversation()) return {0, _source->rowCount() - 1};
    const auto [first, last] = _list->visibleRows();
    return {std::max(0, first - kNearRows), std::min(_source->rowCount() - 1, last + kNearRows)};
}

void MessageRowList::_refreshSeen() {
    const auto [from, to] = _nearRows();
    const QStringList flipped = _source->refreshSeen(from, to);
    if (flipped.isEmpty()) return;
    const QSet<QString> keys(flipped.begin(), flipped.end());
    for (int row = std::max(from, 0); row <= to; ++row) {
        if (keys.contains(_source->rowKey(row))) _list->viewport()->update(_list->rowRect(row).toAlignedRect());
    }
}

void MessageRowList::_onLiveChanged(const QString &messageId, quint32 flags) {
    // A message changed in place: read the rows again, then let the list compare versions.
    _source->reload();
    const auto [from, to] = _nearRows();
    const bool uploadOnly = flags == MessageLiveState::Upload;
    const auto [first, last] = _list->visibleRows();
    for (int r = from; r <= to; ++r) {
        const Message &m = _source->message(r);
        if (m.id.value_or(QString()) != messageId && m.viewKey() != messageId) continue;
        if (!uploadOnly) {
            _list->rowChanged(_source->rowKey(r));
            continue;
        }
        // The progress is read at paint time: repaint the tiles it covers, nothing else.
        if (r < first || r > last) continue;
        const auto L = _source->lastLayout(_source->rowKey(r));
        if (!L) continue;
        const QPointF at = _list->rowRect(r).topLeft();
        for (const QRectF &box : L->uploadBoxes) _list->viewport()->update(box.translated(at).toAlignedRect());
    }
}

void MessageRowList::_syncVisible() {
    const auto [first, last] = _list->visibleRows();
    QSet<QString> keep;
    const Chat chat = _state.active().isEmpty() ? Chat() : _state.activeChat();
    for (int r = first; r <= last; ++r) {
        const QString key = _source->rowKey(r);
        keep.insert(key);
        if (!_shownKeys.contains(key)) {
            const bool seen = MessageRowWindow::of(_state).seeOnce(key);
            if (!seen && r == _source->rowOfListIndex(0) && !_state.motionReduced()) _startEntrance(key);
        }
        const auto L = _source->lastLayout(key);
        if (L) {
            _loadImage(L->avatarUrl, Picture::avatar, bubble::kAuthorSize);
            _loadImage(L->gifUrl, Picture::gif, bubble::kGifDecodeWidth);
            for (const QString &url : L->otherAvatars) _loadImage(url, Picture::avatar, bubble::kAuthorSize);
            for (const QString &url : L->photoUrls) {
                QByteArray bytes;
                for (const auto &[k, b] : L->localPictures)
                    if (k == url) bytes = b;
                _loadImage(url, Picture::photo, L->photoWidth, bytes);
            }
        }
        // A channel post seen far enough counts as viewed.
        const Message &m = _source->message(r);
        if (chat.kind == QLatin1String("channel") && chat.guildId.isEmpty() && !m.out && !m.system && m.id &&
            _state.service) {
            const QRectF box = _list->rowRect(r);
            const double visible =
                std::min(box.bottom(), double(_list->viewport()->height())) - std::max(box.top(), 0.0);
            if (visible > 0 && visible >= std::min(box.height() / 2, 80.0))
                _state.noteVisiblePost(_state.active(), *m.id);
        }
    }
    _shownKeys = keep;
    // A press whose row left the view or went away counts as cancelled.
    const QList<int> ids = _presses.keys();
    for (int id : ids) {
        if (!keep.contains(_presses.value(id).key)) _cancelPress(id);
    }
    // Every change of the state comes here: the keys of the rows around the view are read only
    // when there are layouts, column steps or poll states to drop.
    if (_source->layoutsPastKeep() || !_audioColumnSteps.isEmpty() || !_pollViews.isEmpty()) {
        QSet<QString> near = keep;
        for (int r = std::max(0, first - 100); r <= std::min(_source->rowCount() - 1, last + 100); ++r)
            near.insert(_source->rowKey(r));
        _source->pruneLayouts(near);
        for (auto it = _audioColumnSteps.begin(); it != _audioColumnSteps.end();) {
            if (near.contains(it.key()) || audioColumnRunning(it.key())) ++it;
            else it = _audioColumnSteps.erase(it);
        }
        // A poll's ticks and add row live as long as its row is loaded.
        for (auto it = _pollViews.begin(); it != _pollViews.end();) {
            if (near.contains(it.key())) ++it;
            else it = _pollViews.erase(it);
        }
    }
    _syncPollField();
    _syncTwinkle();
    _syncStickers();
    _syncVideos();
    _watchPlayback();
    _syncTiles();
}

void MessageRowList::_startEntrance(const QString &key) {
    auto *a = new QVariantAnimation(this);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(bubble::kEntranceMs);
    a->setEasingCurve(QEasingCurve::OutCubic);
    _entrances.insert(key, a);
    // While it enters, the row is drawn up to the entrance's offset below its own box: every
    // frame repaints that strip too, or what an earlier frame left there stays on screen.
    const auto repaint = [this, key] {
        if (const int row = _source->rowOf(key); row >= 0)
            _list->viewport()->update(
                _list->rowRect(row).adjusted(0, 0, 0, bubble::kEntranceOffsetPx + 1).toAlignedRect());
    };
    connect(a, &QVariantAnimation::valueChanged, this, repaint);
    connect(a, &QVariantAnimation::finished, this, [this, key, a, repaint] {
        _entrances.remove(key);
        a->deleteLater();
        repaint();
    });
    a->start();
}

void MessageRowList::seekAnimations(int ms) {
    for (QVariantAnimation *a : std::as_const(_entrances)) a->setCurrentTime(ms);
    for (QVariantAnimation *a : std::as_const(_snaps)) a->setCurrentTime(ms);
    // An easing that ends leaves its map: seek a copy.
    const QList<QVariantAnimation *> columns = _audioColumns.values();
    for (QVariantAnimation *a : columns) a->setCurrentTime(ms);
}

void MessageRowList::_easeAudioColumn(const QString &key, int index, double from, double to) {
    const QString id = key + QLatin1Char('#') + QString::number(index);
    if (QVariantAnimation *running = _audioColumns.take(id)) {
        running->disconnect(this);
        running->stop();
        running->deleteLater();
    }
    ++_audioColumnSteps[key];
    if (_state.motionReduced() || !isVisible() || from == to) return;
    auto *a = new QVariantAnimation(this);
    a->setStartValue(from);
    a->setEndValue(to);
    a->setDuration(attach::kAudioColumnMs);
    a->setEasingCurve(QEasingCurve::OutCubic);
    _audioColumns.insert(id, a);
    // Asked from inside the row's layout: the first step is that layout, so the steps heard
    // are the later ones, each laying the row out again.
    a->start();
    connect(a, &QVariantAnimation::valueChanged, this, [this, key] { _stepAudioColumn(key); });
    connect(a, &QVariantAnimation::finished, this, [this, id, key, a] {
        _audioColumns.remove(id);
        a->deleteLater();
        _stepAudioColumn(key);
    });
}

void MessageRowList::_stepAudioColumn(const QString &key) {
    ++_audioColumnSteps[key];
    _list->rowMayHaveChanged(key);
}

bool MessageRowList::audioColumnRunning(const QString &key) const {
    const QString prefix = key + QLatin1Char('#');
    for (auto it = _audioColumns.cbegin(); it != _audioColumns.cend(); ++it)
        if (it.key().startsWith(prefix)) return true;
    return false;
}

bool MessageRowList::entranceRunning(const QString &key) const { return _entrances.contains(key); }
bool MessageRowList::snapRunning(const QString &key) const { return _snaps.contains(key); }

void MessageRowList::_syncSnaps() {
    // Nothing snaps and nothing animates: no row needs reading (the usual case of a change).
    if (_snaps.isEmpty() && _state.snappingKeys.isEmpty()) return;
    QSet<QString> snapping;
    // A conversation animates only the deletions it can show: the rows near the view.
    int from = 0, to = _source->rowCount() - 1;
    if (_source->conversation()) {
        const auto [first, last] = _list->visibleRows();
        from = std::max(0, first - 50);
        to = std::min(to, last + 50);
    }
    for (int r = from; r <= to; ++r) {
        const Message &m = _source->message(r);
        const QString snapKey = m.id.value_or(QStringLiteral("idx:") + QString::number(_source->timelineIndex(r)));
        if (_state.isSnapping(snapKey)) snapping.insert(_source->rowKey(r));
    }
    for (auto it = _snaps.begin(); it != _snaps.end();) {
        if (snapping.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->deleteLater();
        it = _snaps.erase(it);
    }
    if (_state.motionReduced()) return;
    for (const QString &key : snapping) {
        if (_snaps.contains(key)) continue;
        auto *a = new QVariantAnimation(this);
        a->setStartValue(0.0);
        a->setEndValue(1.0);
        a->setDuration(bubble::kSnapMs);
        a->setEasingCurve(QEasingCurve::InCubic);
        connect(a, &QVariantAnimation::valueChanged, this, [this, key] {
            if (const int row = _source->rowOf(key); row >= 0)
                _list->viewport()->update(_list->rowRect(row).toAlignedRect());
        });
        _snaps.insert(key, a);
        a->start();
    }
}

void MessageRowList::_syncTwinkle() {
    bool any = false;
    const auto [first, last] = _list->visibleRows();
    for (int r = first; r <= last && !any; ++r) {
        const auto L = _source->lastLayout(_source->rowKey(r));
        any = L && L->hasSpoilers;
    }
    const bool run = any && isVisible() && !_state.motionReduced();
    if (run && _twinkle.state() != QAbstractAnimation::Running) _twinkle.start();
    if (!run && _twinkle.state() == QAbstractAnimation::Running) _twinkle.stop();
}

void MessageRowList::_ensurePictures() {
    // The window's pictures are looked up once the list sits in a window; before that (or
    // outside any window) nothing loads and the next visible pass asks again.
    if (!_picturesSet && MessageRowPictures::forWidget) {
        _pictures = MessageRowPictures::forWidget(this);
        _picturesSet = _pictures.avatar || _pictures.gif || _pictures.photo;
    }
    _source->stickerMedia = _pictures.media;
}

void MessageRowList::_syncStickers() {
    _ensurePictures();
    StickerRenderer &renderer = StickerRenderer::instance();
    bool any = false;
    const auto [first, last] = _list->visibleRows();
    for (int r = first; r <= last && !any; ++r) {
        const auto L = _source->lastLayout(_source->rowKey(r));
        if (!L) continue;
        for (const CustomSticker &sticker : L->stickers) any = any || renderer.isAnimated(sticker);
    }
    const bool run = any && isVisible() && !_state.motionReduced();
    if (run != _source->animateStickers) {
        _source->animateStickers = run;
        // The stickers in view change between their animation and their first frame.
        for (int r = first; r <= last; ++r) {
            const auto L = _source->lastLayout(_source->rowKey(r));
            if (!L) continue;
            const QPointF at = _list->rowRect(r).topLeft();
            for (const QRectF &box : L->stickerBoxes) _list->viewport()->update(box.translated(at).toAlignedRect());
        }
    }
    if (run && _stickerPlay.state() != QAbstractAnimation::Running) _stickerPlay.start();
    if (!run && _stickerPlay.state() == QAbstractAnimation::Running) _stickerPlay.stop();
}

void MessageRowList::_onStickerReady(const QByteArray &digest) {
    StickerRenderer &renderer = StickerRenderer::instance();
    const auto [first, last] = _list->visibleRows();
    for (int r = first; r <= last; ++r) {
        const auto L = _source->lastLayout(_source->rowKey(r));
        if (!L) continue;
        const QPointF at = _list->rowRect(r).topLeft();
        for (qsizetype i = 0; i < L->stickers.size(); ++i)
            if (renderer.digestOf(L->stickers[i].data) == digest)
                _list->viewport()->update(L->stickerBoxes.value(i).translated(at).toAlignedRect());
    }
    _syncStickers();
}

void MessageRowList::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // An easing column ends at once where it was going: nothing runs while the list is hidden.
    const QList<QVariantAnimation *> columns = _audioColumns.values();
    for (QVariantAnimation *a : columns) a->setCurrentTime(a->duration());
    _syncStickers();
    _syncVideos();
    _syncTiles();
}

void MessageRowList::_loadImage(const QString &url, Picture kind, double logicalWidth, const QByteArray &bytes) {
    if (url.isEmpty() || _images.contains(url) || _loading.contains(url) || _failed.contains(url)) return;
    _ensurePictures();
    // GIF frames come only from addresses the tile may request; anything else keeps its gradient.
    if (kind == Picture::gif && !gifAddressAllowed(url)) return;
    // A photo or poster of this client's own (in memory or a local file) is decoded on a worker.
    const bool local =
        kind == Picture::photo && (url.startsWith(QLatin1String("mem:")) || url.startsWith(QLatin1String("file:")));
    const MessageRowPictures::Loader &load =
        kind == Picture::gif ? _pictures.gif : (kind == Picture::photo ? _pictures.photo : _pictures.avatar);
    if (!load && !local) return;
    _loading.insert(url);
    const int width = kind == Picture::gif ? bubble::kGifDecodeWidth
                                           : std::max(1, int(std::ceil(logicalWidth * devicePixelRatioF())));
    QPointer<MessageRowList> self(this);
    const auto done = [self, url](const QImage &image) {
        if (!self) return;
        self->_loading.remove(url);
        if (image.isNull()) self->_failed.insert(url);
        else self->_images.insert(url, image);
        // A picture repaints its rows in view (the others paint with it when they come into
        // view); their layouts stay.
        const auto [first, last] = self->_list->visibleRows();
        for (int r = first; r <= last; ++r) {
            const auto L = self->_source->lastLayout(self->_source->rowKey(r));
            if (L && (L->avatarUrl == url || L->gifUrl == url || L->otherAvatars.contains(url) ||
                      L->photoUrls.contains(url)))
                self->_list->viewport()->update(self->_list->rowRect(r).toAlignedRect());
        }
    };
    if (local) QCoro::connect(ChatPhotoPreview::loadLocal(url, bytes, width), this, done);
    else load(url, width, this, done);
}

std::optional<CtxTarget> MessageRowList::ctxTargetAt(QPointF local) const {
    const QPointF at = _list->viewport()->mapFrom(this, local.toPoint());
    const VirtualList::Hit hit = _list->hitTest(at);
    if (hit.row < 0) return std::nullopt;
    const auto L = _source->lastLayout(hit.key);
    if (!L || !L->content.contains(hit.local)) return std::nullopt;
    return L->target;
}

// ---- Gestures ----------------------------------------------------------------------------------

bool MessageRowList::eventFilter(QObject *watched, QEvent *event) {
    if (watched != _list->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        // The rows just painted carry fresh layouts: the tiles follow them on the next turn.
        QMetaObject::invokeMethod(this, &MessageRowList::_syncTiles, Qt::QueuedConnection);
        return false;
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        _down(-1 - int(e->button()), e->position(), false, e->buttons(), e->globalPosition().toPoint());
        return false;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        for (auto it = _presses.begin(); it != _presses.end(); ++it) {
            if (!it->touch) _move(it.key(), e->position());
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        _up(-1 - int(e->button()), e->position(), false, e->globalPosition().toPoint(), false);
        return false;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *e = static_cast<QTouchEvent *>(event);
        for (const QEventPoint &pt : e->points()) {
            const int id = pt.id();
            if (pt.state() == QEventPoint::Pressed)
                _down(id, pt.position(), true, Qt::LeftButton, pt.globalPosition().toPoint());
            else if (pt.state() == QEventPoint::Updated) _move(id, pt.position());
            else if (pt.state() == QEventPoint::Released)
                _up(id, pt.position(), true, pt.globalPosition().toPoint(), false);
        }
        event->accept();
        return true;
    }
    case QEvent::TouchCancel: {
        const QList<int> ids = _presses.keys();
        for (int id : ids) {
            if (_presses.value(id).touch) _cancelPress(id);
        }
        event->accept();
        return true;
    }
    default: return false;
    }
}

void MessageRowList::_down(int id, QPointF at, bool touch, Qt::MouseButtons buttons, QPoint global) {
    if (_presses.contains(id)) _cancelPress(id);
    const VirtualList::Hit hit = _list->hitTest(at);
    MessageRowWindow::of(_state).pointerDown();
    Press press{hit.key, hit.row, hit, at, 0, touch, false};
    press.primary = buttons == Qt::LeftButton;
    const auto L = hit.row >= 0 ? _source->lastLayout(hit.key) : nullptr;
    const bool tileGesture = L && press.primary && !_state.composer.selecting && _tileDown(press, *L);
    _presses.insert(id, press);
    if (hit.row < 0) return;
    const bool selecting = _state.composer.selecting;
    const bool inContent = L && L->content.contains(hit.local);
    if (!selecting && buttons == Qt::RightButton && inContent) {
        _state.openMessageCtx(_source->timelineIndex(hit.row), QPointF(global), _source->message(hit.row).out);
    }
    if (!selecting && press.primary && inContent && !tileGesture) {
        _longPressId = id;
        _longPress->start();
    }
}

void MessageRowList::_move(int id, QPointF at) {
    auto it = _presses.find(id);
    if (it == _presses.end()) return;
    const QPointF d = at - it->at;
    it->moved = std::max(it->moved, std::hypot(d.x(), d.y()));
    if (id == _longPressId && it->moved > bubble::kTapSlopPx) _longPress->stop();
    if (it->seeking || it->scrubbing) _tileMove(*it, at);
}

void MessageRowList::_cancelPress(int id) {
    if (!_presses.remove(id)) return;
    if (id == _longPressId) {
        _longPress->stop();
        _longPressId = -1;
    }
    MessageRowWindow::of(_state).pointerUp();
}

void MessageRowList::_up(int id, QPointF at, bool, QPoint global, bool cancelled) {
    auto it = _presses.find(id);
    if (it == _presses.end()) return;
    _move(id, at);
    const Press press = *it;
    _presses.erase(it);
    if (id == _longPressId) {
        _longPress->stop();
        _longPressId = -1;
    }
    MessageRowWindow &shared = MessageRowWindow::of(_state);
    shared.pointerUp();
    if (!cancelled && _tileUp(press, at)) return;
    if (cancelled || press.row < 0 || !press.primary || press.longFired) return;
    // The comments bar has its own slop: a drag of more than 18 is a scroll, not a tap.
    const auto L = _source->lastLayout(press.key);
    if (!L) return;
    const RowAction *action = L->action(press.hit.element);
    if (_state.composer.selecting) {
        if (press.moved <= bubble::kTapSlopPx && !shared.multiTouch() && L->content.contains(press.hit.local))
            _state.toggleSelect(_source->timelineIndex(press.row));
        else if (action && action->kind == RowAction::Kind::selCheck && press.moved <= bubble::kTapSlopPx)
            _state.toggleSelect(_source->timelineIndex(press.row));
        return;
    }
    if (action && action->kind == RowAction::Kind::comments) {
        if (press.moved <= bubble::kCommentsTapSlop) {
            const Message &m = _source->message(press.row);
            _state.discussion().openFor(_state.active(), m.id.value_or(QString()));
        }
        return;
    }
    if (press.moved > bubble::kTapSlopPx || shared.multiTouch()) return;
    _tapElement(press, global);
}

void MessageRowList::_tapElement(const Press &press, QPoint global) {
    const auto L = _source->lastLayout(press.key);
    const RowAction *action = L ? L->action(press.hit.element) : nullptr;
    const Message m = _source->message(press.row);
    const qint64 index = _source->timelineIndex(press.row);
    using K = RowAction::Kind;
    if (action) {
        switch (action->kind) {
        case K::reaction: {
            // The row's message is looked up by identity in the open timeline; a copy shown
            // elsewhere (a message that is not there) ignores the tap.
            const QList<Message> &timeline = _state.msgs.value(_state.active());
            for (qsizetype i = 0; i < timeline.size(); ++i) {
                if (timeline[i].viewKey() == m.viewKey() && timeline[i].id == m.id) {
                    _state.addReaction(_state.active(), i, action->arg);
                    return;
                }
            }
            return;
        }
        case K::tag: _state.removeSavedTag(m.id.value_or(QString()), action->arg); return;
        case K::memberTag:
            if (m.senderTag) showMemberTagAlert(this, *m.senderTag);
            return;
        case K::linkCard:
            if (!action->arg2.isEmpty()) _state.openJoinPreview(action->arg2);
            else if (!action->arg.isEmpty()) confirmOpenLink(this, action->arg);
            return;
        case K::author:
        case K::senderLine: _state.openProfile(action->arg, action->arg2); return;
        case K::systemChip:
            if (!action->arg.isEmpty()) _state.openProfile(action->arg, action->arg2);
            return;
        case K::forwardOrigin: _state.openForwardedOrigin(action->arg, action->arg2); return;
        case K::replyQuote: _state.jumpToReplyTarget(action->arg); return;
        case K::callBack: _state.startCall(_state.active(), action->arg == QLatin1String("video")); return;
        case K::gifStar:
            if (m.gif) _state.toggleFavoriteGif(*m.gif);
            return;
        case K::sticker:  // translucent: the bubble's tap follows
            if (m.customSticker) showStickerPackSheet(this, _state, *m.customSticker);
            break;
        case K::retry: _state.retryUpload(m); return;
        case K::mediaOpen:
        case K::uploadCancel:
        case K::fileRow:
        case K::audioTile:
        case K::audioCover: _onAttachmentTap(press, *action, m); return;
        case K::voicePlay:
        case K::voiceWave:
        case K::voiceTranscribe:
        case K::circleTap:
        case K::eqApply: _onTileTap(press, *action, m); return;
        case K::poll: _onPollTap(press, *action, m); return;
        case K::text: {
            const auto &text = L->texts[size_t(action->textIndex)];
            const QPointF local = press.hit.local - action->textOrigin;
            if (SpoilerText *spoiler = text->veiledSpoilerAt(local)) {
                spoiler->onTap(_state.motionReduced());
                return;
            }
            if (const std::optional<LinkAction> link = text->actionAt(local)) {
                runLinkAction(this, *link);
                return;
            }
            break;
        }
        default: break;
        }
    }
    if (press.touch && L && L->content.contains(press.hit.local)) _state.openMessageCtx(index, QPointF(global), m.out);
}

void MessageRowList::_onAttachmentTap(const Press &press, const RowAction &action, const Message &m) {
    using K = RowAction::Kind;
    if (action.kind == K::uploadCancel) {
        // The cross is gone once the whole upload is through.
        if (m.uploadProgress < 1) _state.cancelUpload(m);
        return;
    }
    const int index = action.mediaIndex;
    if (index < 0 || index >= m.media.size()) return;
    const MediaFile file = m.media.at(index);
    const auto openViewer = [this, &press, &m, index](std::optional<InlineVideoResume> resume) {
        // The tapped tile's rectangle on screen, for the viewer's opening.
        std::optional<QRectF> from;
        const auto L = _source->lastLayout(press.key);
        const int row = _source->rowOf(press.key);
        if (L && row >= 0) {
            for (const RowElement &e : L->elements) {
                if (e.id != press.hit.element) continue;
                const QPointF local = _list->rowRect(row).topLeft() + e.rect.topLeft();
                from = QRectF(QPointF(_list->viewport()->mapToGlobal(local.toPoint())), e.rect.size());
            }
        }
        openMediaViewerAt(_state, m, index, from, resume);
    };
    switch (action.kind) {
    case K::mediaOpen: {
        InlineVideoTile *tile = videoTile(press.key, index);
        openViewer(tile ? tile->takeOver() : std::nullopt);
        return;
    }
    case K::fileRow:
        if (viewerPage(file)) openViewer(std::nullopt);
        else if (m.status == QLatin1String("uploading")) _state.showToast(l10n::tr("Файл ещё загружается"));
        else openDocument(_state, file);
        return;
    case K::audioTile:
    case K::audioCover:  // a tap on the cover plays like the rest of the tile; a long press shows it
        if (_state.hasPlayback() && _state.playback().isCurrentFile(m, index)) runQuietly(_state.playback().toggle());
        else _state.playMusicFile(m, index);
        return;
    default: return;
    }
}

void MessageRowList::_onLongPress() {
    auto it = _presses.find(_longPressId);
    _longPressId = -1;
    if (it == _presses.end() || it->moved > bubble::kTapSlopPx) return;
    if (_state.composer.selecting || MessageRowWindow::of(_state).multiTouch()) return;
    it->longFired = true;
    const Press press = *it;
    const auto L = _source->lastLayout(press.key);
    if (!L) return;
    const RowAction *action = L->action(press.hit.element);
    const Message m = _source->message(press.row);
    if (action && action->kind == RowAction::Kind::tag) {
        QString tag = action->arg;
        if (tag.startsWith(QLatin1Char('#'))) tag.remove(0, 1);
        platform::Clipboard::instance().setText(tag);
        return;
    }
    if (action && action->kind == RowAction::Kind::reaction) {
        if (m.id) showMessagePeople(this, *m.id, action->arg);
        return;
    }
    if (action && action->kind == RowAction::Kind::audioCover && action->mediaIndex >= 0 &&
        action->mediaIndex < m.media.size()) {
        const MediaFile &file = m.media[action->mediaIndex];
        const std::optional<TrackTags> tags = _state.trackTagsFor(file);
        if (tags && tags->cover && !tags->cover->isEmpty()) {
            _state.openCoverViewer(*tags->cover, file.name);
            return;
        }
    }
    const QPoint global = _list->viewport()->mapToGlobal(press.at.toPoint());
    _state.openMessageCtx(_source->timelineIndex(press.row), QPointF(global), m.out);
}

// ---- The context-menu lookup -------------------------------------------------------------------

std::optional<CtxTarget> ctxTargetAt(QWidget *window, QPointF windowPoint) {
    if (!window) return std::nullopt;
    QWidget *w = window->childAt(windowPoint.toPoint());
    for (; w; w = w == window ? nullptr : w->parentWidget()) {
        if (const auto *source = dynamic_cast<const CtxTargetSource *>(w)) {
            const QPointF local = w->mapFrom(window, windowPoint.toPoint());
            if (auto target = source->ctxTargetAt(local)) return target;
        }
    }
    return std::nullopt;
}

// ---- PreviewMessageBubble ----------------------------------------------------------------------

PreviewMessageBubble::PreviewMessageBubble(Message message, QWidget *parent)
    : QWidget(parent),
      _message(std::move(message)) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A sample's photos come with their bytes: decoded here, so that paint only draws them.
    const MessageRowFlags flags{-1, false, true, true, false};
    const auto layout = layoutMessage(_message, flags, _env(), 360);
    for (const auto &[key, bytes] : layout->localPictures) {
        const QImage picture = QImage::fromData(bytes);
        if (!picture.isNull()) _pictures.insert(key, picture);
    }
}

BubbleEnv PreviewMessageBubble::_env() const {
    BubbleEnv env;
    AppState *state = AppState::of(this);
    env.tokens = state ? state->tokens()
                       : std::make_shared<const ThemeTokens>(bubble::kSampleAccent, AppTheme::dark, 1, QString(), 1.0);
    const QWidget *top = window();
    env.windowWidth = top ? top->width() : width();
    env.interactive = false;
    // A sample's quote names no message of any timeline: it is drawn as it stands.
    if (_message.reply) {
        env.reply = _message.reply;
        env.replyName = _message.reply->name;
    }
    return env;
}

std::shared_ptr<MessageRowLayout> PreviewMessageBubble::_layoutAt(int width, const BubbleEnv &env) const {
    // Asked for its height and painted at the same width, the sample is laid out once per look.
    const bool sameTokens = _laidTokens && (_laidTokens == env.tokens || *_laidTokens == *env.tokens);
    if (!_laid || !sameTokens || _laidWidth != width || _laidWindowWidth != env.windowWidth) {
        const MessageRowFlags flags{-1, false, true, true, false};
        _laid = layoutMessage(_message, flags, env, width);
        _laidTokens = env.tokens;
        _laidWidth = width;
        _laidWindowWidth = env.windowWidth;
    }
    return _laid;
}

int PreviewMessageBubble::heightForWidth(int width) const { return int(std::ceil(_layoutAt(width, _env())->height)); }

QSize PreviewMessageBubble::sizeHint() const { return {360, heightForWidth(360)}; }

void PreviewMessageBubble::paintEvent(QPaintEvent *) {
    const BubbleEnv env = _env();
    const auto layout = _layoutAt(width(), env);
    QPainter p(this);
    MessageRowPaint mp;
    mp.tokens = env.tokens.get();
    mp.image = [this](const QString &key) { return _pictures.value(key); };
    paintMessageRow(p, QRectF(rect()), *layout, mp);
}
