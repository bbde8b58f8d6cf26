/*
 * Collects what one forum topic holds (photos and videos, links, files, voice messages) and shows
 * it in a tabbed panel on a popup route; without a topic it does so for the general one.
 * TopicInfoPanelState fetches the thread page by page in a coroutine, joins that history with the
 * live messages of AppState, and sorts the result into one list per tab. TopicInfoPanel refreshes
 * on the change signals of both, and rebuilds its scrolled list only when a snapshot of what is
 * shown differs. The header and the tab chips are no widgets: they are painted, and presses are
 * matched against the same rectangle functions. The list reads messages(), which renews its cache
 * on demand, so painting, counting and rebuilding work from the same data.
 */
#include "features/chat/topics/topic_info_panel.h"

#include "app/root_navigator.h"
#include "app/window_media.h"
#include "features/chat/richtext/link_confirm.h"
#include "features/chat/topics/topic_dialogs.h"
#include "features/chat/topics/topic_links.h"
#include "features/chat/topics/topics_metrics.h"
#include "features/chat/topics/topics_tokens.h"
#include "l10n/l10n.h"
#include "platform/engine/engine.h"
#include "services/media_image.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/attachment_actions.h"
#include "state/topics_state.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr char kCloseIcon[] = "M6 6l12 12M18 6 6 18";
namespace topic_info {
constexpr char kLockIcon[] = "M7 11V8a5 5 0 0 1 10 0v3M5 11h14v10H5z";
}  // namespace topic_info
constexpr char kLinkIcon[] =
    "M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1";
constexpr char kFileIcon[] = "M6 3h8l4 4v14H6zM14 3v4h4";
constexpr char kMicIcon[] = "M12 3a3 3 0 0 0-3 3v6a3 3 0 0 0 6 0V6a3 3 0 0 0-3-3zM5 11a7 7 0 0 0 14 0M12 18v3";
constexpr char kRoundIcon[] = "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM10 9l5 3-5 3z";
constexpr char kPlayIcon[] = "M8 5v14l11-7z";

// The header and the chip strip share the top 84 + 44 = 128 px of the panel. The circle starts at
// y 18 and ends at 18 + 48 = 66, inside the header.
constexpr double kHeaderH = 84;
constexpr double kChipsH = 44;
constexpr double kHeaderCircle = 48;

namespace topic_info {
QString elide(const QFont &font, const QString &text, double width) {
    // Callers pass what is left of a row after its icon, which can drop below zero in a very
    // narrow widget; such a width counts as 0.
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, width));
}
}  // namespace topic_info

QString tabName(TopicMediaTab tab) {
    switch (tab) {
    case TopicMediaTab::media: return l10n::tr("Медиа");
    case TopicMediaTab::links: return l10n::tr("Ссылки");
    case TopicMediaTab::files: return l10n::tr("Файлы");
    case TopicMediaTab::voice: return l10n::tr("Голосовые");
    }
    // Reached only for a value outside the cases above. With no default case, compilers can warn
    // when a new enumerator is left out of the switch.
    return {};
}

// The order of the chips. chipTexts() lists its counts in this same order, and the painting and
// the press handling use a chip's index to look up its tab here, so a reordering has to be made in
// both places.
constexpr TopicMediaTab kTabs[] = {TopicMediaTab::media, TopicMediaTab::links, TopicMediaTab::files,
                                   TopicMediaTab::voice};

