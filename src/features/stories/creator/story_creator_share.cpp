// The creator's share step: the preview, the identity, the audience with its people picker,
// the lifetime and pinning, and publishing (the file checked, compressed when it is a photo and
// uploaded, then one record handed to the window's state).

#include "features/stories/creator/story_creator.h"
#include "features/stories/creator/story_creator_kit.h"
#include "features/stories/creator/story_people_picker.h"
#include "features/stories/media/story_background.h"
#include "features/stories/media/story_drawing_painter.h"
#include "features/stories/media/story_video_probe.h"
#include "features/stories/stories_metrics.h"
#include "features/stories/story_tokens.h"
#include "l10n/l10n.h"
#include "models/account.h"
#include "models/chat.h"
#include "models/media_kind.h"
#include "services/media_compress.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/story_state.h"
#include "theme/fixed_tokens.h"
#include "util/text_style.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>

namespace story_creator_share {

constexpr int kLineHeight = 24;
constexpr int kPinHeight = 34;
constexpr int kPublishHeight = 46;
constexpr double kPreviewRadius = 14;
constexpr double kPreviewCaptionPx = 9;
// Keeps the caption off the left, right and bottom edges of the preview.
constexpr int kPreviewCaptionSide = 8;

// The whole file at `path`, at most `limit` bytes (a larger or unreadable file gives none).
QByteArray readFile(QString path, qint64 limit) {
    // Runs on a worker thread, hence the path taken by value. The size is checked before reading,
    // so an oversized file is never loaded into memory.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit) return {};
    return file.readAll();
}

// The preview's strokes and caption over its background.
class PreviewOverlay : public QWidget {
public:
    // Keeps a reference to the creator's state and reads it on each paint, so a plain update()
    // shows new strokes or a new caption. The state must outlive this widget.
    PreviewOverlay(const StoryCreatorState &st, QWidget *parent)
        : QWidget(parent),
          _st(st) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!_st._strokes.isEmpty())
            StoryDrawingPainter(std::make_shared<const QList<StoryStroke>>(_st._strokes)).paint(p, QSizeF(size()));
        if (_st._caption.isEmpty()) return;
        const QFont font = textFont(kPreviewCaptionPx, 500);
        p.setFont(font);
        p.setPen(story_tokens::onStory());
        const QFontMetricsF metrics(font);
        const double w = width() - 2 * kPreviewCaptionSide;
        // At most two lines, the second cut with an ellipsis.
        QString first = _st._caption;
        // The longest prefix that fits is found by dropping one UTF-16 unit at a time from the
        // end; whatever is left over goes to the second line.
        QString rest;
        int cut = int(_st._caption.size());
        while (cut > 0 && metrics.horizontalAdvance(_st._caption.left(cut)) > w) --cut;
        if (cut < _st._caption.size()) {
            // Steps back to the last space so that a word is not split. If "hello world a" is what
            // fits of "hello world again", the space at 11 gives "hello world" and "again". With
            // no space after the first character, the line breaks inside the word.
            const int space = int(_st._caption.left(cut).lastIndexOf(u' '));
            if (space > 0) cut = space;
            first = _st._caption.left(cut);
            rest = metrics.elidedText(_st._caption.mid(cut).trimmed(), Qt::ElideRight, w);
        }
        const double lineH = metrics.height();
        // The text is anchored to the bottom. With a height of 200 and lines of 12, one line
        // starts at 180 and two start at 168.
        double y = height() - kPreviewCaptionSide - (rest.isEmpty() ? 1 : 2) * lineH;
        p.drawText(QRectF(kPreviewCaptionSide, y, w, lineH), Qt::AlignLeft | Qt::AlignVCenter, first);
        if (!rest.isEmpty())
            p.drawText(QRectF(kPreviewCaptionSide, y + lineH, w, lineH), Qt::AlignLeft | Qt::AlignVCenter, rest);
    }

private:
    const StoryCreatorState &_st;
};

