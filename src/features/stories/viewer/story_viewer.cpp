// StoryViewer: the slice it selects, the card's layers and their geometry, the header, the
// areas and the pop-ups. Parts: story_viewer_parts.cpp (gesture layer, segments and fill, texts,
// shade, chips), story_footers.cpp, story_menu.cpp, story_viewers_sheet.cpp.

#include "features/stories/viewer/story_viewer.h"

#include "app/window_media.h"
#include "features/chat/viewer_video/video_source.h"
#include "features/stories/media/story_background.h"
#include "features/stories/media/story_drawing_painter.h"
#include "features/stories/media/story_video.h"
#include "features/stories/stories.h"
#include "features/stories/stories_metrics.h"
#include "features/stories/story_tokens.h"
#include "features/stories/viewer/story_chrome.h"
#include "features/stories/viewer/story_footers.h"
#include "features/stories/viewer/story_menu.h"
#include "features/stories/viewer/story_text.h"
#include "features/stories/viewer/story_viewer_layout.h"
#include "features/stories/viewer/story_viewer_parts.h"
#include "features/stories/viewer/story_viewers_sheet.h"
#include "l10n/l10n.h"
#include "l10n/localizers.h"
#include "platform/url_launcher/url_launcher.h"
#include "services/safe_external_uri.h"
#include "state/app_state.h"
#include "state/story_state.h"
#include "widgets/grad_avatar.h"
#include "widgets/hover_button.h"
#include "widgets/slice_builder.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>

namespace story_viewer {

/// The card: it takes every press that reaches it, so that taps on the card never close the
/// viewer, and clips its layers to its corners.
class CardFrame : public QWidget {
public:
    explicit CardFrame(QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("story-card"));
    }
    // The mask depends on both radius and size, so it is rebuilt here and on every resize.
    void setRadius(double radius) {
        _radius = radius;
        _applyMask();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), story_tokens::placeholder());
    }
    void resizeEvent(QResizeEvent *) override { _applyMask(); }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }

private:
    // The mask cuts the child layers along with the card, which a rounded fill in paintEvent could
    // not do. It also shapes the area that takes the mouse: a press in a cut-off corner lands on
    // the viewer behind and counts as the backdrop. A radius of zero or less removes the mask and
    // leaves a plain rectangle.
    void _applyMask() {
        if (_radius <= 0) {
            clearMask();
            return;
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), _radius, _radius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    double _radius = 0;
};

// Copies what the viewer shows out of the state and changes nothing; the const_cast is there only
// to call the accessors. _apply does not read `revision` or `localeVersion`: they are carried so
// that a slice taken after they change differs from the one before.
StoryViewerSlice select(const AppState &cstate) {
    auto &state = const_cast<AppState &>(cstate);
    const StoryState &s = state.stories();
    StoryViewerSlice slice;
    slice.authorId = state.storyView.storyAuthorId;
    slice.index = s.storyIndex;
    slice.generation = s.storyGeneration;
    slice.paused = s.storyPaused;
    slice.awaiting = s.storyAwaitingMedia;
    slice.durationMs = s.storySlideDuration.count();
    slice.revision = s.storiesRevision;
    slice.viewersOpen = s.storyViewersOpen;
    slice.viewersLoading = s.storyViewersLoading;
    slice.viewers = s.storyViewers;
    slice.mine = s.curStoryIsMine();
    slice.likes = s.curStoryLikes();
    slice.reaction = s.curStoryReaction();
    slice.me = state.myUserId();
    slice.localeVersion = state.localeVersion();
    return slice;
}

// Retires a child widget: hidden at once, destroyed when control is back in the event loop. The
// delay matters because the call can come from inside the widget: a menu row runs the close
// action, closeMenu refreshes, and _applyPopups drops the menu while the row's tap is still on the
// stack. The pointer is nulled through the reference, so the next opening builds a new widget.
template <class W>
void dropLater(W *&widget) {
    if (!widget) return;
    widget->hide();
    widget->deleteLater();
    widget = nullptr;
}

}  // namespace story_viewer

