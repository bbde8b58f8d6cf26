/*
 * Shows who viewed a slide in a sheet at the widget's bottom edge. setContent turns the load state
 * into either a note or rows, hands the rows to ViewerRows, which the virtual list reads, and then
 * runs _layout. The sheet's height is not stored: sheetRect derives it from the note and the row
 * count, and layout, painting and hit testing call it, so they agree. Closing goes through
 * AppState; the widget does not hide itself.
 */
#include "features/stories/viewer/story_viewers_sheet.h"

#include "app/window_media.h"
#include "features/stories/stories_metrics.h"
#include "features/stories/story_tokens.h"
#include "features/stories/viewer/story_chrome.h"
#include "features/stories/viewer/story_text.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/hover_button.h"
#include "widgets/svg_icon.h"
#include "widgets/virtual_list.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

// A viewer who both liked and reacted gets the emoji with heart left false, so the two fields are
// not set together.
StoryViewerMark storyViewerMark(const StoryViewerInfo &viewer) {
    if (!viewer.reaction.isEmpty()) return {.emoji = viewer.reaction};
    return {.heart = viewer.liked};
}

namespace story_viewers_sheet {

// Height of the title row, which sheetRect, _layout and paintEvent must share. Its last pixel row
// holds the divider.
constexpr double kTitleRow = 56;

/// The rows of the viewers: avatar, name, and the mark at the end.
class ViewerRows : public RowSource {
public:
    ViewerRows(AppState &state, QWidget *view)
        : _state(state),
          _view(view) {}

    // Raises the version shared by the rows, so a row whose key stayed the same still reports a
    // change. The new viewers must be stored before rowsChanged, because the list reads its count
    // and keys from here.
    void setViewers(QList<StoryViewerInfo> viewers, VirtualList *list) {
        _viewers = std::move(viewers);
        ++_version;
        if (list) {
            // The callback repaints the whole viewport whatever string it gets. A repaint is
            // enough, as a photo does not alter a row's height.
            _photos.setSource(avatarPhotosFor(_view), list, [list](const QString &) { list->viewport()->update(); });
            list->rowsChanged();
        }
    }
    const QList<StoryViewerInfo> &viewers() const { return _viewers; }

    int rowCount() const override { return int(_viewers.size()); }
    // The row number keeps keys distinct when one viewer occurs twice: id u7 at rows 0 and 3 gives
    // u7#0 and u7#3.
    QString rowKey(int row) const override { return _viewers.at(row).id + QLatin1Char('#') + QString::number(row); }
    quint64 rowVersion(int) const override { return _version; }
    double estimateHeight(int, double) const override { return stories_metrics::kViewerRowHeight; }
    RowLayout layoutRow(int, double) override {
        RowLayout layout;
        layout.height = stories_metrics::kViewerRowHeight;
        return layout;
    }
    QString rowAccessibleName(int row) const override { return _viewers.at(row).name; }

    void paintRow(QPainter &p, int row, const QRectF &rect, const RowLayout &, const RowPaintState &state) override {
        namespace m = stories_metrics;
        const StoryViewerInfo &viewer = _viewers.at(row);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        if (state.hovered) p.fillRect(rect, story_tokens::chromeHover());
        const double size = m::kViewerRowAvatar;
        const QPointF avatarAt(rect.left() + 20, rect.center().y() - size / 2);
        const std::optional<QString> url = _state.avatarUrlFor(viewer.id);
        // A missing url, an empty url and a null photo all lead to the fallback avatar below.
        const QImage photo = url && !url->isEmpty() ? _photos.photo(*url, size) : QImage();
        if (!photo.isNull()) {
            QPainterPath circle;
            circle.addEllipse(QRectF(avatarAt, QSizeF(size, size)));
            p.setClipPath(circle);
            p.drawImage(QRectF(avatarAt, QSizeF(size, size)), photo);
            // The name and the mark lie outside the circle, so they would vanish if the clip
            // stayed on.
            p.setClipping(false);
        } else {
            GradAvatar::paintFallback(p, avatarAt, {.av = viewer.avatar, .txt = viewer.initials, .size = size});
        }
        const StoryViewerMark mark = storyViewerMark(viewer);
        // Without a mark the name gets its 32 px too. In a row from 0 to 360 with a 40 px avatar,
        // the name starts at 20 + 40 + 12 = 72 and is 236 wide with a mark, 268 without.
        const double markW = mark.emoji.isEmpty() && !mark.heart ? 0 : 32;
        const double nameLeft = avatarAt.x() + size + 12;
        const QRectF name(nameLeft, rect.top(), rect.right() - 20 - markW - nameLeft, rect.height());
        const QFont font = textFont(m::kViewerRowNamePx, 500);
        p.setFont(font);
        p.setPen(story_tokens::sheetText());
        p.drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(viewer.name, Qt::ElideRight, name.width()));
        const QRectF markBox(rect.right() - 20 - markW, rect.top(), markW, rect.height());
        if (!mark.emoji.isEmpty()) {
            p.setFont(textFont(m::kViewerRowMarkPx));
            p.drawText(markBox, Qt::AlignCenter, mark.emoji);
        } else if (mark.heart) {
            const double icon = m::kFooterIcon;
            SvgIcon::paint(p, QRectF(markBox.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                           {.path = QString::fromLatin1(story_icons::kHeart),
                            .size = icon,
                            .color = story_tokens::heart(),
                            .fill = true});
        }
        p.restore();
    }

private:
    AppState &_state;
    QWidget *_view;
    QList<StoryViewerInfo> _viewers;
    quint64 _version = 0;
    RowPhotos _photos;
};

}  // namespace story_viewers_sheet