// The share step's column: rows of one item across the width, centred items and wrapped chips.
class ShareContent : public QWidget {
public:
    // Full stretches its item between the side pads, Centred keeps the item's minimum width, and
    // Wrap places any number of items by their size hints. The first two use only the first item
    // and need it to exist.
    enum class Kind { Full, Centred, Wrap };
    struct Row {
        QList<QWidget *> items;
        Kind kind = Kind::Full;
        int gapBefore = 0;
        int height = 0;  // Full and Centred: the item's height
    };
    using QWidget::QWidget;
    // Only records the row; nothing is positioned until relayout runs.
    void add(Row row) { _rows.append(std::move(row)); }
    // Places the rows from top to bottom for the given width and returns the total height, which
    // _layoutShare uses to decide whether a scroll bar needs room. It can be run again at another
    // width, since it keeps nothing between runs except the geometry it sets.
    int relayout(int width) {
        const int pad = stories_metrics::kSharePad;
        const int w = width - 2 * pad;
        int y = 0;
        for (const Row &row : _rows) {
            y += row.gapBefore;
            switch (row.kind) {
            case Kind::Full:
                row.items.first()->setGeometry(pad, y, w, row.height);
                y += row.height;
                break;
            case Kind::Centred: {
                // The item must have had a minimum width set beforehand, otherwise it would get no
                // width. It is centred on the full width: 240 inside 380 starts at x = 70.
                const int iw = row.items.first()->minimumWidth();
                row.items.first()->setGeometry((width - iw) / 2, y, iw, row.height);
                y += row.height;
                break;
            }
            case Kind::Wrap: y += story_kit::wrapRow(row.items, QPoint(pad, y), w, stories_metrics::kChipGap); break;
            }
        }
        y += pad;
        // The scroll area does not resize its widget, so the column has to fix its own size for
        // the scroll range to be right.
        setFixedSize(width, y);
        return y;
    }

private:
    QList<Row> _rows;
};

// "Оставить в профиле после окончания" with its chip; a tap anywhere on it flips the pin.
class PinRow : public QWidget {
public:
    PinRow(TokenSource &tokens, std::function<void()> flip, QWidget *parent)
        : QWidget(parent),
          _tokens(tokens),
          _flip(std::move(flip)) {
        setCursor(Qt::PointingHandCursor);
    }
    // Set by the owner after construction and before the row gets its geometry, because
    // resizeEvent is what places it. Painting and resizing both cope with it being null.
    story_kit::StoryControl *chip = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setFont(textFont(13.5 * t.fontScale, 600));
        p.setPen(t.text);
        // The text stops 8 units before the chip, or uses the whole row when there is none.
        p.drawText(QRectF(0, 0, width() - (chip ? chip->width() + 8 : 0), height()), Qt::AlignLeft | Qt::AlignVCenter,
                   l10n::tr("Оставить в профиле после окончания"));
    }
    void resizeEvent(QResizeEvent *) override {
        if (!chip) return;
        const QSize hint = chip->sizeHint();
        chip->setGeometry(width() - hint.width(), (height() - hint.height()) / 2, hint.width(), hint.height());
    }
    // Accepting the press makes this row receive the matching release; an ignored press would pass
    // to the parent and the release with it.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        // The callback refreshes the share step, which may rebuild the column and delete this row.
        // The local copy keeps the callable alive until it returns, and no member is touched after
        // the call.
        const auto flip = _flip;
        if (flip && rect().contains(event->position().toPoint())) flip();
    }

private:
    TokenSource &_tokens;
    std::function<void()> _flip;
};

QString ttlText(qint64 hours) { return QString::number(hours) + u' ' + l10n::tr("ч"); }

QString privacyText(qint64 code) {
    switch (code) {
    case story_creator::kPrivacyEveryone: return l10n::trIn(QStringLiteral("Все"), QStringLiteral("кто"));
    case story_creator::kPrivacyContacts: return l10n::tr("Контакты");
    case story_creator::kPrivacyCloseFriends: return l10n::tr("Близкие друзья");
    default: return l10n::tr("Выбранные");
    }
}

}  // namespace story_creator_share

