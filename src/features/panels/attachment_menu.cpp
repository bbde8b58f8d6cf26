/*
 * Builds the chat's attachment panel: a camera tile and a grid of recent files above a bar that
 * holds either the file sources or a caption field. Clicks on tiles edit an ordered selection of
 * indexes into the recent list, and a refresh then brings the grid, the bars and the geometry in
 * line with it. Picked, pasted and photographed files are remembered first and then handed to the
 * app state as pending files, while selected recents are sent through the media preview. Closing
 * the panel deletes it, so such calls come last or work on locals taken beforehand.
 */
#include "features/panels/attachment_menu.h"

#include "app/module_scope.h"
#include "features/articles/articles.h"
#include "features/chat/bubble/attachments_view.h"
#include "features/chat/bubble/chat_photo_preview.h"
#include "features/chat/file_intake.h"
#include "features/chat/files_metrics.h"
#include "features/chat/files_tokens.h"
#include "features/chat/round_icon_button.h"
#include "features/panels/platform_tile_camera.h"
#include "l10n/l10n.h"
#include "models/media_kind.h"
#include "platform/clipboard/clipboard.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/log.h"
#include "util/selectable_editable_text.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"
#include "features/gifts/gifts.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kCross = u"M6 6l12 12M18 6L6 18"_s;
const QString kChevron = u"M6 9l6 6 6-6"_s;
const QString kCameraIcon =
    u"M4 8h3l2-3h6l2 3h3a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V9a1 1 0 0 1 1-1zM12 17a4 4 0 1 0 0-8 4 4 0 0 0 0 8z"_s;
const QString kPlane = u"M22 2L11 13M22 2l-7 20-4-9-9-4z"_s;
const QString kPlay = u"M8 5v14l11-7z"_s;

struct SourceFace {
    AttachmentMenu::Source source;
    // Russian source text; the button translates it when it paints.
    const char *label;
    QString icon;
};

// The order here is the order of the buttons on the bar, whatever order sources() returns. A
// source without an entry gets no button.
const QList<SourceFace> &sourceFaces() {
    static const QList<SourceFace> faces{
        {AttachmentMenu::Source::gallery, "Галерея", u"M4 5h16v14H4zM4 16l5-5 4 4 3-3 4 4"_s},
        {AttachmentMenu::Source::file, "Файл",
         u"M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8zM14 3v5h5"_s},
        {AttachmentMenu::Source::audio, "Музыка",
         u"M9 18V5l12-2v13M9 18a3 3 0 1 1-6 0 3 3 0 0 1 6 0zM21 16a3 3 0 1 1-6 0 3 3 0 0 1 6 0z"_s},
        {AttachmentMenu::Source::paste, "Вставить", u"M9 4h6v3H9zM7 5H5v16h14V5h-2"_s},
        {AttachmentMenu::Source::article, "Статья", u"M5 4h14v16H5zM8 8h8M8 12h8M8 16h5"_s},
        {AttachmentMenu::Source::poll, "Опрос", u"M5 20V10M12 20V4M19 20v-7"_s},
        {AttachmentMenu::Source::trade, "Обмен", u"M7 7h13l-3-3M17 17H4l3 3"_s},
    };
    return faces;
}

// Outside any window (tests, the gallery) the recents are the process's own.
RecentAttachments &detachedRecents() {
    static RecentAttachments recents;
    return recents;
}

// Set through setInstance and not owned, so the layer must outlive its use here; null selects the
// platform's own layer.
TileCameraLayer *g_cameraLayer = nullptr;

// Either the flag or the kind is enough, so a chat of kind "channel" counts even when its group
// flag is off.
bool isGroupOrChannel(const Chat &chat) { return chat.group || chat.kind == "group"_L1 || chat.kind == "channel"_L1; }

// A clickable row of an icon and a label over a transparent background (the header's
// "Недавние" and the sources).
class FaceButton : public QWidget {
public:
    FaceButton(AppState &state, QString label, QString icon, bool stacked, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _label(std::move(label)),
          _icon(std::move(icon)),
          _stacked(stacked),
          _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the widget when the pointer enters or leaves, which the underMouse test
        // in paintEvent relies on.
        setAttribute(Qt::WA_Hover);
        setAccessibleName(l10n::tr(_label.toUtf8().constData()));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.hover);
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 12, 12);
        }
        const QString text = l10n::tr(_label.toUtf8().constData());
        QFont font = ts(t.text, {.size = (_stacked ? 11.5 : 14) * t.fontScale, .weight = _stacked ? 500 : 600}).font();
        p.setFont(font);
        const QFontMetricsF fm(font);
        if (_stacked) {
            // Centres the icon, a gap of 4 and one text line as a single block, so the label moves
            // with the font scale while the pair stays in the middle.
            const double top = (height() - files_metrics::kSourceIcon - 4 - fm.height()) / 2;
            SvgIcon::paint(p,
                           QRectF((width() - files_metrics::kSourceIcon) / 2, top, files_metrics::kSourceIcon,
                                  files_metrics::kSourceIcon),
                           {.path = _icon, .size = files_metrics::kSourceIcon, .color = t.accent});
            p.setPen(t.dim);
            const QRectF line(2, top + files_metrics::kSourceIcon + 4, width() - 4, fm.height());
            // A stacked button gets only its share of the bar, so a long translation is shortened
            // with an ellipsis instead of running into its neighbour.
            p.drawText(line, Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(text, Qt::ElideRight, line.width()));
        } else {
            p.setPen(t.text);
            const double w = fm.horizontalAdvance(text);
            // The extra pixel keeps rounding from clipping the last glyph. The icon follows the
            // measured text, so its place depends on the translation.
            p.drawText(QRectF(8, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
            SvgIcon::paint(p, QRectF(8 + w + 4, (height() - 14) / 2, 14, 14),
                           {.path = _icon, .size = 14, .color = t.dim});
        }
    }
    // Accepting the press keeps it from the parent and makes this widget the one that receives the
    // release.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        // The action may delete the menu and this button: nothing after it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    AppState &_state;
    QString _label;
    QString _icon;
    bool _stacked;
    std::function<void()> _onTap;
};

}  // namespace