// A row of the lists: an icon plate, a title and a dimmed sub line; the whole row taps.
class InfoRow : public QWidget {
public:
    InfoRow(AppState &state, QString icon, QString title, QString sub, std::function<void()> tap,
            QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state),
          _icon(std::move(icon)),
          _title(std::move(title)),
          _sub(std::move(sub)),
          _tap(std::move(tap)) {
        setObjectName(QStringLiteral("TopicInfoRow"));
        setAccessibleName(_title);
        setCursor(Qt::PointingHandCursor);
        // The plate with the same padding above and below it; paintEvent places the plate at that
        // padding and derives the text positions from it.
        setFixedHeight(int(topics_ui::kInfoPlate + 2 * topics_ui::kInfoRowPad));
        watchTokens(this, state);
    }
    QString title() const { return _title; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A tap counts on release, and only if the pointer is still over the row, so dragging off
        // the row before letting go cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _tap) _tap();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeTokens &t = *_state.tokens();
        const QRectF plate(0, topics_ui::kInfoRowPad, topics_ui::kInfoPlate, topics_ui::kInfoPlate);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentSoft);
        p.drawRoundedRect(plate, topics_ui::kInfoPlateRadius, topics_ui::kInfoPlateRadius);
        const double inset = (topics_ui::kInfoPlate - topics_ui::kInfoIcon) / 2;
        SvgIcon::paint(p, plate.adjusted(inset, inset, -inset, -inset),
                       {.path = _icon, .size = topics_ui::kInfoIcon, .color = t.accent});
        // For a QRectF right() is exactly x plus width, without the one pixel offset of QRect, so
        // the text starts 12 px after the plate.
        const double x = plate.right() + 12;
        // The font comes from ts() with an invalid colour because only its font is used; the
        // painter's pen sets the colour.
        const QFont titleFont = ts(QColor(), {.size = 14}).font();
        p.setFont(titleFont);
        p.setPen(t.text);
        const double titleTop = _sub.isEmpty() ? plate.center().y() - 10 : plate.top() + 1;
        p.drawText(QRectF(x, titleTop, width() - x, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   topic_info::elide(titleFont, _title, width() - x));
        if (_sub.isEmpty()) return;
        const QFont subFont = ts(QColor(), {.size = 12}).font();
        p.setFont(subFont);
        p.setPen(t.dim);
        p.drawText(QRectF(x, plate.top() + 21, width() - x, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   topic_info::elide(subFont, _sub, width() - x));
    }

private:
    AppState &_state;
    QString _icon, _title, _sub;
    std::function<void()> _tap;
};

// A tab's line while it has nothing to show.
class TabNote : public QWidget {
public:
    TabNote(AppState &state, QString text, QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state),
          _text(std::move(text)) {
        setObjectName(QStringLiteral("TopicInfoEmpty"));
        setAccessibleName(_text);
        setFixedHeight(80);
        watchTokens(this, state);
    }
    QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setFont(ts(QColor(), {.size = 13.5}).font());
        p.setPen(_state.tokens()->dim);
        p.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    AppState &_state;
    QString _text;
};

// The media tab: square tiles of the thumbnails, a play mark on videos.
class MediaGrid : public QWidget {
public:
    struct Tile {
        QString url;  // the picture shown; empty: a flat tile
        bool video = false;
    };
    MediaGrid(AppState &state, QList<Tile> tiles, std::function<void(int)> tap, QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state),
          _tiles(std::move(tiles)),
          _tap(std::move(tap)) {
        setObjectName(QStringLiteral("TopicMediaGrid"));
        watchTokens(this, state);
    }
    // Rounds the column count up, so the nominal tile size is an upper limit and the tiles shrink
    // to fill the width. If the tile were 100 and the gap 4, a width of 400 would give 404 / 104 =
    // 3.88, so 4 columns, and side() would give (400 - 3 * 4) / 4 = 97. At least one column keeps
    // side() from dividing by zero.
    int columns(int w) const {
        return std::max(1, int(std::ceil((w + topics_ui::kMediaGap) / (topics_ui::kMediaTile + topics_ui::kMediaGap))));
    }
    double side(int w) const {
        const int c = columns(w);
        return (w - (c - 1) * topics_ui::kMediaGap) / c;
    }
    // Tiles run row by row: with 4 columns, tile 5 is in column 5 % 4 = 1 and row 5 / 4 = 1.
    // Painting and hit testing both use this rectangle, so they can't drift apart.
    QRectF tileRect(int i) const {
        const int c = columns(width());
        const double s = side(width());
        return QRectF((i % c) * (s + topics_ui::kMediaGap), (i / c) * (s + topics_ui::kMediaGap), s, s);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        // Integer division rounded up: 9 tiles in 4 columns give (9 + 3) / 4 = 3 rows with 2 gaps
        // between them. With no tiles there are 0 rows, and the max() below keeps the gap count
        // from becoming -1.
        const int rows = (int(_tiles.size()) + columns(w) - 1) / columns(w);
        return int(std::ceil(rows * side(w) + std::max(0, rows - 1) * topics_ui::kMediaGap));
    }
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }

protected:
    // Loading waits for the show event because Engine::of() is asked with this widget, and during
    // construction the grid still sits in a box that has no parent. Showing again is cheap:
    // addresses already asked for are skipped.
    void showEvent(QShowEvent *) override { _loadPictures(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A release in a gap between tiles matches no rectangle and does nothing. The handler
        // returns right after the tap, so the loop does not go on once the callback has run.
        for (int i = 0; i < _tiles.size(); ++i)
            if (tileRect(i).contains(event->position()) && _tap) return _tap(i);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeTokens &t = *_state.tokens();
        for (int i = 0; i < _tiles.size(); ++i) {
            const QRectF box = tileRect(i);
            QPainterPath clip;
            clip.addRoundedRect(box, topics_ui::kMediaRadius, topics_ui::kMediaRadius);
            p.save();
            p.setClipPath(clip);
            // A picture not loaded yet, a null one and an empty address all give a null image
            // here, which is painted as a flat tile.
            const QImage image = _pictures.value(_tiles[i].url);
            if (image.isNull()) {
                p.fillRect(box, t.fieldBg);
            } else {
                // Cropped to fill the square.
                const QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
                // The scaled picture is centred and may reach past the tile; the rounded clip cuts
                // the excess. A 200 x 100 picture in a 100 x 100 tile stays 200 x 100 and loses 50
                // px on the left and on the right.
                p.drawImage(QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                                   size.width(), size.height()),
                            image);
            }
            // Drops the rounded clip before the play mark is drawn and before the next tile sets
            // its own.
            p.restore();
            if (_tiles[i].video) {
                const QRectF mark(box.center().x() - topics_ui::kPlayMark / 2,
                                  box.center().y() - topics_ui::kPlayMark / 2, topics_ui::kPlayMark,
                                  topics_ui::kPlayMark);
                p.setPen(Qt::NoPen);
                p.setBrush(topics_ui::kPlayScrim);
                p.drawEllipse(mark);
                SvgIcon::paint(p, mark.adjusted(8, 8, -7, -8),
                               {.path = QString::fromLatin1(kPlayIcon), .size = 15, .fill = true});
            }
        }
    }

private:
    void _loadPictures() {
        platform::Engine *engine = platform::Engine::of(this);
        MediaImages *images = engine ? &windowMediaImages(*engine) : nullptr;
        // Returns before any address is marked as asked, so a later show event tries again.
        if (!images) return;
        QPointer<MediaGrid> self(this);
        for (const Tile &tile : std::as_const(_tiles)) {
            // Tiles with the same address share one request and one entry in _pictures. The
            // address is marked before the load starts and stays marked, so it is not requested
            // again by this grid.
            if (tile.url.isEmpty() || _asked.contains(tile.url)) continue;
            _asked.insert(tile.url);
            const QString url = tile.url;
            loadFirstFrame(images, MediaImage(url, std::nullopt, topics_ui::kMediaDecodeWidth), this,
                           [self, url](const QImage &i) {
                               // The callback can arrive after a rebuild has deleted this grid, so
                               // it goes through the QPointer and not through `this`.
                               if (!self) return;
                               self->_pictures.insert(url, i);
                               self->update();
                           });
        }
    }