// Makes only the empty scroll area. The column inside it comes from _refreshShare, which builds
// one whenever there is none.
QWidget *StoryCreator::_buildShare() {
    auto *step = new QWidget(_body);
    step->setObjectName(QStringLiteral("storyShareStep"));
    _shareScroll = new QScrollArea(step);
    _shareScroll->setObjectName(QStringLiteral("storyShareScroll"));
    _shareScroll->setFrameShape(QFrame::NoFrame);
    _shareScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _shareScroll->setWidgetResizable(false);
    // The panel shows through the scroll area: nothing in it fills a background.
    _shareScroll->viewport()->setAutoFillBackground(false);
    _shareScroll->setAutoFillBackground(false);
    // A probe that is already set stays in place; the default is installed only when there is
    // none, so _publish can call it without checking.
    if (!probeVideo)
        probeVideo = [](std::optional<QByteArray> bytes, std::optional<QString> path) {
            return probeStoryVideoDuration(std::move(bytes), std::move(path));
        };
    return step;
}

// Fits the scroll area, an open picker and the column to the step's current size. It has to run
// after each resize and each rebuild, as no layout manager does this.
void StoryCreator::_layoutShare() {
    _shareScroll->setGeometry(_shareStep->rect());
    if (_picker) _picker->setGeometry(_shareStep->rect());
    if (!_shareContent) return;
    // The scroll area's own width (its viewport follows only once shown), less the bar when the
    // column is taller than the step.
    auto *content = static_cast<story_creator_share::ShareContent *>(_shareContent);
    const int width = _shareScroll->width();
    // The first pass measures the height at full width. In a step 400 wide and 600 high, a column
    // of 640 with a 14-unit bar is laid out again at 386. The second pass redoes all rows, since
    // narrower chips rows may wrap more often and grow taller.
    if (content->relayout(width) > _shareScroll->height())
        content->relayout(width - _shareScroll->verticalScrollBar()->sizeHint().width());
}

// Call this after any change to the state shown here. The key starts with whether the story is the
// user's own, then the audience code, so "1|2|…" is an own story for contacts. Lifetime, pin and
// publishing progress are left out of it: they alter only looks, and a repaint is enough. Anything
// new that adds or removes a widget must join the key.
void StoryCreator::_refreshShare() {
    // The structure (which chips and lines exist) is rebuilt when it changes; looks follow the
    // state when painting.
    QString key = QString::number(_st._channelId.isEmpty()) + u'|' + QString::number(_st._privacy) + u'|' +
                  QString::number(_s.localeVersion()) + u'|' + _mediaKey();
    // Channel ids, then the ids and names in chat-list order, so that a renamed, added or moved
    // channel rebuilds its chip. The chips hold copies of the names and would otherwise show old
    // ones.
    for (const QString &id : _s.stories().storyQuota.publishChannelIds) key += u'|' + id;
    for (const Chat &chat : _s.chats)
        if (_s.stories().storyQuota.publishChannelIds.contains(chat.id)) key += u'|' + chat.id + u':' + chat.name;
    key += u'|' + _ownName(_s);
    if (!_shareContent || key != _shareKey) {
        _shareKey = key;
        _rebuildShareContent();
    }
    // The controls read their looks while painting and are not told when the state changes, so
    // each one in the column is asked to repaint.
    for (QWidget *w : _shareContent->findChildren<QWidget *>()) w->update();
    // The picker covers the same area, and the column stays hidden for as long as a picker mode is
    // set.
    _shareScroll->setVisible(!_st._pickerMode);
}