// ---- Recents and the camera layer --------------------------------------------------------

void rememberRecent(QList<MediaFile> &recent, const QList<MediaFile> &files) {
    // Puts the files at the front one by one, so the last one given ends up first: A and B added
    // to [C] give [B, A, C]. Files without loaded bytes or above the size limit are passed over.
    for (const MediaFile &file : files) {
        if (!file.bytes || file.bytes->size() > files_metrics::kRecentMaxBytes) continue;
        // The path identifies a file, and the name stands in when there is no path. Files without
        // a path that share a name therefore replace one another.
        const QString key = file.path.value_or(file.name);
        // Removing the old entry before adding the new one moves a file used again to the front
        // instead of listing it twice.
        recent.removeIf([&key](const MediaFile &r) { return r.path.value_or(r.name) == key; });
        recent.prepend(file);
    }
    // The oldest entries sit at the end, so cutting the tail drops those.
    if (recent.size() > files_metrics::kRecentMax) recent.resize(files_metrics::kRecentMax);
}

TileCameraLayer &TileCameraLayer::instance() { return g_cameraLayer ? *g_cameraLayer : platformTileCameraLayer(); }

// Passing null brings back the platform layer.
void TileCameraLayer::setInstance(TileCameraLayer *layer) { g_cameraLayer = layer; }

void openTradeWith(AppState &state, const QString &avatarUrl, const QString &peerId, const QString &name) {
    state.standInCalls.append(u"openTradeWith:"_s + avatarUrl + u'|' + peerId + u'|' + name);
}

// ---- The camera tile --------------------------------------------------------------------