QWidget *makeStoryViewer(AppState &state, QWidget *parent) { return new StoryViewer(state, {}, parent); }

StoryViewer::StoryViewer(AppState &state, StoryViewerArgs args, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _args(std::move(args)) {
    namespace m = stories_metrics;
    setObjectName(QStringLiteral("StoryViewer"));
    auto *card = new story_viewer::CardFrame(this);
    _card = card;
    _texts = new StoryTextLayer(_card);
    _shade = new StoryTopShade(_card);
    _segments = new StorySegments(_card);
    _headerRow = new QWidget(_card);
    auto *who = new QWidget;
    _avatar = new GradAvatar({.size = m::kViewerAvatar}, who);
    _name = storyText(m::kViewerNamePx, 700, story_tokens::onStory(), who);
    _when = storyText(m::kViewerWhenPx, 400, story_tokens::dimOnStory(), who);
    _profile = new HoverButton(who,
                               {.onTap =
                                    [this] {
                                        // Closing ends this view: only copies are used after it.
                                        AppState *s = &_state;
                                        const QString id = _authorId;
                                        const QString name = _authorName;
                                        s->closeStory();
                                        s->openProfile(id, name);
                                    },
                                .hover = story_tokens::clear(),
                                .padding = QMarginsF(0, 0, 0, 0)},
                               _headerRow);
    _profile->setObjectName(QStringLiteral("story-profile"));
    _profile->setCursor(Qt::PointingHandCursor);
    // The three dots are points of a path: drawn thicker than the other icons' lines.
    _more = storyChromeButton(
        QString::fromLatin1(story_icons::kMore), l10n::tr("Ещё"), [this] { openMenu(); }, _headerRow, 3.5);
    _more->setObjectName(QStringLiteral("story-more"));
    _close = storyChromeButton(
        QString::fromLatin1(story_icons::kClose), l10n::tr("Закрыть"), [this] { _state.closeStory(); }, _headerRow);
    _close->setObjectName(QStringLiteral("story-close"));
    _caption = storyText(m::kViewerCaptionPx, 500, story_tokens::onStory(), _card, m::kViewerCaptionLines);
    _caption->setObjectName(QStringLiteral("story-caption"));
    _flip = new StoryFlip(_card);
    _flip->setObjectName(QStringLiteral("story-flip"));
    // The flip layer only reports gestures. A tap other than Back moves forward, and holding
    // pauses the story until the finger or button is let go.
    _flip->onTap = [this](StoryTap tap) {
        if (tap == StoryTap::Back) _state.prevStory();
        else _state.advanceStory();
    };
    _flip->onHoldStart = [this] { _state.pauseStory(); };
    _flip->onHoldEnd = [this] { _state.resumeStory(); };
    _flip->onFling = [this](StoryFling fling) {
        switch (fling) {
        case StoryFling::Close: _state.closeStory(); return;
        case StoryFling::Back: _state.prevStory(); return;
        case StoryFling::Forward: _state.advanceStory(); return;
        case StoryFling::None: return;
        }
    };
    // Must stay last: _apply uses the widgets made above without checking them for null.
    observeSlice(this, &state, &story_viewer::select, [this](const StoryViewerSlice &slice) { _apply(slice); });
}

StoryViewer::~StoryViewer() = default;

// Applies the current state by hand. The menu flag lives in this view and not in the slice, so a
// change to it alone would not be noticed by the observer.
void StoryViewer::refresh() { _apply(story_viewer::select(_state)); }

// Pauses first, so that the slice taken by refresh already carries the pause and the video is held
// in the same pass.
void StoryViewer::openMenu() {
    _state.pauseStory();
    _storyMenuOpen = true;
    refresh();
}

// The menu is dropped before the story resumes, so the clock does not start again under an open
// menu.
void StoryViewer::closeMenu() {
    _storyMenuOpen = false;
    refresh();
    _state.resumeStory();
}

void StoryViewer::_showNothing() {
    // No story open: nothing is drawn, and the next story never opens with the menu.
    _empty = true;
    _storyMenuOpen = false;
    // With the id cleared, callbacks from the old media no longer match, and the next story builds
    // its media anew even if it opens on the same slide.
    _slideId.clear();
    _card->hide();
    story_viewer::dropLater(_menu);
    update();
}

// Brings the whole view in line with a slice. The parts are filled first and laid out afterwards,
// because the caption's place depends on its text and on which footer exists. Restacking comes
// after that, as widgets created during this pass start on top of their siblings. An author who is
// missing from the shown list or has no slides counts as no story.
void StoryViewer::_apply(const StoryViewerSlice &slice) {
    if (!slice.authorId) return _showNothing();
    const QList<StoryAuthor> &shown = _state.stories().storyShown();
    const auto it =
        std::find_if(shown.begin(), shown.end(), [&](const StoryAuthor &a) { return a.id == *slice.authorId; });
    if (it == shown.end() || it->slides.isEmpty()) return _showNothing();
    const StoryAuthor &author = *it;
    // The index can run past the slides, for example after one was deleted: 5 with three slides
    // becomes 2. The check for empty slides above keeps the upper bound from falling to -1.
    const int index = int(std::clamp<qint64>(slice.index, 0, author.slides.size() - 1));
    const StorySlide &slide = author.slides.at(index);
    _empty = false;
    _card->show();
    _authorId = author.id;
    _authorName = author.name;

    _applyMedia(author, slide, slice);
    _segments->setState(
        int(author.slides.size()), index,
        author.id + QLatin1Char(':') + QString::number(index) + QLatin1Char(':') + QString::number(slice.generation),
        std::chrono::milliseconds(slice.durationMs), slice.paused);
    _applyHeader(author);
    _caption->setText(slide.caption);
    _caption->setVisible(!slide.caption.isEmpty());
    _applyFooter(slide, slice);
    _applyChips(slide);
    _applyPopups(slide, slice);
    _layout();
    _restack();
    update();
}

// Rebuilds the media, drawing and texts only when the slide changes or the media widget is gone;
// on other passes it just passes the pause on. A slice with new likes thus leaves a playing video
// untouched. A video slide without a URL falls back to its background.
void StoryViewer::_applyMedia(const StoryAuthor &, const StorySlide &slide, const StoryViewerSlice &slice) {
    const bool video = slide.isVideo && !slide.mediaUrl.isEmpty();
    // The video plays while the clock waits for its first progress.
    const bool holdVideo = slice.paused && !slice.awaiting;
    if (slide.id != _slideId || !_media) {
        _slideId = slide.id;
        // Both are guarded pointers and may be null, which delete accepts. The old layers go
        // before the new ones are made, so two videos never exist side by side here.
        delete _media.data();
        delete _drawing.data();
        QPointer<StoryViewer> self(this);
        const QString id = slide.id;
        if (video) {
            StoryVideoArgs args{
                .src = slide.mediaUrl,
                .poster = slide.thumbUrl,
                .paused = holdVideo,
                .onEnd =
                    [self, id] {
                        if (self) self->videoEnded(id);
                    },
                .onDuration =
                    [self, id](platform::MediaTime duration) {
                        // A duration can arrive after the viewer has gone or moved on. Without the
                        // id check, the old slide's length would be given to the new one.
                        if (self && self->_slideId == id)
                            self->_mediaReady(std::chrono::duration_cast<std::chrono::milliseconds>(duration));
                    }};
            // Copied and not moved out of _args, which must serve the slides that follow.
            std::optional<VideoMedia> media;
            if (_args.media) media = *_args.media;
            auto *view = new StoryVideo(std::move(args), _card, std::move(media));
            view->setObjectName(QStringLiteral("story-video-") + id);
            _media = view;
        } else {
            StoryBackgroundArgs args{
                .fit = StoryFit::Contain,
                .onReady =
                    [self, id](platform::MediaTime duration) {
                        if (self && self->_slideId == id)
                            self->_mediaReady(std::chrono::duration_cast<std::chrono::milliseconds>(duration));
                    },
                .images = _args.images,
                .media = _args.media};
            _media = storyBackground(slide.bg, std::move(args), _card);
            _media->setObjectName(QStringLiteral("story-media-") + id);
        }
        // A child added to a card already on screen stays hidden until it is shown.
        _media->show();
        // The drawing is parsed once per slide.
        if (!slide.drawing.isEmpty()) {
            _drawing = storyDrawingOverlay(slide.drawing, _card);
            if (_drawing) _drawing->show();
        }
        _texts->setElements(slide.texts);
        _texts->setVisible(!slide.texts.isEmpty());
    } else if (auto *view = qobject_cast<StoryVideo *>(_media.data())) {
        view->setPaused(holdVideo);
    }
}

void StoryViewer::videoEnded(const QString &slideId) {
    // A late end of a slide no longer shown moves nothing.
    if (_empty || slideId != _slideId) return;
    // The state can be ahead of this view: if it has already moved to another slide, advancing now
    // would skip that one.
    const StorySlide *shown = _state.stories()._curSlide();
    if (shown && shown->id != slideId) return;
    _state.advanceStory();
}

void StoryViewer::_mediaReady(std::chrono::milliseconds duration) { _state.storyMediaReady(duration); }

void StoryViewer::_applyHeader(const StoryAuthor &author) {
    // Starts from the avatar's present arguments, so those not set here, such as the size, are
    // kept.
    GradAvatarArgs args = _avatar->args();
    args.av = author.avatar;
    args.txt = author.initials;
    args.avatarUrl = _state.avatarUrlFor(author.id);
    // The address known to the state wins; the one that came with the author is used when that is
    // missing or empty.
    if ((!args.avatarUrl || args.avatarUrl->isEmpty()) && !author.avatarUrl.isEmpty())
        args.avatarUrl = author.avatarUrl;
    args.photos = avatarPhotosFor(this);
    _avatar->setArgs(args);
    // An author without a name is shown by id, and the profile button's accessible name below
    // follows what is shown.
    _name->setText(author.name.isEmpty() ? author.id : author.name);
    _when->setText(l10n::localizeStoryWhen(author.when));
    _profile->setAccessibleName(_name->text());
}

// Keeps just one of the two footers. Switching between an own and another's story drops the old
// one with its local flags, such as an armed deletion or a half-typed reply; moving between
// stories of the same kind reuses the widget.
void StoryViewer::_applyFooter(const StorySlide &slide, const StoryViewerSlice &slice) {
    if (slice.mine) {
        story_viewer::dropLater(_otherFooter);
        if (!_ownFooter) {
            _ownFooter = new StoryOwnFooter(_state, _card);
            _ownFooter->show();
        }
        _ownFooter->setSlide(slide, slice.likes);
    } else {
        story_viewer::dropLater(_ownFooter);
        if (!_otherFooter) {
            _otherFooter = new StoryOtherFooter(_state, _card);
            _otherFooter->show();
        }
        _otherFooter->setReaction(slice.reaction);
    }
}

void StoryViewer::_applyChips(const StorySlide &slide) {
    // Slices also come for pauses and likes; the chips are kept while the slide and the number of
    // areas match, so those passes do not replace them.
    if (slide.id == _chipsSlideId && _chips.size() == slide.areas.size()) return;
    _chipsSlideId = slide.id;
    for (StoryAreaChip *chip : _chips) {
        chip->hide();
        chip->deleteLater();
    }
    _chips.clear();
    for (qsizetype i = 0; i < slide.areas.size(); ++i) {
        // The area is copied, since the chip's action runs long after the slide reference of this
        // pass has ended.
        const StoryArea area = slide.areas.at(i);
        auto *chip = new StoryAreaChip(
            area, [this, area] { _openArea(area); }, _card);
        chip->setObjectName(QStringLiteral("story-area-") + QString::number(i));
        chip->show();
        _chips.append(chip);
    }
}

// A mention opens a profile and a link opens the browser; other kinds do nothing, nor does a
// mention without a user id.
void StoryViewer::_openArea(const StoryArea &area) {
    if (area.kind == QLatin1String("mention")) {
        if (area.userId.isEmpty()) return;
        // Closing ends this view: only copies are used after it.
        AppState *s = &_state;
        const QString id = area.userId;
        const QString name = area.label;
        s->closeStory();
        s->openProfile(id, name);
        return;
    }
    if (area.kind != QLatin1String("link")) return;
    // Only web addresses leave for the browser; the story keeps running.
    platform::UrlLauncher::instance().openExternal(area.url, [](const QString &text) -> std::optional<QUrl> {
        std::optional<QUrl> url = safeExternalUri(text);
        if (!url) return std::nullopt;
        const QString scheme = url->scheme().toLower();
        if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
        return url;
    });
}

// The viewers sheet follows the state's flag and gets new content on each pass. The menu follows
// this view's own flag and gets its arguments once, when it is made, so it keeps the slide it was
// opened for.
void StoryViewer::_applyPopups(const StorySlide &slide, const StoryViewerSlice &slice) {
    if (slice.viewersOpen) {
        if (!_sheet) {
            _sheet = new StoryViewersSheet(_state, _card);
            _sheet->show();
        }
        _sheet->setContent(slice.viewersLoading, slice.viewers);
    } else {
        story_viewer::dropLater(_sheet);
    }
    if (_storyMenuOpen) {
        if (!_menu) {
            QPointer<StoryViewer> self(this);
            _menu = new StoryMenu(_state,
                                  {.mine = slice.mine,
                                   .slide = slide,
                                   .archive = !slice.me.isEmpty() && _authorId == slice.me,
                                   .close =
                                       [self] {
                                           if (self) self->closeMenu();
                                       }},
                                  _card);
            _menu->show();
        }
    } else {
        story_viewer::dropLater(_menu);
    }
}

void StoryViewer::resizeEvent(QResizeEvent *) { _layout(); }

void StoryViewer::_layout() {
    const StoryCardGeometry g = storyCardGeometry(QSizeF(size()));
    _card->setGeometry(g.card.toAlignedRect());
    // The radius is set after the size, so the final mask is cut with both new values. The cast
    // holds because the constructor makes _card a CardFrame and nothing here replaces it.
    static_cast<story_viewer::CardFrame *>(_card)->setRadius(g.radius);
    _layoutCard();
}

// Places every layer in the card's own coordinates. The sizes are clamped at zero, so a very small
// card gives empty widgets instead of negative ones.
void StoryViewer::_layoutCard() {
    namespace m = stories_metrics;
    const int w = _card->width();
    const int h = _card->height();
    const QRect all(0, 0, w, h);
    if (_media) _media->setGeometry(all);
    if (_drawing) _drawing->setGeometry(all);
    _texts->setGeometry(all);
    _shade->setGeometry(0, 0, w, int(m::kViewerShadeHeight));
    const double pad = m::kViewerPad;
    _segments->setGeometry(int(pad), 8, std::max(0, int(w - 2 * pad)), int(m::kViewerSegmentHeight));
    // The header: who (avatar, name, time), then "more" and close.
    const double headerTop = 8 + m::kViewerSegmentHeight + 8;
    const double headerH = 44;
    const double button = m::kViewerChromeButton;
    _headerRow->setGeometry(int(pad), int(headerTop), std::max(0, int(w - 2 * pad)), int(headerH));
    const int rowW = _headerRow->width();
    _close->setGeometry(int(rowW - button), int((headerH - button) / 2), int(button), int(button));
    // "More" stands 4 to the left of close, so the two buttons take 2 * button + 4 from the row's
    // right end.
    _more->setGeometry(int(rowW - 2 * button - 4), int((headerH - button) / 2), int(button), int(button));
    // The text takes the wider of name and time, up to what the row has left. With buttons and
    // avatar of 36 each, a row of 300 would leave 300 - 72 - 16 - 36 - 10 = 166. Of the 16, 4 is
    // the gap between the buttons and 12 keeps the profile area clear of "more".
    const double textW = std::min(std::max(_name->naturalWidth(), _when->naturalWidth()) + 2,
                                  rowW - 2 * button - 16 - m::kViewerAvatar - 10);
    const int whoW = int(m::kViewerAvatar + 10 + std::max(0.0, textW));
    _profile->setGeometry(0, 0, whoW, int(headerH));
    _avatar->setGeometry(0, int((headerH - m::kViewerAvatar) / 2), int(m::kViewerAvatar), int(m::kViewerAvatar));
    _name->setGeometry(int(m::kViewerAvatar + 10), 3, int(std::max(0.0, textW)), 20);
    _when->setGeometry(int(m::kViewerAvatar + 10), 23, int(std::max(0.0, textW)), 17);
    // The footer along the bottom, the caption above it.
    double footerTop = h;
    if (_ownFooter) {
        footerTop = h - m::kFooterHeight;
        _ownFooter->setGeometry(0, int(footerTop), w, int(m::kFooterHeight));
    }
    if (_otherFooter) {
        footerTop = h - m::kOtherFooterHeight;
        // The footer's top is counted with the full height but the widget is 8 shorter, which
        // leaves a free strip below it.
        _otherFooter->setGeometry(0, int(footerTop), w, int(m::kOtherFooterHeight) - 8);
    }
    const double captionW = std::max(0.0, w - 2 * pad);
    const double captionH = _caption->heightFor(captionW);
    // The caption's bottom is fixed 8 above the footer, so more lines make it grow upwards.
    _caption->setGeometry(int(pad), int(footerTop - 8 - captionH), int(captionW), int(std::ceil(captionH)));
    // The gesture layer leaves the header's and the footer's bands.
    _flip->setGeometry(0, int(m::kViewerTopBand), w, std::max(0, int(h - m::kViewerTopBand - m::kViewerBottomBand)));
    for (StoryAreaChip *chip : _chips) {
        // The size comes first, as the placement depends on it. The result is rounded outwards to
        // whole pixels, so a chip is never cut.
        const QSizeF size = chip->chipSize(w);
        const QPointF at = storyAreaPlacement(chip->area(), QSizeF(w, h), size);
        chip->setGeometry(QRectF(at, size).toAlignedRect());
    }
    if (_sheet) _sheet->setGeometry(all);
    if (_menu) _menu->setGeometry(all);
}

// Raising each layer in turn puts the last one on top. New media would otherwise cover the header
// and the chips. The chips must come after the gesture layer, or it would take their taps; the
// sheet and the menu cover everything else.
void StoryViewer::_restack() {
    if (_media) _media->raise();
    if (_drawing) _drawing->raise();
    _texts->raise();
    _shade->raise();
    _segments->raise();
    _headerRow->raise();
    _caption->raise();
    if (_ownFooter) _ownFooter->raise();
    if (_otherFooter) _otherFooter->raise();
    _flip->raise();
    for (StoryAreaChip *chip : _chips) chip->raise();
    if (_sheet) _sheet->raise();
    if (_menu) _menu->raise();
}

void StoryViewer::paintEvent(QPaintEvent *) {
    if (_empty) return;
    QPainter p(this);
    p.fillRect(rect(), story_tokens::viewerBackdrop());
}

// Presses on the card are accepted by the card or its children, so this sees only the backdrop
// around it.
void StoryViewer::mousePressEvent(QMouseEvent *event) {
    event->accept();
    _pressedBackdrop = !_empty && event->button() == Qt::LeftButton;
}

void StoryViewer::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    const bool tapped = _pressedBackdrop && event->button() == Qt::LeftButton;
    // Reset before closing, because closing ends this view and no member may be used after it.
    _pressedBackdrop = false;
    if (tapped) _state.closeStory();
}