// Replaces the whole column with one that matches the current state, keeping the scroll position.
// Chips capture copies of ids and names but read the selection through the creator, which is why a
// repaint alone can move the highlight.
void StoryCreator::_rebuildShareContent() {
    namespace sh = story_creator_share;
    namespace m = stories_metrics;
    using sh::ShareContent;
    using story_kit::_chip;
    using story_kit::ControlLook;
    using story_kit::StoryControl;
    // Read before the old column goes, because the bar's range and value depend on it.
    const int scroll = _shareScroll->verticalScrollBar()->value();
    // The tap that led here may belong to a chip in this column. For that reason the chip
    // callbacks below refresh as their last step and use nothing they captured afterwards.
    delete _shareContent;
    // Has no parent until setWidget takes ownership of it at the end; the rows are its children
    // from the start.
    auto *content = new ShareContent;
    content->setObjectName(QStringLiteral("storyShareContent"));
    _shareContent = content;

    content->add({{story_kit::_stepHeader(
                      _s, [this] { _s.setStoryStep(QStringLiteral("editor")); }, QStringLiteral("Поделиться историей"),
                      content)},
                  ShareContent::Kind::Full,
                  0,
                  52});

    // The preview: the background covering a 24:35 frame, the strokes and the caption.
    auto *preview = new QWidget(content);
    preview->setObjectName(QStringLiteral("storySharePreview"));
    const int previewW = int(m::kPreviewHeight * m::kPreviewAspect);
    // The Centred row takes its width from this value.
    preview->setMinimumWidth(previewW);
    StoryBackgroundArgs args;
    if (_st._media) {
        args.localBytes = _st._media->bytes;
        args.localName = _st._media->name;
        args.localPath = _st._media->path.value_or(QString());
    }
    // The gradient is passed even when a file was picked; without one, the file arguments stay at
    // their defaults.
    QWidget *background = storyBackground(story_creator::storyGradientAt(_st._bgIndex), std::move(args), preview);
    background->setGeometry(0, 0, previewW, m::kPreviewHeight);
    background->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created after the background so that it is stacked above it.
    auto *over = new sh::PreviewOverlay(_st, preview);
    over->setGeometry(0, 0, previewW, m::kPreviewHeight);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, previewW, m::kPreviewHeight), sh::kPreviewRadius, sh::kPreviewRadius);
    // A mask also clips the child widgets, which a rounded shape painted by the preview itself
    // would not do.
    preview->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    content->add({{preview}, ShareContent::Kind::Centred, m::kSharePad, m::kPreviewHeight});

    // Whose story it is: the user, or one of the channels it may publish as, in chat-list order.
    content->add({{story_kit::_label(_s, QStringLiteral("ИСТОРИЯ ОТ ИМЕНИ"), content)},
                  ShareContent::Kind::Full,
                  m::kBlockGap,
                  24});
    QList<QWidget *> identities;
    const QString own = _ownName(_s);
    // An empty channel id stands for the user's own story, here and in storyPublishFor.
    identities << _chip(
        _s, [own] { return own; }, [this] { return _st._channelId.isEmpty(); },
        [this] {
            _st._channelId.clear();
            _refreshShare();
        },
        QStringLiteral("story-channel-own"), content);
    const QStringList &channels = _s.stories().storyQuota.publishChannelIds;
    for (const Chat &chat : _s.chats) {
        // The quota decides which channels are allowed and the chat list decides their order, so
        // an allowed channel absent from the chat list gets no chip.
        if (!channels.contains(chat.id)) continue;
        // Copied because the callbacks outlive the loop's reference to the chat.
        const QString id = chat.id;
        const QString name = chat.name;
        identities << _chip(
            _s, [name] { return name; }, [this, id] { return _st._channelId == id; },
            [this, id] {
                _st._channelId = id;
                _refreshShare();
            },
            QStringLiteral("story-channel-") + id, content);
    }
    content->add({identities, ShareContent::Kind::Wrap, 0, 0});

    // Who sees it.
    content->add(
        {{story_kit::_label(_s, QStringLiteral("КТО ВИДИТ"), content)}, ShareContent::Kind::Full, m::kBlockGap, 24});
    // A channel story offers no audience, lifetime or pin controls. The chosen audience stays in
    // the state, though, and shows again when the user switches back to their own story.
    if (!_st._channelId.isEmpty()) {
        auto *subscribers = new StoryControl(
            [this] {
                return ControlLook{.text = l10n::tr("Подписчики канала"),
                                   .textAlign = Qt::AlignLeft | Qt::AlignVCenter,
                                   .textColor = _s.tokens()->text,
                                   .textPx = 13,
                                   .weight = 400,
                                   .inert = true};
            },
            {}, content);
        subscribers->setObjectName(QStringLiteral("story-channel-audience"));
        content->add({{subscribers}, ShareContent::Kind::Full, 0, sh::kLineHeight});
    } else {
        QList<QWidget *> audience;
        // Relies on the audience codes running without gaps from 1 to 4; their numeric order is
        // the order of the chips.
        for (qint64 code = story_creator::kPrivacyEveryone; code <= story_creator::kPrivacySelected; ++code)
            audience << _chip(
                _s, [code] { return sh::privacyText(code); }, [this, code] { return _st._privacy == code; },
                [this, code] { _choosePrivacy(code); }, QStringLiteral("story-privacy-%1").arg(code), content);
        content->add({audience, ShareContent::Kind::Wrap, 0, 0});
        // Only these two audiences have a list of people behind them, so only they get the line
        // that reopens the picker.
        if (_st._privacy == story_creator::kPrivacyCloseFriends || _st._privacy == story_creator::kPrivacySelected) {
            const bool close = _st._privacy == story_creator::kPrivacyCloseFriends;
            auto *line = new StoryControl(
                [this, close] {
                    // Counted while painting, so the number follows a saved list without a
                    // rebuild. A close-friends list that has not been loaded counts as 0.
                    const qint64 count = close ? (_s.stories().closeFriends ? _s.stories().closeFriends->size() : 0)
                                               : _st._selectedIds.size();
                    // Three chosen people read as "Выбрано: 3 · изменить".
                    const QString text = (close ? l10n::tr("Список близких друзей") : l10n::tr("Выбрано")) +
                                         QStringLiteral(": ") + QString::number(count) + QStringLiteral(" · ") +
                                         l10n::tr("изменить");
                    return ControlLook{.text = text,
                                       .textAlign = Qt::AlignLeft | Qt::AlignVCenter,
                                       .textColor = _s.tokens()->accentText,
                                       .textPx = 12.5,
                                       .weight = 500};
                },
                [this, close] { _openPicker(close ? QStringLiteral("close") : QStringLiteral("selected")); }, content);
            line->setObjectName(QStringLiteral("story-audience-edit"));
            content->add({{line}, ShareContent::Kind::Full, 8, sh::kLineHeight});
        }
        content->add({{story_kit::_label(_s, QStringLiteral("ВИДНА"), content)}, ShareContent::Kind::Full, 16, 24});
        QList<QWidget *> lifetimes;
        for (qint64 hours : {6, 12, 24, 48})
            lifetimes << _chip(
                _s, [hours] { return sh::ttlText(hours); }, [this, hours] { return _st._ttlHours == hours; },
                [this, hours] {
                    _st._ttlHours = hours;
                    _refreshShare();
                },
                QStringLiteral("story-ttl-%1").arg(hours), content);
        content->add({lifetimes, ShareContent::Kind::Wrap, 0, 0});
        auto *pin = new sh::PinRow(
            _s,
            [this] {
                _st._pinned = !_st._pinned;
                _refreshShare();
            },
            content);
        pin->setObjectName(QStringLiteral("story-pin"));
        // The chip is a child of the row and has its own flip, so a tap on either one changes the
        // same flag.
        pin->chip = _chip(
            _s, [this] { return _st._pinned ? l10n::tr("Да") : l10n::tr("Нет"); }, [this] { return _st._pinned; },
            [this] {
                _st._pinned = !_st._pinned;
                _refreshShare();
            },
            QStringLiteral("story-pin-chip"), pin);
        content->add({{pin}, ShareContent::Kind::Full, 16, sh::kPinHeight});
    }

    // The label switches through the repaint that _publish asks for. The button is not replaced
    // meanwhile, and a second tap is stopped by the check at the start of _publish.
    auto *publish = story_kit::_primaryBtn(
        _s, [this] { return _st._publishing ? l10n::tr("Публикуем…") : l10n::tr("Опубликовать историю"); },
        [this] { _publish(); }, true, content);
    publish->setObjectName(QStringLiteral("story-publish"));
    content->add({{publish}, ShareContent::Kind::Full, m::kBlockGap, sh::kPublishHeight});

    _shareScroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on
    // The column needs its real height before the old scroll position can be restored; the bar
    // limits the value to the new range if the column became shorter.
    _layoutShare();
    _shareScroll->verticalScrollBar()->setValue(scroll);
}

