// NewsScreen: the release notes as a timeline over the whole window, newest first, with the note
// that covers the running version marked. It follows the theme tokens and the locale only.

#include "features/moderation/staff_kit.h"
#include "features/news/news.h"
#include "features/news/news_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/assets.h"
#include "util/log.h"
#include "util/text_style.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Builds the release-notes screen as nested widgets: NewsScreen makes one Release per note, each
// Release sets the meta part beside or above a Card, and the Card stacks cover, title and body
// lines. The inner widgets take their texts and colours once, in their constructors. A change of
// tokens, of the wide or compact form, or of the loaded list therefore goes through
// NewsScreen::_rebuild, which makes a new bar and a new page from the stored notes. _load fills
// those notes asynchronously, so the screen also has to stand without them.
QLabel *textLabel(const QString &text, const TextStyle &style, QWidget *parent, bool wrap = true) {
    auto *label = new QLabel(text, parent);
    // QLabel would otherwise guess the format and could render a text that looks like markup as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    QFont font = style.font();
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    return label;
}

// The cover picture in a 16:9 frame, filled and cropped, decoded at the frame's width in device
// pixels (1..1920). Made only for a cover that decodes, so a missing one leaves no frame.
class Cover : public QWidget {
public:
    // Returns null for an empty key, an unreadable file or one whose size is unknown, and callers
    // must check for that. Only the format and size are examined here; the pixels are decoded at
    // the first paint.
    static Cover *make(const QString &key, QWidget *parent) {
        if (key.isEmpty()) return nullptr;
        QImageReader reader(Assets::path(key));
        if (!reader.canRead() || !reader.size().isValid()) return nullptr;
        return new Cover(Assets::path(key), reader.size(), parent);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w * 9 / 16; }
    QSize sizeHint() const override { return {400, 225}; }

protected:
    void paintEvent(QPaintEvent *) override {
        // A frame 600 wide at a pixel ratio of 1.5 asks for 900 pixels. The lower bound of 1 keeps
        // the scaled size from being empty, the upper one limits the memory a very wide window can
        // take.
        const int px = std::clamp(static_cast<int>(std::lround(width() * devicePixelRatioF())), 1, newsm::kCoverMaxPx);
        // Repaints at the same width reuse the decoded picture. _decodedPx starts at 0, which the
        // clamp never yields, so the first paint decodes. A failed decode is remembered too and is
        // not tried again until the width changes.
        if (_decodedPx != px) {
            QImageReader reader(_path);
            // A 3000x2000 source at px 900 gives a scale of 0.3 and so 900x600. The scaled size
            // has to be set before read() to take effect.
            const double scale = double(px) / std::max(1, _source.width());
            reader.setScaledSize(QSize(px, std::max(1, static_cast<int>(std::lround(_source.height() * scale)))));
            _image = reader.read();
            _decodedPx = px;
        }
        if (_image.isNull()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fill the frame: crop the picture's middle to the frame's shape.
        const QSizeF frame = size();
        // In a 1600x900 frame a 1600x1200 picture is too tall: `take` becomes 1600x900 and starts
        // at y = 150. A 1600x800 one is too wide: `take` becomes about 1422x800 and starts near x
        // = 89.
        QSizeF take = _image.size();
        const double want = frame.width() / std::max(1.0, frame.height());
        if (take.width() / take.height() > want) take.setWidth(take.height() * want);
        else take.setHeight(take.width() / want);
        const QRectF source(QPointF((_image.width() - take.width()) / 2, (_image.height() - take.height()) / 2), take);
        p.drawImage(QRectF(rect()), _image, source);
    }

private:
    Cover(QString path, QSize source, QWidget *parent)
        : QWidget(parent),
          _path(std::move(path)),
          _source(source) {
        setObjectName(QStringLiteral("NewsCover"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QString _path;
    QSize _source;
    QImage _image;
    int _decodedPx = 0;
};

// A bullet's small accent dot.
class BulletDot : public QWidget {
public:
    BulletDot(QColor colour, QWidget *parent)
        : QWidget(parent),
          _colour(colour) {
        setFixedSize(14, 22);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_colour);
        // With a diameter of 5 the dot covers y from 8.5 to 13.5, the middle of the fixed 22-pixel
        // height.
        p.drawEllipse(QRectF(0, 11 - newsm::kBulletDot / 2.0, newsm::kBulletDot, newsm::kBulletDot));
    }

private:
    QColor _colour;
};

// The card: the cover, the title and the body by the line format, on the kit surface.
class Card : public QWidget {
public:
    Card(const NewsItem &item, const ThemeTokens &t, double titleSize, QWidget *parent)
        : QWidget(parent),
          _surface(t.kitSurface) {
        setObjectName(QStringLiteral("NewsCard"));
        auto *column = new QVBoxLayout(this);
        // The side and top margins are zero so that the cover reaches the card's edges; the text
        // gets its padding from the inner layout instead.
        column->setContentsMargins(0, 0, 0, newsm::kCardPadding);
        column->setSpacing(10);
        if (Cover *cover = Cover::make(item.image, this)) column->addWidget(cover);
        auto *inner = new QVBoxLayout;
        inner->setContentsMargins(newsm::kCardPadding, newsm::kCardPadding, newsm::kCardPadding, 0);
        inner->setSpacing(8);
        auto *title = textLabel(item.title, ts(t.text, {.size = titleSize, .weight = newsm::kTitleWeight}), this);
        title->setObjectName(QStringLiteral("NewsTitle"));
        inner->addWidget(title);
        for (const ReleaseLine &line : releaseLines(item.body)) {
            switch (line.kind) {
            case ReleaseLine::Kind::caption:
                inner->addWidget(textLabel(line.text,
                                           ts(t.kitSoftText, {.size = newsm::kCaptionSize,
                                                              .weight = newsm::kCaptionWeight,
                                                              .letterSpacing = newsm::kCaptionSpacing}),
                                           this));
                break;
            case ReleaseLine::Kind::bullet: {
                auto *row = new QHBoxLayout;
                row->setSpacing(6);
                // Aligned to the top, the dot stays beside the first line when the text wraps. The
                // label's stretch of 1 gives it the rest of the row.
                row->addWidget(new BulletDot(t.accent, this), 0, Qt::AlignTop);
                row->addWidget(textLabel(line.text, ts(t.text, {.size = newsm::kLineSize, .height = 1.45}), this), 1);
                inner->addLayout(row);
                break;
            }
            case ReleaseLine::Kind::paragraph:
                inner->addWidget(textLabel(line.text, ts(t.text, {.size = newsm::kLineSize, .height = 1.45}), this));
                break;
            }
        }
        column->addLayout(inner);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), newsm::kCardRadius, newsm::kCardRadius);
        p.fillPath(clip, _surface);
    }
    void resizeEvent(QResizeEvent *) override {
        // The cover follows the rounded top corners.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), newsm::kCardRadius, newsm::kCardRadius);
        // The rounded fill in paintEvent cannot clip child widgets, but a mask does, so the cover
        // loses its corners as well. The mask is in widget coordinates and must be made anew for
        // each size.
        setMask(QRegion(clip.toFillPolygon().toPolygon()));
    }

private:
    QColor _surface;
};

// The meta part: covers, date and the running-version mark.
QWidget *makeMeta(const NewsItem &item, const ThemeTokens &t, bool wide, QWidget *parent) {
    auto *meta = new QWidget(parent);
    meta->setObjectName(QStringLiteral("NewsMeta"));
    // The cast gives both arms of the conditional a common type. Wide stacks the labels in a
    // column, compact sets them in one row.
    QBoxLayout *box = wide ? static_cast<QBoxLayout *>(new QVBoxLayout(meta)) : new QHBoxLayout(meta);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(wide ? 4 : 10);
    if (!item.covers.isEmpty())
        box->addWidget(textLabel(item.covers, ts(t.text, {.size = newsm::kMetaSize, .weight = 700}), meta, false));
    // Added even for an undated note, whose label is then empty; an empty `covers`, by contrast,
    // gets neither a label nor the mark below.
    box->addWidget(textLabel(newsDate(item.date), ts(t.dim, {.size = newsm::kMetaSize}), meta, false));
    if (releaseCovers(item.covers)) {
        auto *mark = textLabel(l10n::tr("У вас эта версия"),
                               ts(t.accentText, {.size = newsm::kMetaSize, .weight = 600}), meta, false);
        mark->setObjectName(QStringLiteral("NewsRunningMark"));
        box->addWidget(mark);
    }
    box->addStretch(1);
    return meta;
}

// One timeline entry: the dot (filled for the newest) and the line down to the next entry.
class Release : public QWidget {
public:
    Release(const NewsItem &item, const ThemeTokens &t, bool first, bool last, bool wide, QWidget *parent)
        : QWidget(parent),
          _first(first),
          _last(last),
          _wide(wide),
          _accent(t.accent),
          _line(t.border),
          _hollow(t.dim) {
        setObjectName(QStringLiteral("Release"));
        setProperty("dotFilled", first);
        setProperty("hasLine", !last);
        // The first entry's title is 26 when wide and 22 when compact; the titles of the others
        // are 18 in both forms.
        const double titleSize = first ? (wide ? newsm::kFirstTitleWide : newsm::kFirstTitleCompact) : newsm::kTitle;
        if (wide) {
            auto *row = new QHBoxLayout(this);
            // The gap is a margin inside the entry, not spacing between entries. The line is
            // painted to the entry's bottom edge, so it crosses the gap and reaches the next
            // entry; spacing in the outer layout would break it.
            row->setContentsMargins(0, 0, 0, last ? 0 : newsm::kEntryGap);
            row->setSpacing(0);
            QWidget *meta = makeMeta(item, t, true, this);
            meta->setFixedWidth(newsm::kMetaWidth);
            row->addWidget(meta, 0);
            row->addSpacing(newsm::kDotColumn);
            row->addWidget(new Card(item, t, titleSize, this), 1);
        } else {
            auto *column = new QVBoxLayout(this);
            column->setContentsMargins(newsm::kCompactIndent, 0, 0, last ? 0 : newsm::kEntryGap);
            column->setSpacing(8);
            column->addWidget(makeMeta(item, t, false, this));
            column->addWidget(new Card(item, t, titleSize, this));
        }
    }
    bool dotFilled() const { return _first; }
    bool hasLine() const { return !_last; }
    // Must agree with the margins set in the constructor. Wide: 150 + 28 / 2 = 164, the middle of
    // the column between meta and card. Compact: 5 + 1 = 6, inside the indent of 24; the extra 1
    // keeps the newest dot's ring within the left edge.
    QPointF dotCentre() const {
        const double x = _wide ? newsm::kMetaWidth + newsm::kDotColumn / 2.0 : newsm::kDotSize / 2.0 + 1;
        return {x, 9};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = dotCentre();
        const double r = newsm::kDotSize / 2.0;
        // Starts 4 below the dot's nominal radius, at y = 9 + 5 + 4 = 18, and takes the remaining
        // height of the entry.
        if (hasLine())
            p.fillRect(
                QRectF(c.x() - newsm::kLineWidth / 2, c.y() + r + 4, newsm::kLineWidth, height() - c.y() - r - 4),
                _line);
        if (_first) {
            QColor ring = _accent;
            ring.setAlphaF(0.3);
            p.setPen(QPen(ring, 3));
            p.setBrush(_accent);
        } else {
            p.setPen(QPen(_hollow, 1.5));
            p.setBrush(Qt::NoBrush);
        }
        // Half of the hollow dot's 1.5 pen lies outside the ellipse, so a radius of 4.25 makes its
        // outer edge exactly 5. The filled dot's pen of 3 reaches 5.75.
        p.drawEllipse(c, r - 0.75, r - 0.75);
    }

private:
    bool _first, _last, _wide;
    QColor _accent, _line, _hollow;
};

class NewsScreen : public QWidget {
public:
    NewsScreen(AppState &state, std::function<void()> onClose, QWidget *parent)
        : QWidget(parent),
          _state(&state),
          _onClose(std::move(onClose)) {
        setObjectName(QStringLiteral("NewsScreen"));
        // Without a focus policy the screen could not take focus by click or Tab, and Escape would
        // not reach keyPressEvent that way.
        setFocusPolicy(Qt::StrongFocus);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        _scroll = new QScrollArea(this);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The layout and _scroll must exist by now, because _rebuild uses both.
        watchTokens(this, state, [this](const ThemeTokens &) { _rebuild(); });
        // A QCoro task starts at once and runs on after its handle is dropped. If the list is
        // ready without waiting, _rebuild already runs inside this constructor.
        _load();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), _state ? _state->tokens()->panelChat : QColor());
    }
    void resizeEvent(QResizeEvent *) override {
        // Rebuilds only when the width crosses 720: going from 719 to 720 does, going from 800 to
        // 900 leaves the work to the layouts.
        if (_wide != (width() >= newsm::kWideFrom)) _rebuild();
    }
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Escape) {
            _close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QCoro::Task<> _load() {
        // The screen can be deleted while the coroutine waits. The guarded pointer is taken before
        // the wait and tested after it, before any member is touched.
        QPointer<NewsScreen> self(this);
        try {
            QList<NewsItem> items = co_await NewsService::fetchNews();
            if (!self) co_return;
            // The order matters to _rebuild, which treats index 0 as the newest note. If loading
            // throws, _items stays unset and the timeline area stays blank.
            _items = newestFirst(items);
            _rebuild();
        } catch (...) {
            qCWarning(lcView) << "release notes did not load";
        }
    }

    void _close() {
        // Calling an empty std::function would throw, so a screen made without a callback simply
        // ignores the request.
        if (_onClose) _onClose();
    }

    void _rebuild() {
        if (!_state) return;
        const auto tokens = _state->tokens();
        const ThemeTokens &t = *tokens;
        // Set before anything is built, since the bar, the timeline and the entries all choose
        // their form by it.
        _wide = width() >= newsm::kWideFrom;
        // On the first run this is null and does nothing. Later it takes the old bar out of the
        // layout, so that the new one can go in at position 0.
        delete _bar;
        QList<QWidget *> actions;
        // Each form has one visible way to close: wide gets the action and an empty back callback,
        // compact gets the back callback and no action.
        if (_wide)
            actions.append(staffBarAction(
                t, l10n::tr("Закрыть"), [this] { _close(); }, true));
        _bar = staffNavBar(
            this, t, l10n::tr("Новости"), actions, _wide ? std::function<void()>{} : [this] { _close(); }, _wide);
        auto *column = static_cast<QVBoxLayout *>(layout());
        column->insertWidget(0, _bar);
        // After the first run the scroll area is already in the layout; adding it again moves it
        // behind the new bar and does not list it twice.
        column->addWidget(_scroll, 1);

        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("NewsTimeline"));
        page->setAutoFillBackground(false);
        auto *outer = new QHBoxLayout(page);
        outer->setContentsMargins(newsm::kTimelinePadding, newsm::kTimelinePadding, newsm::kTimelinePadding,
                                  newsm::kTimelinePadding);
        // Three states are told apart: an empty list shows the message, a filled one the timeline,
        // and an unset _items leaves the page blank.
        if (_items && _items->isEmpty()) {
            outer->addWidget(textLabel(l10n::tr("Новостей пока нет"), ts(t.dim, {.size = 15}), page, false), 0,
                             Qt::AlignCenter);
        } else if (_items) {
            auto *timeline = new QWidget(page);
            if (_wide) timeline->setMaximumWidth(newsm::kTimelineMaxWidth);
            auto *entries = new QVBoxLayout(timeline);
            entries->setContentsMargins(0, 0, 0, 0);
            entries->setSpacing(0);
            // A single note is both first and last, so it has the filled dot but no line.
            for (qsizetype i = 0; i < _items->size(); ++i)
                entries->addWidget(new Release(_items->at(i), t, i == 0, i == _items->size() - 1, _wide, timeline));
            entries->addStretch(1);
            outer->addWidget(timeline, 1, Qt::AlignTop | Qt::AlignHCenter);
        }
        // The scroll area takes ownership of the page and deletes the one it held before, together
        // with all its entries.
        _scroll->setWidget(page);
        page->setAutoFillBackground(false);  // setWidget turns it on
        // The page and the viewport both stay unfilled so that the background painted by the
        // screen's own paintEvent shows through.
        _scroll->viewport()->setAutoFillBackground(false);
        update();
    }

    // Becomes null when the AppState is destroyed; _rebuild then returns early and keeps what is
    // on show.
    QPointer<AppState> _state;
    std::function<void()> _onClose;
    std::optional<QList<NewsItem>> _items;
    QScrollArea *_scroll = nullptr;
    QWidget *_bar = nullptr;
    bool _wide = false;
};

}  // namespace

// The class is local to this file, so callers hold it as a plain QWidget. `parent` owns it;
// without a parent the caller does.
QWidget *makeNewsScreen(AppState &state, std::function<void()> onClose, QWidget *parent) {
    return new NewsScreen(state, std::move(onClose), parent);
}