// The rows are made in the initializer list because the list built below takes a reference to
// them. Geometry waits for the first resize or setContent.
StoryViewersSheet::StoryViewersSheet(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _rows(std::make_unique<story_viewers_sheet::ViewerRows>(state, this)) {
    namespace m = stories_metrics;
    setObjectName(QStringLiteral("StoryViewersSheet"));
    _title = storyText(m::kViewersTitlePx, 700, story_tokens::sheetText(), this);
    _close = storyChromeButton(
        QString::fromLatin1(story_icons::kClose), l10n::tr("Закрыть"), [this] { _state.closeStoryViewers(); }, this);
    _close->setObjectName(QStringLiteral("story-viewers-close"));
    _note = storyText(m::kViewerRowNamePx, 400, story_tokens::sheetDimText(), this);
    _list = new VirtualList(*_rows, state, VirtualList::Mode::Top, this);
    _list->setObjectName(QStringLiteral("story-viewers-list"));
    _list->setFrameShape(QFrame::NoFrame);
    // List and viewport stay unfilled so that the sheet colour from paintEvent shows behind the
    // rows.
    _list->viewport()->setAutoFillBackground(false);
    _list->setAttribute(Qt::WA_TranslucentBackground);
    _list->hide();
}

StoryViewersSheet::~StoryViewersSheet() {
    // Left to QWidget's destructor, the list would be deleted after the members, and so after
    // _rows.
    delete _list;  // before the rows it reads
    _list = nullptr;
}

// Loading wins over the other states, even when viewers are given. An absent list without loading
// counts as a failed load.
void StoryViewersSheet::setContent(bool loading, const std::optional<QList<StoryViewerInfo>> &viewers) {
    _title->setText(l10n::tr("Просмотры"));
    QString note;
    if (loading) note = l10n::tr("Загружаем…");
    else if (!viewers) note = l10n::trIn(QStringLiteral("Не удалось загрузить"), QStringLiteral("список"));
    else if (viewers->isEmpty()) note = l10n::tr("Пока нет просмотров");
    _note->setText(note);
    _note->setVisible(!note.isEmpty());
    // While a note shows, the rows are emptied, so the row count does not keep viewers from before
    // a reload.
    const QList<StoryViewerInfo> rows = note.isEmpty() && viewers ? *viewers : QList<StoryViewerInfo>();
    // Equal content leaves the version alone and spares the list a reset.
    if (rows != _rows->viewers()) _rows->setViewers(rows, _list);
    _list->setVisible(note.isEmpty());
    // Must come last: the sheet's height depends on the note and the rows set above.
    _layout();
}

// isVisibleTo asks about the note relative to this sheet, so the answer holds while the sheet
// itself is hidden.
QString StoryViewersSheet::note() const { return _note->isVisibleTo(this) ? _note->text() : QString(); }

QRectF StoryViewersSheet::sheetRect() const {
    namespace m = stories_metrics;
    // With rows 50 high, three viewers would give 56 + 150 + 8 = 214; a note gives 56 + 72 = 128.
    // The widget's own height is the last bound, so the sheet's top does not go negative.
    const double body = note().isEmpty() ? _rows->rowCount() * m::kViewerRowHeight + 8 : 72;
    const double h = std::min({m::kViewersSheetMax, story_viewers_sheet::kTitleRow + body, double(height())});
    return {0, height() - h, double(width()), h};
}

void StoryViewersSheet::resizeEvent(QResizeEvent *) { _layout(); }

void StoryViewersSheet::_layout() {
    namespace m = stories_metrics;
    const QRectF sheet = sheetRect();
    const double titleH = story_viewers_sheet::kTitleRow;
    const double button = m::kViewerChromeButton;
    // The title ends 8 px before the close button: it stops at width - 20 - button, and the button
    // starts at width - 12 - button.
    _title->setGeometry(20, int(sheet.top() + (titleH - 24) / 2), std::max(0, int(sheet.width() - 40 - button)), 24);
    _close->setGeometry(int(sheet.right() - 12 - button), int(sheet.top() + (titleH - button) / 2), int(button),
                        int(button));
    const QRectF body(sheet.left(), sheet.top() + titleH, sheet.width(), std::max(0.0, sheet.height() - titleH));
    _note->setGeometry(20, int(body.top() + 16), std::max(0, int(body.width() - 40)), 24);
    _list->setGeometry(body.toAlignedRect());
    update();
}

void StoryViewersSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), story_tokens::sheetDim());
    p.setPen(Qt::NoPen);
    p.setBrush(story_tokens::sheet());
    const double r = stories_metrics::kSheetRadius;
    const QRectF sheet = sheetRect();
    // The shape reaches r below the widget, so its lower round corners are cut off and only the
    // upper ones show.
    p.drawRoundedRect(sheet.adjusted(0, 0, 0, r), r, r);
    p.fillRect(QRectF(sheet.left(), sheet.top() + story_viewers_sheet::kTitleRow - 1, sheet.width(), 1),
               story_tokens::sheetDivider());
}

void StoryViewersSheet::mousePressEvent(QMouseEvent *event) {
    event->accept();
    // Closing needs both press and release on the backdrop, so a drag that starts on the sheet and
    // ends outside keeps it open.
    _pressedOutside = !sheetRect().contains(event->position());
}

void StoryViewersSheet::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    const bool outside = _pressedOutside && !sheetRect().contains(event->position());
    // Reset before the close call, which is the last thing done here, so no member is touched
    // after it.
    _pressedOutside = false;
    if (outside) _state.closeStoryViewers();
}