// The choice is stored and shown before the picker opens, so cancelling the picker keeps the new
// audience. Tapping a chip that is already selected opens its picker again.
void StoryCreator::_choosePrivacy(qint64 code) {
    _st._privacy = code;
    _refreshShare();
    if (code == story_creator::kPrivacyCloseFriends) _loadCloseFriendsThenOpen();
    else if (code == story_creator::kPrivacySelected) _openPicker(QStringLiteral("selected"));
}

QCoro::Task<> StoryCreator::_loadCloseFriendsThenOpen() {
    // The creator may be destroyed while the load is pending; the guarded pointer then turns null,
    // and no member may be used before it has been checked.
    QPointer<StoryCreator> self(this);
    try {
        co_await _s.loadCloseFriends();
    } catch (...) {}
    // A load that ends after the user chose another audience (or left) opens nothing.
    if (!self || _st._privacy != story_creator::kPrivacyCloseFriends || _st._pickerMode) co_return;
    // Also reached when the load failed: the picker then starts from the list already held, or
    // from an empty one.
    _openPicker(QStringLiteral("close"));
}

void StoryCreator::_openPicker(const QString &mode) {
    if (_st._pickerMode) return;
    // Serves as the lock against a second picker and, through the refresh below, hides the column.
    _st._pickerMode = mode;
    const bool close = mode == u"close";
    const QStringList initial = close ? _s.stories().closeFriends.value_or(QStringList()) : _st._selectedIds;
    // The callback brings the chosen ids, or none when there is nothing to store. The picker
    // belongs to the step, not the column, so a rebuild of the column does not delete it.
    _picker = new StoryPeoplePicker(
        _s, close ? l10n::tr("Близкие друзья") : l10n::tr("Кому показать"), initial,
        [this, mode](std::optional<QStringList> ids) { _pickerDone(mode, std::move(ids)); }, _shareStep);
    _picker->setObjectName(QStringLiteral("story-picker-") + mode);
    _picker->setGeometry(_shareStep->rect());
    _picker->show();
    _refreshShare();
}