// Opens the camera only while the pointer is over it, and closes it as soon as it leaves; a
// camera that finishes opening after the pointer left is closed at once.
class AttachmentMenu::CameraTile : public QWidget {
public:
    CameraTile(AppState &state, std::function<void()> onPress, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _onPress(std::move(onPress)) {
        setObjectName(u"CameraTile"_s);
        setAccessibleName(l10n::tr("Камера"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(int(files_metrics::kTile), int(files_metrics::kCameraTileHeight));
    }
    // Closes the camera when the menu is deleted with the pointer still over the tile, a case
    // where no leave event can be counted on.
    ~CameraTile() override { _release(); }
    // Differs from arming(): this one turns true only once the opening task has handed its camera
    // over to the tile.
    bool armed() const { return _camera != nullptr; }
    bool arming() const { return _arming; }

protected:
    void enterEvent(QEnterEvent *) override {
        // Must be set before _arm, because the task starts running at once and gives up when it
        // finds the pointer gone.
        _hovering = true;
        _arm();
    }
    void leaveEvent(QEvent *) override {
        // Cleared first so that an opening still under way sees it and disposes of its own camera;
        // _release reaches only a camera already stored.
        _hovering = false;
        _release();
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        // The tile lets go of its camera before the press action starts the capture, so the two do
        // not hold it together. Clearing the flag also stops an opening that has not finished yet.
        _hovering = false;
        _release();
        if (_onPress) _onPress();  // may delete the menu: last
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), files_metrics::kTileRadius, files_metrics::kTileRadius);
        p.setClipPath(clip);
        p.fillRect(rect(), files_tokens::kPlate);
        // Until the camera is initialised and has delivered a picture, the image stays null and
        // the plate with the icon and label is drawn.
        const QImage frame = _camera && _camera->initialized() ? _camera->frame() : QImage();
        if (!frame.isNull()) {
            ChatPhotoPreview::paintPicture(p, QRectF(rect()), frame, PhotoFit::cover);
            SvgIcon::paint(p, QRectF((width() - 16) / 2.0, height() - 26, 16, 16),
                           {.path = kCameraIcon, .size = 16, .color = files_tokens::kWhite});
            return;
        }
        SvgIcon::paint(p, QRectF((width() - 28) / 2.0, height() / 2.0 - 26, 28, 28),
                       {.path = kCameraIcon, .size = 28, .color = files_tokens::kPlateText});
        p.setPen(files_tokens::kPlateText);
        p.setFont(ts(t.text, {.size = 12.5 * t.fontScale, .weight = 500}).font());
        p.drawText(QRectF(0, height() / 2.0 + 8, width(), 20), Qt::AlignCenter, l10n::tr("Камера"));
    }

private:
    void _arm() {
        // One opening at a time. If the pointer leaves and returns while the task is waiting, no
        // second task starts; the first finds the pointer back and keeps its camera.
        if (_arming || _camera) return;
        _arming = true;
        _armTask();
    }
    QCoro::Task<> _armTask() {
        // The tile can be deleted during either wait while the coroutine goes on. This guard lives
        // in the coroutine, so it can still be asked after each co_await before a member is
        // touched.
        QPointer<CameraTile> self(this);
        std::unique_ptr<TileCamera> camera;
        try {
            TileCameraLayer &layer = TileCameraLayer::instance();
            QList<TileCameraInfo> cameras = co_await layer.cameras();
            if (!self || !_hovering || !isVisible() || cameras.isEmpty()) {
                // Each exit that finds the tile alive has to clear the flag, or the tile would
                // never open a camera again.
                if (self) _arming = false;
                co_return;
            }
            const auto front =
                std::find_if(cameras.cbegin(), cameras.cend(), [](const TileCameraInfo &c) { return c.frontFacing; });
            // Prefers the front camera and falls back to the first in the list, which exists
            // because an empty list has already ended the task.
            camera = layer.open(front != cameras.cend() ? *front : cameras.first(), false);
            if (camera) co_await camera->initialize();
        } catch (const std::exception &) {
            qCWarning(lcView) << "camera tile could not open its camera";
        }
        if (!self) {
            // The tile is gone, but the camera is held by a local, so it can still be closed.
            if (camera) camera->dispose();
            co_return;
        }
        _arming = false;
        if (!camera) co_return;
        // Checked a second time because the pointer may have left, or the menu been hidden, while
        // the camera was initialising.
        if (!_hovering || !isVisible()) {
            camera->dispose();
            co_return;
        }
        _camera = std::move(camera);
        _camera->onFrame(this, [this] { update(); });
        update();
    }
    void _release() {
        // Emptying the member first makes a second call do nothing and leaves paintEvent with no
        // camera to ask for a frame.
        std::unique_ptr<TileCamera> camera = std::move(_camera);
        if (!camera) return;
        update();
        // The destructor comes through here, and an exception leaving a destructor would end the
        // program, so a failing dispose is swallowed.
        try {
            camera->dispose();
        } catch (const std::exception &) {}
    }

    AppState &_state;
    std::function<void()> _onPress;
    std::unique_ptr<TileCamera> _camera;
    bool _arming = false;
    bool _hovering = false;
};

// ---- The grid -------------------------------------------------------------------------------

// The recent tiles, painted: the 2 x 2 block beside the camera tile, then rows of three.
class AttachmentMenu::Grid : public QWidget {
public:
    // Created without a parent because the scroll area takes ownership in setWidget.
    Grid(AttachmentMenu &menu, AppState &state)
        : QWidget(nullptr),
          _menu(menu),
          _state(state) {
        setObjectName(u"AttachmentGrid"_s);
        camera = new CameraTile(
            state, [this] { _menu._camera(); }, this);
        camera->move(0, 0);
    }
    CameraTile *camera = nullptr;