    AppState &_state;
    QList<Tile> _tiles;
    std::function<void(int)> _tap;
    QSet<QString> _asked;
    QHash<QString, QImage> _pictures;
};

// A file opens as the attachment rows open it: the service's own media on the document page,
// any other address only after the user confirmed it.
void openTopicFile(QWidget *place, AppState &state, const MediaFile &file) {
    const QString url = file.url.value_or(QString());
    if (url.isEmpty()) return;
    if (url.startsWith(QLatin1Char('/'))) openDocument(state, file);
    else confirmOpenLink(place, url);
}

}  // namespace

// ---- The state ----------------------------------------------------------------------------------

TopicInfoPanelState::TopicInfoPanelState(AppState &state, QString chatId, std::optional<TopicInfo> topic,
                                         QObject *parent)
    : QObject(parent),
      _state(state),
      _chatId(std::move(chatId)),
      _topic(std::move(topic)) {
    // The returned task is not kept. A QCoro task starts at once, so _load() runs inside this
    // constructor up to its first suspension; the members it reads have to be initialised by then.
    _load();
}

// Walks back through the thread from the first request, which passes 0 as its position, for at
// most kInfoPages pages. `changed` is emitted once at the end and not after each page.
QCoro::Task<> TopicInfoPanelState::_load() {
    QPointer<TopicInfoPanelState> self(this);
    if (!_state.service) {
        loading = false;
        Q_EMIT changed();
        co_return;
    }
    // Pages of another account (a sign-out or switch meanwhile) are dropped.
    TolvarService *service = _state.service;
    // Both the service pointer and its generation are remembered, since the same service object
    // can move on to another generation while a request is pending.
    const qint64 generation = service->generation();
    const QString chatId = _chatId;
    const QString root = _rootId();
    qint64 before = 0;
    for (int page = 0; page < topics_ui::kInfoPages; ++page) {
        HistoryPage fetched;
        try {
            fetched = co_await service->getThread(chatId, root, before, topics_ui::kInfoPageSize);
        } catch (const std::exception &) {
            break;  // shown: what came before the failure
        }
        // The object can be destroyed while the request is pending, so `self` is tested first; the
        // conditions after it read members.
        if (!self || _state.service != service || service->generation() != generation) co_return;
        QList<Message> older = fetched.messages;
        std::stable_sort(older.begin(), older.end(), timelineOrderLess);
        // Each page is older than the ones before it, so it goes in front and the whole list stays
        // in timeline order.
        loaded = older + loaded;
        // The version is part of the cache key in messages(). Without the increment that method
        // would keep returning its old list; with it, a repaint during loading already counts the
        // new page.
        ++_loadedVersion;
        // Whatever the page's order, the next page is older than its oldest message.
        qint64 oldest = 0;
        // Numbers of 0 or below are ignored, and `oldest` stays 0 when none is usable. A page with
        // 41, 0, 40 and 42 gives 40, and that becomes the next `before`.
        for (const Message &m : std::as_const(older))
            if (m.seq > 0 && (oldest == 0 || m.seq < oldest)) oldest = m.seq;
        // An empty page or one without a usable number leaves no position to continue from, so the
        // walk ends even if the service reports more.
        if (!fetched.hasMore || older.isEmpty() || oldest == 0) break;
        before = oldest;
    }
    loading = false;
    Q_EMIT changed();
}

