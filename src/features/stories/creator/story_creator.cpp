/*
 * Frames the story creator: a rounded panel over a scrim holds four step widgets, built once and
 * shown one at a time. The step itself lives in the window's story state, so a button in any part
 * writes it there; the changed slice then calls refresh(), which starts or stops the camera, swaps
 * the visible widget and updates its contents. Data the user enters stays in _st across steps,
 * while the window's state supplies names, channels and language. Closing deletes the whole view,
 * so nothing may touch it after closeStoryCreate().
 */
#include "features/stories/creator/story_creator.h"

#include "features/stories/creator/story_people_picker.h"
#include "features/stories/stories_metrics.h"
#include "l10n/l10n.h"
#include "models/account.h"
#include "models/chat.h"
#include "services/outbox_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/story_state.h"
#include "theme/watch_tokens.h"
#include "widgets/blur.h"
#include "widgets/glass_surface.h"
#include "widgets/slice_builder.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace story_creator_frame {

// What the creator shows of the window's state: a change of any of it refreshes the creator.
struct Slice {
    QString step;
    qint64 closeFriends = -1;  // -1: never loaded
    QStringList channelIds;
    // Ids and names alternate in one flat list, so a renamed channel alone makes two slices
    // differ.
    QStringList chatNames;  // id and name of the chats whose id may publish stories
    QString ownName;
    int localeVersion = 0;
    bool operator==(const Slice &) const = default;
};

// The cast is there to reach the accessors; nothing is assigned. Chats outside the publish list
// are left out, so renaming one of them does not refresh the creator.
Slice select(const AppState &constState) {
    auto &s = const_cast<AppState &>(constState);
    StoryState &stories = s.stories();
    Slice slice;
    slice.step = stories.storyStep;
    // A list that loaded empty gives 0, which must stay distinct from -1, or the end of a load
    // with no close friends would go unnoticed.
    slice.closeFriends = stories.closeFriends ? stories.closeFriends->size() : -1;
    slice.channelIds = stories.storyQuota.publishChannelIds;
    for (const Chat &chat : s.chats)
        if (slice.channelIds.contains(chat.id)) slice.chatNames << chat.id << chat.name;
    slice.ownName = StoryCreator::_ownName(s);
    slice.localeVersion = s.localeVersion();
    return slice;
}

}  // namespace story_creator_frame

StoryCreator::StoryCreator(AppState &state, QWidget *parent)
    : QWidget(parent),
      _s(state) {
    setObjectName(QStringLiteral("StoryCreator"));
    setFocusPolicy(Qt::StrongFocus);
    // Set once per view, so the key stays the same for as long as this creator is open.
    _st._clientStoryId = newClientMsgId();

    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("storyCreatorPanel"));
    _cameraStep = _buildCamera();
    _galleryStep = _buildGallery();
    _editorStep = _buildEditor();
    _shareStep = _buildShare();
    // All start hidden and _shownStep is empty, so the first _showStep() cannot return early and
    // reveals exactly one.
    for (QWidget *step : {_cameraStep, _galleryStep, _editorStep, _shareStep}) step->hide();

    watchTokens(this, state, [this](const ThemeTokens &) { update(); });
    observeSlice(this, &state, &story_creator_frame::select, [this](const story_creator_frame::Slice &) { refresh(); });
}

StoryCreator::~StoryCreator() {
    // The camera goes with the view; a start still in flight finds the generation moved.
    _stopCamera();
}

QString StoryCreator::step() const {
    const QString step = _s.stories().storyStep;
    if (step == u"gallery" || step == u"editor" || step == u"share") return step;
    return QStringLiteral("camera");
}

// The camera is synced first, so that leaving its step removes the preview before the widget is
// hidden. The gallery has no branch here because its tiles are fixed when built.
void StoryCreator::refresh() {
    const QString current = step();
    _syncCamera(current);
    _showStep(current);
    if (current == u"camera") _refreshCamera();
    else if (current == u"editor") _refreshEditor();
    else if (current == u"share") _refreshShare();
    update();
}

void StoryCreator::_showStep(const QString &step) {
    if (step == _shownStep) return;
    _shownStep = step;
    _cameraStep->setVisible(step == u"camera");
    _galleryStep->setVisible(step == u"gallery");
    _editorStep->setVisible(step == u"editor");
    _shareStep->setVisible(step == u"share");
    // Must follow the change of _shownStep: _layout() arranges the inner controls of the shown
    // step alone.
    _layout();
}

void StoryCreator::_layout() {
    namespace m = stories_metrics;
    const double panelH = std::min<double>(m::kCreatorMaxHeight, height() - 2 * m::kCreatorMargin);
    const double panelW = std::min<double>(m::kCreatorWidth, width() - 2 * m::kCreatorMargin);
    const QRect panel(int((width() - panelW) / 2), int((height() - panelH) / 2), int(panelW),
                      int(std::max(0.0, panelH)));
    _body->setGeometry(panel);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(panel.size())), m::kCreatorRadius, m::kCreatorRadius);
    // The steps are square-cornered children that would cover the rounded corners drawn by
    // paintEvent(); the mask cuts them, and their mouse area, to the same radius.
    _body->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    for (QWidget *step : {_cameraStep, _galleryStep, _editorStep, _shareStep}) step->setGeometry(_body->rect());
    if (_shownStep == u"camera") _layoutCamera();
    else if (_shownStep == u"editor") _layoutEditor();
    else if (_shownStep == u"share") _layoutShare();
}

void StoryCreator::resizeEvent(QResizeEvent *) { _layout(); }

void StoryCreator::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_s.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), t.scrim);
    const QRectF panel(_body->geometry());
    const double radius = stories_metrics::kCreatorRadius;
    // Shadows go down before the panel's fill, which then covers the part of them lying under the
    // panel.
    for (const BoxShadow &shadow : t.bigShadow) paintBoxShadow(p, panel, radius, shadow);
    QPainterPath shape;
    shape.addRoundedRect(panel, radius, radius);
    p.fillPath(shape, t.panelStrong);
    p.setPen(QPen(t.borderHi, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

void StoryCreator::mousePressEvent(QMouseEvent *event) {
    // A press on the scrim closes the creator; presses inside the panel stop at its children.
    event->accept();
    // Closing deletes this view, so the call stays last. Other buttons on the scrim are swallowed
    // without closing.
    if (event->button() == Qt::LeftButton && !_body->geometry().contains(event->position().toPoint()))
        _s.closeStoryCreate();
}

QString StoryCreator::_ownName(const AppState &constState) {
    auto &s = const_cast<AppState &>(constState);
    if (!s.overlays.own.name.isEmpty()) return s.overlays.own.name;
    return s.auth().user ? s.auth().user->name : QString();
}

QWidget *makeStoryCreator(AppState &state, QWidget *parent) { return new StoryCreator(state, parent); }