    // Rebuilds the keys that run parallel to the recent list, resizes the grid and asks for
    // missing pictures. It must run after each change to the list, as painting looks keys up by
    // the same index.
    void setRecents(const QList<MediaFile> &recent) {
        _keys.clear();
        for (const MediaFile &f : recent)
            _keys.append(f.isImage && f.bytes ? ChatPhotoPreview::pictureKey(f) : QString());
        // The first four files fit beside the camera, and the rest fill rows of three: 4 files
        // need no extra row, 5 need one, and 8 need two, since 4 / 3 rounds up.
        const int rows = recent.size() > 4 ? int(std::ceil((recent.size() - 4) / 3.0)) : 0;
        const int h = int(files_metrics::kCameraTileHeight + rows * (files_metrics::kTile + files_metrics::kTileGap));
        setFixedSize(int(3 * files_metrics::kTile + 2 * files_metrics::kTileGap), h);
        // Comes after the keys are filled, because _load reads them by index.
        _load(recent);
        update();
    }
    // The one place that maps an index to its tile. Painting and hit testing both use it, so they
    // cannot drift apart; setRecents computes the matching height.
    QRectF tileRect(int index) const {
        if (index < 0) return {};
        // Indexes 0 to 3 form the block right of the camera: index 3 gives column 1 and row 1 of
        // it, which is the last column of the whole grid.
        if (index < 4)
            return {files_metrics::kTile + files_metrics::kTileGap +
                        (index % 2) * (files_metrics::kTile + files_metrics::kTileGap),
                    (index / 2) * (files_metrics::kTile + files_metrics::kTileGap), files_metrics::kTile,
                    files_metrics::kTile};
        // Counting restarts after the block: index 7 becomes 3, so row 1 and column 0.
        const int row = (index - 4) / 3;
        const int col = (index - 4) % 3;
        return {col * (files_metrics::kTile + files_metrics::kTileGap),
                files_metrics::kCameraTileHeight + files_metrics::kTileGap +
                    row * (files_metrics::kTile + files_metrics::kTileGap),
                files_metrics::kTile, files_metrics::kTile};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QList<MediaFile> &recent = _menu.recent();
        if (recent.isEmpty()) {
            const QRectF box(files_metrics::kTile + files_metrics::kTileGap, 0,
                             width() - files_metrics::kTile - files_metrics::kTileGap,
                             files_metrics::kCameraTileHeight);
            p.setPen(t.dim);
            p.setFont(ts(t.dim, {.size = 13 * t.fontScale}).font());
            p.drawText(box.adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextWordWrap,
                       l10n::tr("Недавние появятся здесь — выберите файлы ниже"));
            return;
        }
        for (int i = 0; i < recent.size(); ++i) _paintTile(p, t, i, recent[i]);
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        if (event->button() != Qt::LeftButton) return;
        // Only the tiles themselves react; a click in a gap or on empty space matches no rectangle
        // and does nothing.
        for (int i = 0; i < _menu.recent().size(); ++i)
            if (tileRect(i).contains(event->position())) {
                _menu._toggle(i);
                return;
            }
    }

private:
    void _paintTile(QPainter &p, const ThemeTokens &t, int index, const MediaFile &file) {
        const QRectF box = tileRect(index);
        // The rounded clip applies to the picture and the duration pill only. It is undone before
        // the outline and the badge are drawn, so the outline is not cut at the tile's edge.
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(box, files_metrics::kTileRadius, files_metrics::kTileRadius);
        p.setClipPath(clip);
        // A file that is no image has an empty key, and an image still being decoded has no entry
        // yet; both give a null picture and fall to the plate below.
        const QImage picture = _keys.value(index).isEmpty() ? QImage() : _images.value(_keys[index]);
        if (!picture.isNull()) {
            ChatPhotoPreview::paintPicture(p, box, picture, PhotoFit::cover);
        } else {
            p.fillRect(box, files_tokens::kPlate);
            const QString ext = file.ext();
            if (isVideoExt(ext)) {
                SvgIcon::paint(p, QRectF(box.center().x() - 14, box.center().y() - 14, 28, 28),
                               {.path = kPlay, .size = 28, .color = files_tokens::kPlateText, .fill = true});
            } else {
                p.setPen(files_tokens::kPlateText);
                p.setFont(ts(t.text, {.size = 15 * t.fontScale, .weight = 700}).font());
                p.drawText(box, Qt::AlignCenter, ext.isEmpty() ? u"•"_s : ext);
            }
        }
        if (!file.dur.isEmpty()) {
            p.setFont(ts(t.text, {.size = 11 * t.fontScale, .weight = 600}).font());
            // Six units of room on each side of the text.
            const double w = QFontMetricsF(p.font()).horizontalAdvance(file.dur) + 12;
            const QRectF pill(box.left() + 6, box.bottom() - 24, w, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(files_tokens::kPill);
            p.drawRoundedRect(pill, 9, 9);
            p.setPen(files_tokens::kWhite);
            p.drawText(pill, Qt::AlignCenter, file.dur);
        }
        p.restore();
        // Counts from 1 in the order of selection; 0 means the tile is not selected and gets the
        // empty ring.
        const int number = _menu.selectionNumber(index);
        const QRectF badge(box.right() - 6 - files_metrics::kTileBadge, box.top() + 6, files_metrics::kTileBadge,
                           files_metrics::kTileBadge);
        p.setRenderHint(QPainter::Antialiasing);
        if (number > 0) {
            MediaSelectionOutline{
                .color = t.accent, .radius = files_metrics::kTileRadius, .width = files_metrics::kTileOutline}
                .paint(p, box);
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
            p.drawEllipse(badge);
            p.setPen(files_tokens::kWhite);
            p.setFont(ts(t.text, {.size = 12 * t.fontScale, .weight = 700}).font());
            p.drawText(badge, Qt::AlignCenter, QString::number(number));
        } else {
            p.setPen(QPen(files_tokens::kBadgeRing, 1.5));
            p.setBrush(files_tokens::kBadgeIdle);
            // Half the pen width of 1.5 is taken off each side, so the ring stays inside the same
            // circle the filled badge uses.
            p.drawEllipse(badge.adjusted(0.75, 0.75, -0.75, -0.75));
        }
    }
    // Starts a decode for each picture not yet asked for. Results arrive later and are stored by
    // key, not by index, so they still fit when the list has been reordered meanwhile.
    void _load(const QList<MediaFile> &recent) {
        QPointer<Grid> self(this);
        for (int i = 0; i < recent.size(); ++i) {
            const QString key = _keys[i];
            // The asked set covers the time between request and result, when a refresh would
            // otherwise start the same decode again. It also means a picture that failed is not
            // tried again by this grid.
            if (key.isEmpty() || _images.contains(key) || _asked.contains(key)) continue;
            _asked.insert(key);
            // A key that is not empty implies that the bytes are present, as setRecents gives keys
            // only to such files.
            QCoro::connect(ChatPhotoPreview::loadLocal(key, *recent[i].bytes, int(files_metrics::kTileDecodeWidth)),
                           this, [self, key](const QImage &image) {
                               // A null image is ignored, and the tile keeps its plate with the
                               // file extension.
                               if (!self || image.isNull()) return;
                               self->_images.insert(key, image);
                               self->update();
                           });
        }
    }

    AttachmentMenu &_menu;
    AppState &_state;
    QStringList _keys;
    QHash<QString, QImage> _images;
    QSet<QString> _asked;
};

// ---- The bars -------------------------------------------------------------------------------

class AttachmentMenu::SourcesBar : public QWidget {
public:
    SourcesBar(AttachmentMenu &menu, AppState &state, QWidget *parent)
        : QWidget(parent),
          _menu(menu),
          _state(state) {
        setObjectName(u"AttachmentSources"_s);
        new QHBoxLayout(this);
        layout()->setContentsMargins(0, 0, 0, 0);
        layout()->setSpacing(2);
    }
    void setSources(const QList<AttachmentMenu::Source> &sources) {
        // Each click on a tile leads here through _refresh, so an unchanged list returns early and
        // keeps its buttons.
        if (sources == _shown) return;
        _shown = sources;
        // The layout is a child too, but no widget, so it survives. The deleted buttons drop out
        // of it by themselves.
        qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        for (const SourceFace &face : sourceFaces()) {
            if (!sources.contains(face.source)) continue;
            const AttachmentMenu::Source source = face.source;
            auto *button = new FaceButton(
                _state, QString::fromUtf8(face.label), face.icon, true, [this, source] { _menu._runSource(source); },
                this);
            button->setObjectName(u"source_"_s + QString::number(int(source)));
            // Equal stretch shares the width evenly, whatever the number of sources.
            static_cast<QHBoxLayout *>(layout())->addWidget(button, 1);
        }
    }

private:
    AttachmentMenu &_menu;
    AppState &_state;
    QList<AttachmentMenu::Source> _shown;
};

class AttachmentMenu::CaptionBar : public QWidget {
public:
    CaptionBar(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(u"AttachmentCaptionBar"_s);
    }
    // Both children are created by the menu after the bar and assigned from outside; until then
    // resizeEvent has nothing to place.
    SelectableEditableText *field = nullptr;
    RoundIconButton *send = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Leaves the send button and a gap of 8 free on the right. resizeEvent uses the same two
        // amounts, so change them together.
        const QRectF box(0, (height() - _boxHeight()) / 2, width() - files_metrics::kMenuSend - 8, _boxHeight());
        p.setPen(QPen(t.border, 1));
        p.setBrush(t.inputBg);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    }
    void resizeEvent(QResizeEvent *) override {
        if (!field || !send) return;
        send->move(int(width() - files_metrics::kMenuSend), int((height() - files_metrics::kMenuSend) / 2));
        // The field is centred by its own height. It keeps 14 units from either end of the box,
        // hence the 28, and the lower bound of 0 avoids a negative width in a very narrow bar.
        const int fieldH = field->sizeHint().height();
        field->setGeometry(
            QRectF(14, (height() - fieldH) / 2.0, std::max(0.0, width() - files_metrics::kMenuSend - 8 - 28), fieldH)
                .toRect());
    }

private:
    // Follows the field with 12 units of padding but never falls below 40: a field 20 high gives
    // 40, one 50 high gives 62.
    double _boxHeight() const { return std::max(40.0, (field ? field->sizeHint().height() : 0) + 12.0); }
    AppState &_state;
};

// ---- The menu -------------------------------------------------------------------------------

AttachmentMenu::AttachmentMenu(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(u"AttachmentMenu"_s);
    setAttribute(Qt::WA_Hover);
    // The list is found through the parent and only pointed to, so the recents are still there
    // when the menu is deleted and opened again.
    ModuleScope *scope = ModuleScope::find(parent);
    _recent = scope ? &scope->value<RecentAttachments>().files : &detachedRecents().files;

    _close = new RoundIconButton(state,
                                 {.iconPath = kCross,
                                  .diameter = files_metrics::kGlassRound,
                                  .iconSize = 16,
                                  .fill = RoundFill::glass,
                                  .onTap = [this] { _state.closeAttachMenu(); }},
                                 this);
    _close->setObjectName(u"AttachmentMenuClose"_s);
    _close->setAccessibleName(l10n::tr("Закрыть"));
    // Opens the same gallery picker as the gallery source.
    _recentButton = new FaceButton(
        state, u"Недавние"_s, kChevron, false, [this] { _pick(u"gallery"_s); }, this);
    _recentButton->setObjectName(u"AttachmentRecentButton"_s);
    // Draws nothing itself. It reserves the slot whose geometry paintEvent uses to place the
    // number of selected files.
    _count = new QWidget(this);
    _count->setObjectName(u"AttachmentCount"_s);
    // Lets clicks on the slot pass through to the menu beneath.
    _count->setAttribute(Qt::WA_TransparentForMouseEvents);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    _scroll->viewport()->setAutoFillBackground(false);
    _grid = new Grid(*this, state);
    _scroll->setWidget(_grid);
    _grid->setAutoFillBackground(false);  // setWidget turned it on

    _sources = new SourcesBar(*this, state, this);
    _captionBar = new CaptionBar(state, this);
    const std::shared_ptr<const ThemeTokens> tokens = state.tokens();
    QColor selection = tokens->accent;
    selection.setAlphaF(0.3f);
    SelectableEditableTextArgs args;
    args.style = ts(tokens->text, {.size = 14 * tokens->fontScale});
    args.cursorColor = tokens->accent;
    args.selectionColor = selection;
    args.maxLines = 3;
    args.minLines = 1;
    args.keyboardType = FieldInputType::multiline;
    // Enter sends (the field's submit action); Shift+Enter breaks the line.
    args.onKey = [this](QKeyEvent &event) {
        // Only a press of Enter without Shift is handled; for any other event false is returned
        // and the field deals with it.
        if (event.type() != QEvent::KeyPress || (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) ||
            (event.modifiers() & Qt::ShiftModifier))
            return false;
        // Sending can delete the menu together with the field that runs this handler, so nothing
        // but a constant follows.
        _send();
        return true;
    };
    _caption = new SelectableEditableText(std::move(args), _captionBar);
    _caption->setObjectName(u"AttachmentCaption"_s);
    // Field and button have to be in place before _refresh lays the bar out, because its
    // resizeEvent returns early while either is missing.
    _captionBar->field = _caption;
    _captionBar->send = new RoundIconButton(state,
                                            {.iconPath = kPlane,
                                             .diameter = files_metrics::kMenuSend,
                                             .iconSize = 20,
                                             .fill = RoundFill::accent,
                                             .onTap = [this] { _send(); }},
                                            _captionBar);
    _captionBar->send->setObjectName(u"AttachmentSend"_s);
    _captionBar->send->setAccessibleName(l10n::tr("Отправить"));

    watchTokens(this, state, [this](const ThemeTokens &t) {
        if (QPlainTextEdit *editor = _caption->plainEditor()) {
            editor->setPlaceholderText(l10n::tr("Добавить подпись…"));
            QPalette pal = editor->palette();
            pal.setColor(QPalette::PlaceholderText, t.faint);
            editor->setPalette(pal);
        }
        update();
    });
    // Comes last, since it fills, shows and places the children created above.
    _refresh();
}

AttachmentMenu::~AttachmentMenu() = default;

// The new limit changes both the size hint and the positions inside, and the widget may keep its
// size, so the layout is redone here without waiting for a resize event.
void AttachmentMenu::setMaxPanelHeight(std::optional<double> height) {
    _maxHeight = height;
    updateGeometry();
    _layout();
}

// Gives the grid what is left after the reserve for the other parts, within fixed bounds. Since
// the lower bound wins, a very small limit can still produce a panel taller than that limit.
double AttachmentMenu::gridHeight(std::optional<double> maxHeight) {
    if (!maxHeight) return files_metrics::kGridMax;
    return std::clamp(*maxHeight - files_metrics::kGridReserve, files_metrics::kGridMin, files_metrics::kGridMax);
}

// The bar changes height when the first file is selected or the last one deselected. The size hint
// and _layout both read it here to stay in step.
double AttachmentMenu::_barHeight() const {
    return _selection.isEmpty() ? files_metrics::kSourcesHeight : files_metrics::kMenuSend + 12;
}

// Adds up the same parts _layout walks through from top to bottom; a part added in one place must
// be added in the other. Rounding up keeps a fraction of a pixel from being cut off.
QSize AttachmentMenu::sizeHint() const {
    const double h = files_metrics::kHandleBox + files_metrics::kMenuHeaderHeight + gridHeight(_maxHeight) +
                     files_metrics::kMenuPad + _barHeight() + files_metrics::kMenuPad;
    return {int(files_metrics::kMenuWidth), int(std::ceil(h))};
}

// indexOf gives -1 for a missing index, which becomes 0. With the selection [4, 1], tile 4 has
// number 1, tile 1 has number 2 and the others 0.
int AttachmentMenu::selectionNumber(int index) const { return int(_selection.indexOf(index)) + 1; }

// The first four sources are offered in any chat, and the rest depend on the active one. It is
// worked out again on each refresh, so the bar picks up a changed chat then and not before.
QList<AttachmentMenu::Source> AttachmentMenu::sources() const {
    QList<Source> out{Source::gallery, Source::file, Source::audio, Source::paste};
    const Chat chat = _state.activeChat();
    if (chat.kind == "channel"_L1 && _state.canIPost(chat, true)) out.append(Source::article);
    if (isGroupOrChannel(chat)) out.append(Source::poll);
    // Trading needs one other person, so groups, channels, chats without a peer id and the saved
    // chat are left out, as is the case when gifts are unavailable.
    if (kTradeBuilderShows && !isGroupOrChannel(chat) && _state.screens.giftsAvailable && !chat.peerId.isEmpty() &&
        !_state.isSaved(chat.id))
        out.append(Source::trade);
    return out;
}

QWidget *AttachmentMenu::cameraTile() const { return _grid->camera; }

QWidget *AttachmentMenu::grid() const { return _grid; }

QRectF AttachmentMenu::tileRect(int index) const { return _grid->tileRect(index); }

// Has to follow each change to the selection or the recents made in this class. The two bars are
// never shown together: the caption bar replaces the sources as soon as one file is selected.
void AttachmentMenu::_refresh() {
    _grid->setRecents(*_recent);
    _sources->setSources(sources());
    const bool selecting = !_selection.isEmpty();
    _sources->setVisible(!selecting);
    _captionBar->setVisible(selecting);
    _count->setVisible(selecting);
    // Swapping the bars can change the preferred height, so the parent's layout is told before the
    // children are placed.
    updateGeometry();
    _layout();
    update();
}

// Places the children by hand, with y running down the panel. It sets geometry only, so it can be
// repeated at any time.
void AttachmentMenu::_layout() {
    const double w = width();
    double y = files_metrics::kHandleBox;
    _close->move(int(files_metrics::kMenuPad), int(y));
    _recentButton->setGeometry(
        QRectF(files_metrics::kMenuPad + files_metrics::kGlassRound + 6, y, 140, files_metrics::kMenuHeaderHeight)
            .toRect());
    _count->setGeometry(QRectF(w - files_metrics::kMenuPad - files_metrics::kCountSlot, y, files_metrics::kCountSlot,
                               files_metrics::kMenuHeaderHeight)
                            .toRect());
    y += files_metrics::kMenuHeaderHeight;
    const double gridH = gridHeight(_maxHeight);
    // The thin scroll bar sits right of the grid, not over its last column.
    _scroll->setGeometry(
        QRectF(files_metrics::kMenuPad - 2, y, 3 * files_metrics::kTile + 2 * files_metrics::kTileGap + 8, gridH)
            .toRect());
    y += gridH + files_metrics::kMenuPad;
    // Both bars get the same rectangle, as only one of them is visible.
    const QRect bar = QRectF(files_metrics::kMenuPad, y, w - 2 * files_metrics::kMenuPad, _barHeight()).toRect();
    _sources->setGeometry(bar);
    _captionBar->setGeometry(bar);
}

void AttachmentMenu::resizeEvent(QResizeEvent *) { _layout(); }

void AttachmentMenu::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.borderHi, 1));
    p.setBrush(t.panelStrong);
    // The half-pixel inset puts the one-pixel border on whole pixels, which keeps it sharp and
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), files_metrics::kMenuRadius,
                      files_metrics::kMenuRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(t.faint);
    p.drawRoundedRect(QRectF((width() - files_metrics::kHandleWidth) / 2,
                             (files_metrics::kHandleBox - files_metrics::kHandleHeight) / 2 + 2,
                             files_metrics::kHandleWidth, files_metrics::kHandleHeight),
                      files_metrics::kHandleHeight / 2, files_metrics::kHandleHeight / 2);
    if (!_selection.isEmpty()) {
        // The count is drawn by the menu itself, centred in the slot that _layout gave to the
        // empty _count widget.
        const QRectF slot = QRectF(_count->geometry());
        const QRectF badge(slot.center().x() - 14, slot.center().y() - 12, 28, 24);
        p.setBrush(t.accent);
        p.drawRoundedRect(badge, 12, 12);
        p.setPen(files_tokens::kWhite);
        p.setFont(ts(t.text, {.size = 13 * t.fontScale, .weight = 700}).font());
        p.drawText(badge, Qt::AlignCenter, QString::number(_selection.size()));
    }
}