// Returns the topic's messages, newest first, from a cache that is rebuilt only when the fetched
// history, the live messages or the forum page have changed. The reference points to a member: a
// later call can replace the list behind it, so anything kept longer has to be copied.
const QList<Message> &TopicInfoPanelState::messages() {
    const std::optional<TopicsPage> page = _state.topics().pageFor(_chatId);
    // The page belongs to the key because topicOf() below decides with it which topic a message
    // falls into.
    const Key key{_loadedVersion, _state.msgsVersion, page};
    if (key == _key) return _messages;
    _key = key;
    const QString root = _rootId();
    QList<Message> joined = loaded;
    // Fetched messages come before the live ones. A message present in both lists is kept once, as
    // the first copy met, which is the fetched one.
    joined += _state.msgs.value(_chatId);
    QList<Message> kept;
    QSet<QString> seen;
    for (const Message &m : std::as_const(joined)) {
        if (m.system) continue;
        // Without a forum page the message's own thread root decides. The result is compared with
        // the same root that _load() asks the service for.
        if ((page ? page->topicOf(m) : m.threadRootId) != root) continue;
        // Messages without an id can't be matched with a copy, so each of them is kept.
        if (m.id) {
            if (seen.contains(*m.id)) continue;
            seen.insert(*m.id);
        }
        kept << m;
    }
    // The comparison gets its arguments swapped, which turns timeline order into newest first; the
    // tabs inherit this order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Message &a, const Message &b) { return timelineOrderLess(b, a); });
    _messages = kept;
    // The tab lists are rebuilt together with the messages, so both always belong to the same key.
    _contents = Contents{};
    for (const Message &m : std::as_const(_messages)) {
        // Each entry pairs a copy of the message with the position of the item in its media, so a
        // message with three photos gives three entries. Readers index m.media with that position
        // without a check, which holds because the copy travels with it.
        for (qsizetype i = 0; i < m.media.size(); ++i) {
            const QString &kind = m.media[i].kind;
            if (kind == QLatin1String("photo") || kind == QLatin1String("video"))
                _contents.media << std::pair(m, qint64(i));
            else if (kind == QLatin1String("file")) _contents.files << std::pair(m, qint64(i));
        }
        for (const QString &link : topicLinksIn(m.text.value_or(QString()))) _contents.links << std::pair(m, link);
        // One entry per message, even if it has both a voice and a circle.
        if (m.voice || m.circle) _contents.voice << m;
    }
    return _messages;
}