// Selected people are kept in the state at once. A close-friends list goes to _saveCloseFriends
// first, which calls back here with no ids; only that second call closes the picker, so it stays
// up while the save runs.
void StoryCreator::_pickerDone(QString mode, std::optional<QStringList> ids) {
    if (ids && mode == u"close") {
        _saveCloseFriends(std::move(*ids));
        return;
    }
    if (ids) _st._selectedIds = std::move(*ids);
    // The picker is inside its own callback: it goes once that has returned.
    if (_picker) {
        _picker->hide();
        _picker->deleteLater();
        _picker = nullptr;
    }
    _st._pickerMode.reset();
    _refreshShare();
}

QCoro::Task<> StoryCreator::_saveCloseFriends(QStringList ids) {
    QPointer<StoryCreator> self(this);
    try {
        co_await _s.saveCloseFriends(std::move(ids));
    } catch (...) {}
    if (!self) co_return;
    // Passing no ids skips the save branch, which keeps the two methods from calling each other
    // endlessly. A failed save closes the picker too.
    _pickerDone(QStringLiteral("close"), std::nullopt);
}

// Clearing the flag lets the user try again. The draft, including its client story id, is left as
// it was.
void StoryCreator::_publishFailed(const QString &toast) {
    _st._publishing = false;
    _s.showToast(toast);
    _refreshShare();
}