// Keeps a click on a bare part of the panel from reaching the widget behind it.
void AttachmentMenu::mousePressEvent(QMouseEvent *event) { event->accept(); }

void AttachmentMenu::enterEvent(QEnterEvent *) { _state.attachHover(true); }

void AttachmentMenu::leaveEvent(QEvent *) {
    // With a selection the menu stays open until it is sent or closed.
    if (_selection.isEmpty()) _state.attachHover(false);
}

// Adds an index at the end of the selection or takes it out, which renumbers the later ones:
// removing 1 from [4, 1, 6] turns tile 6 from number 3 into number 2. An index outside the recents
// is ignored.
void AttachmentMenu::_toggle(int index) {
    if (index < 0 || index >= _recent->size()) return;
    if (const qsizetype at = _selection.indexOf(index); at >= 0) _selection.removeAt(at);
    else _selection.append(index);
    _refresh();
}

// Updates the shared list and then the grid, so the keys match the new order before the next
// paint.
void AttachmentMenu::_remember(const QList<MediaFile> &files) {
    rememberRecent(*_recent, files);
    _refresh();
}

void AttachmentMenu::_runSource(Source source) {
    switch (source) {
    case Source::gallery: _pick(u"gallery"_s); return;
    case Source::file: _pick(u"file"_s); return;
    case Source::audio: _pick(u"audio"_s); return;
    case Source::paste: _paste(); return;
    case Source::article: {
        // The state is reached through a member of the menu, so the reference is copied out before
        // the menu is deleted.
        AppState &state = _state;
        QWidget *context = window();  // outlives the menu
        state.closeAttachMenu();      // deletes this menu
        composeArticle(state, context);
        return;
    }
    case Source::poll: _state.openNewPoll(); return;
    case Source::trade: {
        AppState &state = _state;
        // Taken by value before closing, so the trade is opened with the chat that was active at
        // the click.
        const Chat chat = state.activeChat();
        state.closeAttachMenu();  // deletes this menu
        openTradeWith(state, chat.avatarUrl, chat.peerId, chat.name);
        return;
    }
    }
}