const TopicInfoPanelState::Contents &TopicInfoPanelState::contents() {
    // Called for its effect: it renews _contents if the key has changed. Reading the member
    // directly could give outdated lists.
    messages();
    return _contents;
}

// Joins sender and date, leaving out an empty part so that no separator is left hanging.
QString TopicInfoPanelState::_sub(const Message &m) const {
    QStringList parts;
    const QString who = m.out ? l10n::tr("Вы") : m.sender.value_or(QString());
    if (!who.isEmpty()) parts << who;
    const QString date = m.localDate();
    if (!date.isEmpty()) parts << date;
    return parts.join(QStringLiteral(" · "));
}

QString TopicInfoPanelState::_date(qint64 createdAt) {
    // fromSecsSinceEpoch() works in local time by default, so the day shown is the user's and may
    // differ from the UTC day.
    return QDateTime::fromSecsSinceEpoch(createdAt).date().toString(QStringLiteral("dd.MM.yyyy"));
}

// ---- The view -----------------------------------------------------------------------------------

TopicInfoPanel::TopicInfoPanel(AppState &state, QString chatId, std::optional<TopicInfo> topic, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("TopicInfoPanel"));
    _panelState = new TopicInfoPanelState(state, std::move(chatId), std::move(topic), this);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel paints the fill: the scroll area and its content stay see-through.
    for (QWidget *w : {static_cast<QWidget *>(_scroll), _scroll->viewport()}) clearFill(w);
    watchTokens(this, state);
    connect(_panelState, &TopicInfoPanelState::changed, this, &TopicInfoPanel::refresh);
    connect(&state, &AppState::changed, this, &TopicInfoPanel::refresh);
    // Needed besides the connections: _load() has already run up to its first suspension, and
    // without a service it emitted `changed` before anyone was connected. It comes last because
    // refresh() uses both _panelState and _scroll.
    refresh();
}

// Builds the line under the title, for example "Тема открыта · 5 сообщений". The number covers the
// messages gathered here, fetched and live, without system messages. It is not const because
// messages() may renew its cache.
QString TopicInfoPanel::stateLine() {
    TopicInfoPanelState &s = *_panelState;
    QStringList parts;
    const std::optional<TopicsPage> page = _state.topics().pageFor(s.chatId());
    if (!s.topic()) {
        parts << l10n::tr("Основная тема группы");
        // While no forum page is known, the general topic is not reported as closed.
        if (page && page->generalClosed) parts << l10n::tr("Тема закрыта");
    } else {
        parts << (s.topic()->closed ? l10n::tr("Тема закрыта") : l10n::tr("Тема открыта"));
    }
    const qsizetype n = s.messages().size();
    // _plural puts the number in front and translates the form it picks from the Russian sources.
    parts << AppState::_plural(n, QStringLiteral("сообщение"), QStringLiteral("сообщения"),
                               QStringLiteral("сообщений"));
    if (s.topic() && s.topic()->createdAt > 0)
        parts << l10n::tr("создана") + QLatin1Char(' ') + TopicInfoPanelState::_date(s.topic()->createdAt);
    return parts.join(QStringLiteral(" · "));
}

// A count is added only above zero: three files give "Файлы · 3", none gives plain "Файлы". The
// text sets the chip's width, so a changed count moves the chips to its right.
QStringList TopicInfoPanel::chipTexts() {
    const TopicInfoPanelState::Contents &c = _panelState->contents();
    const qsizetype counts[] = {c.media.size(), c.links.size(), c.files.size(), c.voice.size()};
    QStringList out;
    for (int i = 0; i < 4; ++i)
        out << tabName(kTabs[i]) + (counts[i] > 0 ? QStringLiteral(" · ") + QString::number(counts[i]) : QString());
    return out;
}

void TopicInfoPanel::selectTab(TopicMediaTab tab) {
    if (_panelState->tab == tab) return;
    // The chosen tab lives in the state object and is part of the snapshot in refresh(), so
    // changing it is enough to make the list rebuild.
    _panelState->tab = tab;
    refresh();
}