// Gives the stored path, or none on failure. The parameters are values because a coroutine may
// resume after the caller's objects are gone.
QCoro::Task<std::optional<QString>> StoryCreator::_upload(MediaFile file, QString ext, bool raw) {
    QPointer<StoryCreator> self(this);
    const QString path = file.path.value_or(QString());
    // A raw file on disk is handed over by path, even if bytes are present too, and so is never
    // read into memory here.
    if (raw && !path.isEmpty()) {
        std::optional<QString> stored = co_await _s.uploadFile(path, ext);
        co_return stored;
    }
    QByteArray bytes = file.bytes.value_or(QByteArray());
    // Bytes already in memory are preferred. Otherwise the file is read on a worker thread to keep
    // the interface responsive; raw files with a path have returned by now, so this read serves
    // those to be compressed.
    if (bytes.isEmpty() && !path.isEmpty())
        bytes = co_await QtConcurrent::run(&story_creator_share::readFile, path, story_creator::kVideoLimitBytes);
    // Empty bytes cover a file with neither bytes nor path, an unreadable one and one above the
    // read limit.
    if (!self || bytes.isEmpty()) co_return std::nullopt;
    if (!raw) {
        CompressedImage compressed;
        if (_s.mediaSend.compressImage) compressed = co_await _s.mediaSend.compressImage(bytes);
        else compressed = co_await compressImage(bytes);
        if (!self) co_return std::nullopt;
        bytes = std::move(compressed.bytes);
        // Compression may change the format, and the extension has to match the bytes that are
        // uploaded.
        if (compressed.ext) ext = *compressed.ext;
    }
    std::optional<QString> stored = co_await _s.uploadBytes(bytes, ext);
    co_return stored;
}

// Checks a video's length, uploads the file if there is one, then builds and sends one record.
// Each wait is followed by a check that the creator still exists, and each failure goes through
// _publishFailed so that the button works again.
QCoro::Task<> StoryCreator::_publish() {
    if (_st._publishing) co_return;
    _st._publishing = true;
    _refreshShare();
    QPointer<StoryCreator> self(this);
    try {
        // The gradient is the starting value. A video keeps it and fills the media field, while
        // any other file replaces it with its stored path.
        story_creator::StoryUploaded uploaded{.bg = story_creator::storyGradientAt(_st._bgIndex)};
        if (_st._media) {
            // A copy, so that a different pick during the waits cannot swap the file halfway
            // through.
            const MediaFile file = *_st._media;
            QString ext = story_creator::_storyExt(file);
            if (ext.isEmpty()) ext = QStringLiteral("jpg");
            const bool video = isVideoExt(ext);
            // These kinds are uploaded unchanged; everything else is treated as a photo and
            // compressed.
            const bool raw = video || story_creator::storyAudioExts().contains(ext) || ext == u"gif";
            if (video) {
                const std::optional<std::chrono::microseconds> length = co_await probeVideo(file.bytes, file.path);
                if (!self) co_return;
                if (!length) co_return _publishFailed(l10n::tr("Не удалось прочитать видео"));
                // A length of 12,345,678 µs is published as 12,345 ms. The check comes before the
                // upload, so a video that is too long costs no transfer.
                const std::optional<qint64> ms = story_creator::storyVideoMs(*length);
                if (!ms) co_return _publishFailed(l10n::tr("Видео длиннее 60 секунд"));
                uploaded.durationMs = *ms;
            }
            _s.showToast(raw ? l10n::tr("Загружаем…") : l10n::tr("Сжимаем фото…"));
            const std::optional<QString> stored = co_await _upload(file, ext, raw);
            if (!self) co_return;
            if (!stored || stored->isEmpty()) co_return _publishFailed(l10n::tr("Не удалось загрузить фото"));
            if (video) {
                uploaded.media = *stored;
            } else {
                uploaded.bg = *stored;
                uploaded.durationMs = 0;
            }
        }
        if (!self) co_return;
        // Read after the upload, so a caption or audience changed while it ran is what gets
        // published.
        const story_creator::StoryDraft draft{.bgIndex = _st._bgIndex,
                                              .caption = _st._caption,
                                              .privacy = _st._privacy,
                                              .channelId = _st._channelId,
                                              .ttlHours = _st._ttlHours,
                                              .pinned = _st._pinned,
                                              .selectedIds = _st._selectedIds,
                                              .clientStoryId = _st._clientStoryId,
                                              .strokes = _st._strokes,
                                              .texts = _st._texts};
        const std::optional<QString> error =
            co_await _s.publishStoryFull(story_creator::storyPublishFor(draft, uploaded));
        // On success the state closed the creator, which is gone now.
        if (!self) co_return;
        // A returned text is a refusal and is shown as it stands; no text means success.
        if (error) _publishFailed(*error);
    } catch (...) {
        // An exception can arrive after the creator has gone, so the pointer is checked here as
        // well.
        if (self) _publishFailed(l10n::tr("Не удалось опубликовать историю"));
    }
}