// The kind is passed by value because the coroutine still exists after its caller has returned,
// when a reference could point to nothing. "audio" opens the audio picker; of the others, only
// "gallery" sets the gallery flag.
QCoro::Task<> AttachmentMenu::_pick(QString kind) {
    QPointer<AttachmentMenu> self(this);
    QList<MediaFile> files;
    try {
        if (kind == "audio"_L1) files = co_await pickAudio(this);
        else files = co_await pickFiles(this, kind == "gallery"_L1);
    } catch (const std::exception &) {
        qCWarning(lcView) << "attachment pick failed";
    }
    // The menu may have been closed and deleted while the picker was open; in that case the chosen
    // files are dropped.
    if (!self) co_return;
    // A failed pick arrives here with the list still empty, so it closes the menu just as a pick
    // without files does.
    if (files.isEmpty()) {
        _state.closeAttachMenu();
        co_return;
    }
    // Uses members of the menu and therefore has to come before the call that deletes it.
    _remember(files);
    _state.addPendingFiles(files);  // closes the menu: last
}

// Takes an image from the clipboard as PNG bytes and sends it the way of a picked file. A
// clipboard that throws closes the menu without a message, while one without an image shows a
// toast first.
void AttachmentMenu::_paste() {
    QByteArray png;
    try {
        png = platform::Clipboard::instance().imagePng();
    } catch (const std::exception &) {
        _state.closeAttachMenu();
        return;
    }
    if (png.isEmpty()) {
        AppState &state = _state;
        state.showToast(l10n::tr("В буфере обмена нет изображения"));
        state.closeAttachMenu();
        return;
    }
    MediaFile file;
    // No path is set and the name is the same for each paste in one language, so rememberRecent
    // keeps just the latest pasted image among the recents.
    file.name = l10n::tr("Вставленное изображение") + u".png"_s;
    file.size = png.size();
    file.isImage = true;
    file.mime = u"image/png"_s;
    file.bytes = png;
    file.kind = u"photo"_s;
    _remember({file});
    _state.addPendingFiles({file});  // closes the menu: last
}