// Runs on each change of the app state, most of which need not concern this topic. A rebuild
// replaces the content widget and with it the loaded pictures, so it happens only when the
// snapshot differs. The repaint is unconditional, because the header shows title, icon and closed
// state, which the snapshot does not hold.
void TopicInfoPanel::refresh() {
    TopicInfoPanelState &s = *_panelState;
    const QList<Message> &messages = s.messages();
    Shown shown{s.tab, messages.size(), s.loading, {}};
    // The ids are compared as well as the size, so that one message replacing another at the same
    // count is noticed.
    for (const Message &m : messages) shown.ids << m.id.value_or(QString());
    if (shown != _shown) {
        _shown = shown;
        _rebuildContent();
    }
    update();
}

void TopicInfoPanel::_rebuildContent() {
    TopicInfoPanelState &s = *_panelState;
    const TopicInfoPanelState::Contents &c = s.contents();
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(0);
    const auto text = [&](const QString &line) { return new TabNote(_state, line, box); };
    // Only an empty topic shows the loading line here; live messages that are already known are
    // listed while the history is still on its way.
    if (s.loading && s.messages().isEmpty()) {
        col->addWidget(text(l10n::tr("Загрузка…")));
    } else if (s.tab == TopicMediaTab::media && !c.media.isEmpty()) {
        QList<MediaGrid::Tile> tiles;
        for (const auto &[m, i] : c.media) {
            // A video tile shows its poster, since its own address is not a picture; without a
            // poster the tile stays flat.
            const MediaFile &f = m.media[i];
            const bool video = f.kind == QLatin1String("video");
            tiles << MediaGrid::Tile{video ? f.poster.value_or(QString()) : f.url.value_or(QString()), video};
        }
        // Copied for the callback, which outlives this method while the state's list may be
        // rebuilt. Tile i and media[i] match because the tiles were made from this list in order.
        const auto media = c.media;
        col->addWidget(new MediaGrid(
            _state, tiles,
            [this, media](int i) {
                // The viewer goes through the tiles' messages oldest first.
                QList<Message> pages;
                // A message with several items appears once per item, so its key is remembered and
                // it is added once. Tiles of messages C, B, B, A, newest first, give the pages A,
                // B, C.
                QSet<QString> seen;
                for (auto it = media.crbegin(); it != media.crend(); ++it) {
                    const QString key = it->first.viewKey();
                    if (seen.contains(key)) continue;
                    seen.insert(key);
                    pages << it->first;
                }
                const auto &[m, index] = media[i];
                _state.openMediaViewerIn(pages, MediaRef{m.viewKey(), index, m.media[index]});
            },
            box));
    } else if (s.tab == TopicMediaTab::links && !c.links.isEmpty()) {
        for (const auto &[m, link] : c.links)
            col->addWidget(new InfoRow(
                _state, QString::fromLatin1(kLinkIcon), link, s._sub(m),
                [this, link = link] { confirmOpenLink(this, link); }, box));
    } else if (s.tab == TopicMediaTab::files && !c.files.isEmpty()) {
        for (const auto &[m, i] : c.files) {
            // Copied out of the entry, because the row's callback uses the file after the list it
            // came from may have been replaced.
            const MediaFile file = m.media[i];
            QStringList sub;
            if (!file.sizeLabel().isEmpty()) sub << file.sizeLabel();
            if (!s._sub(m).isEmpty()) sub << s._sub(m);
            col->addWidget(new InfoRow(
                _state, QString::fromLatin1(kFileIcon), file.name, sub.join(QStringLiteral(" · ")),
                [this, file] { openTopicFile(this, _state, file); }, box));
        }
    } else if (s.tab == TopicMediaTab::voice && !c.voice.isEmpty()) {
        for (const Message &m : c.voice) {
            // An entry has a voice or a circle, so without a voice the circle is there to be read.
            // A message with both is shown as a voice message.
            const bool round = !m.voice;
            const QString dur = round ? m.circle->dur : m.voice->dur;
            const QString title = (round ? l10n::tr("Кружок") : l10n::tr("Голосовое")) +
                                  (dur.isEmpty() ? QString() : QLatin1Char(' ') + dur);
            col->addWidget(new InfoRow(
                _state, QString::fromLatin1(round ? kRoundIcon : kMicIcon), title, s._sub(m),
                [this, m] { _state.playProfileClip(m); }, box));
        }
    } else {
        col->addWidget(text(s.loading ? l10n::tr("Загрузка…") : l10n::tr("Здесь пока ничего нет")));
    }
    // The scroll area stretches its content to the viewport, and the stretch takes the spare
    // height so that a short list stays at the top.
    col->addStretch(1);
    // takeWidget() hands ownership back, so the old content is deleted here; on the first run it
    // returns null, for which delete does nothing. The layout of the new box is filled before
    // setWidget(), as QScrollArea requires.
    delete _scroll->takeWidget();
    _content = box;
    _scroll->setWidget(box);
    clearFill(box);  // setWidget turns the fill on
}

// Walks the chips from the left, each as wide as its text plus 24, with gaps of 8. Text widths of
// 50 and 60 put the first at 16 with width 74 and the second at 16 + 74 + 8 = 98. The font has to
// match the chip font in paintEvent. An index out of range gives an empty rectangle, which
// contains no point.
QRectF TopicInfoPanel::_chipRect(int index) const {
    const QFont font = ts(QColor(), {.size = 13, .weight = 600}).font();
    double x = 16;
    // chipTexts() is not const, as it may renew the message cache; the cast allows the call from
    // this const method.
    auto *self = const_cast<TopicInfoPanel *>(this);
    const QStringList chips = self->chipTexts();
    for (int i = 0; i < chips.size(); ++i) {
        const double w = QFontMetricsF(font).horizontalAdvance(chips[i]) + 24;
        if (i == index) return QRectF(x, kHeaderH + 6, w, 30);
        x += w + 8;
    }
    return {};
}

// The press area is 30 px square, 16 px from the top and the right edge; paintEvent insets it by 4
// on each side for the 22 px icon.
QRectF TopicInfoPanel::_closeRect() const { return QRectF(width() - 16 - 30, 16, 30, 30); }

void TopicInfoPanel::resizeEvent(QResizeEvent *) {
    // The list takes what the header and chips leave: a panel 600 px high gives it 472. Below 128
    // px the height is held at 0.
    _scroll->setGeometry(0, int(kHeaderH + kChipsH), width(), std::max(0, height() - int(kHeaderH + kChipsH)));
}

void TopicInfoPanel::mousePressEvent(QMouseEvent *event) {
    const QPointF at = event->position();
    if (_closeRect().contains(at)) {
        Q_EMIT closeRequested();
        return;
    }
    for (int i = 0; i < 4; ++i)
        if (_chipRect(i).contains(at)) return selectTab(kTabs[i]);
}

void TopicInfoPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens &t = *_state.tokens();
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.panelStrong);
    // Inset by half a pixel so that the 1 px border falls on whole pixels and is not cut at the
    // widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), topics_ui::kPanelRadius, topics_ui::kPanelRadius);

    TopicInfoPanelState &s = *_panelState;
    const TopicsState &topics = _state.topics();
    const std::optional<TopicsPage> page = topics.pageFor(s.chatId());
    const bool general = !s.topic();
    const QString icon = general                     ? topics.generalIcon(s.chatId())
                         : s.topic()->icon.isEmpty() ? QStringLiteral("💬")
                                                     : s.topic()->icon;
    const QString title = general ? topics.generalTitle(s.chatId()) : s.topic()->title;
    const bool closed = general ? page && page->generalClosed : s.topic()->closed;

    const QRectF circle(16, 18, kHeaderCircle, kHeaderCircle);
    p.setPen(Qt::NoPen);
    p.setBrush(t.accentSoft);
    p.drawEllipse(circle);
    p.setFont(ts(QColor(), {.size = 22, .weight = 700}).font());
    p.setPen(t.accent);
    p.drawText(circle, Qt::AlignCenter, icon);

    const double x = circle.right() + 12;
    // In a panel 760 px wide the close area starts at 714, so the title ends at 706. It starts at
    // 16 + 48 + 12 = 76, which leaves 630 px.
    const double right = _closeRect().left() - 8;
    const QFont titleFont = ts(QColor(), {.size = 16, .weight = 700}).font();
    // A closed topic keeps 21 px free for the lock: a gap of 6 and the 15 px icon. The lock is
    // placed after the cut title's measured width, so a long title can't push it under the close
    // icon.
    const QString shownTitle = topic_info::elide(titleFont, title, right - x - (closed ? 21 : 0));
    p.setFont(titleFont);
    p.setPen(t.text);
    p.drawText(QRectF(x, 20, right - x, 22), Qt::AlignLeft | Qt::AlignVCenter, shownTitle);
    if (closed) {
        const double lx = x + QFontMetricsF(titleFont).horizontalAdvance(shownTitle) + 6;
        SvgIcon::paint(p, QRectF(lx, 23.5, 15, 15),
                       {.path = QString::fromLatin1(topic_info::kLockIcon), .size = 15, .color = t.dim});
    }
    const QFont lineFont = ts(QColor(), {.size = 12.5}).font();
    p.setFont(lineFont);
    p.setPen(t.dim);
    p.drawText(QRectF(x, 44, right - x, 18), Qt::AlignLeft | Qt::AlignVCenter,
               topic_info::elide(lineFont, stateLine(), right - x));

    SvgIcon::paint(p, _closeRect().adjusted(4, 4, -4, -4),
                   {.path = QString::fromLatin1(kCloseIcon), .size = 22, .color = t.dim});

    const QStringList chips = chipTexts();
    const QFont chipFont = ts(QColor(), {.size = 13, .weight = 600}).font();
    for (int i = 0; i < chips.size(); ++i) {
        const QRectF chip = _chipRect(i);
        const bool selected = s.tab == kTabs[i];
        p.setPen(QPen(selected ? t.accent : t.border, 1));
        p.setBrush(selected ? t.accentSoft : Qt::transparent);
        p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
        p.setFont(chipFont);
        p.setPen(selected ? t.accent : t.text);
        p.drawText(chip, Qt::AlignCenter, chips[i]);
    }
}