namespace {

// Takes a photo for the chat pane `context` and opens the send preview with it. A free coroutine:
// the capture covers the window, so the pointer leaves the menu, which closes and is deleted
// while the camera is still open; the photo must not go with it.
QCoro::Task<> takeCameraPhoto(QPointer<AppState> state, QPointer<QWidget> context) {
    std::optional<MediaFile> photo;
    try {
        photo = co_await capturePhoto(context);
    } catch (const std::exception &) {
        qCWarning(lcView) << "camera capture failed";
    }
    // Either may be gone after the capture; without both there is no chat to put the photo in.
    if (!state || !context) co_return;
    // Both a failed capture and one that returned no photo end here, and nothing is remembered.
    if (!photo) {
        state->closeAttachMenu();
        co_return;
    }
    // The pane is the menu's parent, so this finds the same list the menu's constructor did,
    // without needing the menu.
    ModuleScope *scope = ModuleScope::find(context);
    rememberRecent(scope ? scope->value<RecentAttachments>().files : detachedRecents().files, {*photo});
    state->addPendingFiles({*photo});
}

}  // namespace

QCoro::Task<> AttachmentMenu::_camera() {
    // The parent is passed because it can outlive the menu. Only a menu without a parent passes
    // itself, and then the photo is lost if the menu is deleted during the capture.
    return takeCameraPhoto(QPointer<AppState>(&_state), QPointer<QWidget>(parentWidget() ? parentWidget() : this));
}

// Sends the selected recents with the caption. The files go in the order they were selected, not
// in grid order: the selection [4, 1] sends tile 4 first.
void AttachmentMenu::_send() {
    QList<MediaFile> files;
    for (int index : std::as_const(_selection))
        if (index >= 0 && index < _recent->size()) files.append(_recent->at(index));
    // Nothing valid is selected, so the menu stays as it is.
    if (files.isEmpty()) return;
    // One file that is neither image nor video is enough to send the whole set as files: a photo
    // with a PDF gives true, a photo with a video false.
    const bool asFiles = std::any_of(files.cbegin(), files.cend(),
                                     [](const MediaFile &f) { return !f.isImage && !isVideoExt(f.ext()); });
    // Read before the preview opens, because the caption field is deleted along with the menu.
    const QString caption = _caption->text().trimmed();
    // Opening the preview closes the menu, which deletes it: only locals from here on.
    AppState &state = _state;
    state.openMediaPreview(files, asFiles);
    state.setPreviewCaption(caption);
    // Comes last, when both the files and the caption have been handed over.
    state.sendPreview();
}