// ---- The dialog ---------------------------------------------------------------------------------

namespace {

// The panel's route: black at 60 % over the window, the panel centred.
class TopicInfoRoute : public QWidget {
public:
    TopicInfoRoute(AppState &state, QString chatId, std::optional<TopicInfo> topic)
        : _panel(new TopicInfoPanel(state, std::move(chatId), std::move(topic), this)) {
        setObjectName(QStringLiteral("TopicInfoRoute"));
        setAccessibleName(l10n::tr("Закрыть"));
        setFocusPolicy(Qt::StrongFocus);
        QObject::connect(_panel, &TopicInfoPanel::closeRequested, this, [this] { close(); });
    }
    TopicInfoPanel *panel() const { return _panel; }
    // Does nothing unless the route is in a navigator at an index above 0, so the route at index 0
    // is not popped from here.
    void close() {
        if (RootNavigator *navigator = RootNavigator::of(this); navigator && navigator->routeIndexOf(this) > 0)
            navigator->maybePop();
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        // A narrow window leaves 12 px on each side: a width of 360 gives a panel of 336 at x 12.
        const double w = width() >= topics_ui::kPanelNarrowBelow ? topics_ui::kPanelWidth : width() - 24.0;
        const double h = height() * topics_ui::kPanelHeightShare;
        _panel->setGeometry(int((width() - w) / 2), int((height() - h) / 2), int(w), int(h));
    }
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), topics_ui::kInfoDim); }
    void mousePressEvent(QMouseEvent *event) override {
        // Only a press on the dimmed area around the panel closes the route.
        if (!_panel->geometry().contains(event->position().toPoint())) close();
    }
    void keyPressEvent(QKeyEvent *event) override {
        // Other keys go to the base class, which ignores them so that they can travel on to the
        // parent.
        if (event->key() == Qt::Key_Escape) close();
        else QWidget::keyPressEvent(event);
    }

private:
    TopicInfoPanel *_panel;
};

}  // namespace

// The parameters are taken by value because a coroutine can outlive its caller's arguments.
// `context` is used only before the await, so it may disappear while the panel is open. Without an
// app state or a navigator nothing opens and the task completes at once.
QCoro::Task<> showTopicInfo(QWidget *context, QString chatId, std::optional<TopicInfo> topic) {
    AppState *state = context ? AppState::of(context) : nullptr;
    RootNavigator *navigator = context ? RootNavigator::of(context) : nullptr;
    if (!state || !navigator) co_return;
    auto *route = new TopicInfoRoute(*state, chatId, topic);
    co_await navigator->push(route, RootNavigator::RouteKind::popup);
}

QCoro::Task<> showTopicInfo(QWidget *context) {
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!state) co_return;
    TopicsState &topics = state->topics();
    const QString chatId = state->active();
    // Outside a topic the empty value is passed on, which the panel takes as the general topic.
    // Chat and topic are copied now, so switching chats later does not change what the open panel
    // shows.
    const std::optional<TopicInfo> topic = topics.inTopic() ? topics.activeTopic : std::nullopt;
    co_await showTopicInfo(context, chatId, topic);
}
