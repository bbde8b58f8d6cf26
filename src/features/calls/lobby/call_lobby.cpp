/*
 * Shows what a person sees before entering a group call: a camera preview, microphone and camera
 * toggles, an optional error and the join button. State lives in _micOn, _camOn and _preview;
 * handlers change it and call refresh(), which rewrites the widgets from it and ends in _layout().
 * The camera is opened and closed by coroutines that may finish late, so _generation marks which
 * request still counts. Joining, toggling or destroying the lobby raises it, and a picture that
 * arrives for an older number is disposed of instead of shown.
 */
#include "features/calls/lobby/call_lobby.h"

#include "features/calls/kit/call_icons.h"
#include "features/calls/kit/call_kit.h"
#include "features/calls/lobby/call_lobby_metrics.h"
#include "features/panels/call_sources.h"
#include "l10n/l10n.h"
#include "platform/rtc/rtc_video_view.h"
#include "theme/call_palette.h"
#include "util/text_style.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace call_lobby {
namespace {

/// Stops a preview without anyone waiting for it; it never throws.
QCoro::Task<> disposeUnawaited(std::shared_ptr<platform::RtcVideoTrack> track) {
    // The track is a by-value parameter, so the coroutine's own frame keeps it alive after the
    // caller has dropped the returned task.
    co_await CameraController::disposePreview(std::move(track));
}

QLabel *label(QWidget *parent, const QColor &colour, const TextStyleArgs &style) {
    auto *l = new QLabel(parent);
    // Plain text, so that markup characters in a title or an error are shown as they are.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setFont(ts(colour, style).font());
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}

// The rounded preview frame: a dark box with a thin border and, without a picture, its text.
class PreviewBox : public QWidget {
public:
    explicit PreviewBox(QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("CallLobbyPreview"));
    }
    // Set by refresh(), which then calls update() on the box; empty while a picture is shown.
    QString text;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(CallPalette::kBorder, 1));
        p.setBrush(CallPalette::kPanel);
        // The half-pixel inset puts the 1-pixel pen on pixel centres, which keeps the border sharp
        // and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPreviewRadius, kPreviewRadius);
        if (text.isEmpty()) return;
        p.setFont(ts(CallPalette::kMuted, {.size = 13.5, .weight = 500}).font());
        p.setPen(CallPalette::kMuted);
        p.drawText(rect(), Qt::AlignCenter, text);
    }
};

// "Войти в звонок" on the brand colour, its label in the ink that reads on it.
class JoinButton : public QWidget {
public:
    JoinButton(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("CallLobbyJoin"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(l10n::tr("Войти в звонок"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintBrandLabel(p, QRectF(rect()), kJoinRadius, ts({}, {.size = kJoinSize, .weight = 700}).font(),
                        l10n::tr("Войти в звонок"));
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

}  // namespace
}  // namespace call_lobby

CallLobby::CallLobby(QString title, QString error, std::function<void(bool, bool)> onJoin,
                     std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent),
      _title(std::move(title)),
      _error(std::move(error)),
      _onJoin(std::move(onJoin)),
      _onCancel(std::move(onCancel)) {
    setObjectName(QStringLiteral("CallLobby"));
    _titleLabel = call_lobby::label(this, CallPalette::kText, {.size = call_lobby::kTitleSize, .weight = 600});
    _titleLabel->setText(_title);
    _subtitle = call_lobby::label(this, CallPalette::kMuted, {.size = 13});
    _box = new call_lobby::PreviewBox(this);
    _video = new platform::RtcVideoView(_box);
    _video->setFit(platform::RtcVideoView::Fit::cover);
    _video->setMirrored(true);  // desktop cameras face the user
    _video->hide();
    _pill = new CallControlsPill({}, this);
    _errorLabel = call_lobby::label(this, CallPalette::kErrorText,
                                    {.size = call_lobby::kErrorSize, .height = call_lobby::kErrorLineHeight});
    _errorLabel->setObjectName(QStringLiteral("CallLobbyError"));
    _errorLabel->setWordWrap(true);
    _errorLabel->setText(_error);
    _joinButton = new call_lobby::JoinButton([this] { _join(); }, this);
    // Must come last: it fills the empty pill and lays out every widget created above, the join
    // button included.
    refresh();
}

CallLobby::~CallLobby() {
    ++_generation;
    // A preview still being opened is not in _preview yet; its coroutine finds the lobby gone and
    // disposes of the track itself.
    if (_preview) call_lobby::disposeUnawaited(std::exchange(_preview, nullptr));
}

QSizeF CallLobby::previewSize(QSizeF window) {
    const double w =
        std::max(0.0, std::min(window.width() - call_lobby::kPreviewSideMargin, call_lobby::kPreviewMaxWidth));
    const bool tall = window.height() >= window.width();
    const double lower = tall ? call_lobby::kPreviewTallMin : call_lobby::kPreviewWideMin;
    // 16:9, turned upright when the window is at least as high as it is wide: a box 320 wide is
    // 180 high in a wide window and about 569 in a tall one, before the limits below.
    const double natural = tall ? w * 16 / 9 : w * 9 / 16;
    // The upper bound first, so that the lower one wins where they cross.
    const double h = std::max(lower, std::min(natural, call_lobby::kPreviewMaxShare * window.height()));
    return {w, h};
}

QString CallLobby::previewText() const {
    if (_preview) return {};
    return _camOn ? l10n::tr("Камера…") : l10n::tr("Камера выключена");
}

void CallLobby::refresh() {
    _subtitle->setText(l10n::tr("Групповой звонок"));
    static_cast<call_lobby::PreviewBox *>(_box)->text = previewText();
    _video->setTrack(_preview);
    _video->setVisible(bool(_preview));
    _box->update();
    // The handlers are kept by the pill's buttons, so they reach the lobby through a QPointer and
    // check it before each use.
    QPointer<CallLobby> self(this);
    _pill->setButtons({
        CallBtnDef{_micOn ? QString::fromLatin1(call_icons::kMic) : crossedOut(QLatin1String(call_icons::kMic)),
                   [self] {
                       if (!self) return;
                       self->_micOn = !self->_micOn;
                       self->refresh();
                   },
                   _micOn ? CallBtnKind::normal : CallBtnKind::off, 0, l10n::tr("Микрофон")},
        CallBtnDef{_camOn ? QString::fromLatin1(call_icons::kCamera) : crossedOut(QLatin1String(call_icons::kCamera)),
                   [self] {
                       if (self) self->_toggleCam();
                   },
                   _camOn ? CallBtnKind::on : CallBtnKind::normal, 0, l10n::tr("Камера")},
        std::nullopt,
        CallBtnDef{QString::fromLatin1(call_icons::kPhone),
                   [self] {
                       if (self && self->_onCancel) self->_onCancel();
                   },
                   CallBtnKind::danger, call_lobby::kEndRotation, l10n::tr("Отмена")},
    });
    _errorLabel->setText(_error);
    _errorLabel->setVisible(!_error.isEmpty());
    _layout();
}

QCoro::Task<> CallLobby::_toggleCam() {
    QPointer<CallLobby> self(this);
    _camOn = !_camOn;
    // Copied now, since after a co_await the lobby may be gone and its members must not be read
    // without checking self.
    const bool on = _camOn;
    refresh();
    const int generation = ++_generation;
    // The old track leaves _preview before the wait, so the refresh takes it off the video view
    // and the box shows its text again while the camera closes.
    if (auto old = std::exchange(_preview, nullptr)) {
        refresh();
        co_await CameraController::disposePreview(std::move(old));
    }
    if (!on) {
        if (self) self->refresh();
        co_return;
    }
    std::shared_ptr<platform::RtcVideoTrack> track = co_await CameraController::createPreview();
    if (!track) co_return;  // the box keeps saying "Камера…"
    // Switching on, off and on again takes the numbers 1, 2 and 3; if the first camera opens late,
    // 1 no longer equals 3 and its track is dropped. self is tested first, because _generation can
    // be read just while the lobby lives.
    if (!self || self->_generation != generation) {
        // Another toggle, a join or the lobby's end came first: this picture is nobody's.
        call_lobby::disposeUnawaited(std::move(track));
        co_return;
    }
    self->_preview = std::move(track);
    self->refresh();
}

// Raising the number makes a camera that is still opening discard its track. The callback gets the
// wish for a camera, not the preview, and runs last because it may delete the lobby; nothing may
// touch members after it.
void CallLobby::_join() {
    ++_generation;
    if (auto track = std::exchange(_preview, nullptr)) call_lobby::disposeUnawaited(std::move(track));
    refresh();
    if (_onJoin) _onJoin(_micOn, _camOn);
}

void CallLobby::resizeEvent(QResizeEvent *) { _layout(); }

void CallLobby::_layout() {
    const int column = std::min(width(), call_lobby::kColumnMax);
    const int left = (width() - column) / 2;
    const QSizeF box = previewSize(QSizeF(size()));
    const int titleH = _titleLabel->sizeHint().height();
    const int subH = _subtitle->sizeHint().height();
    // Includes the gap below the error, so without an error neither text nor gap takes room; the
    // gap is taken off again when the label is placed. Wrapped text needs heightForWidth() rather
    // than the size hint.
    const int errorH = _error.isEmpty() ? 0 : _errorLabel->heightForWidth(column) + call_lobby::kSpacing;
    const int total = titleH + 4 + subH + call_lobby::kSpacing + int(box.height()) + call_lobby::kSpacing +
                      _pill->height() + call_lobby::kSpacing + errorH + call_lobby::kJoinHeight;
    // Centres the column, but starts at the top when the content is higher than the window, so the
    // overflow falls at the bottom.
    int y = std::max(0, (height() - total) / 2);
    _titleLabel->setGeometry(left, y, column, titleH);
    y += titleH + 4;
    _subtitle->setGeometry(left, y, column, subH);
    y += subH + call_lobby::kSpacing;
    _box->setGeometry(int((width() - box.width()) / 2), y, int(std::round(box.width())), int(std::round(box.height())));
    _video->setGeometry(_box->rect().adjusted(1, 1, -1, -1));
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(_video->rect()), call_lobby::kPreviewRadius - 1, call_lobby::kPreviewRadius - 1);
    // The box's rounded corners do not clip its child, so the video gets its own mask. It sits 1
    // pixel inside the box to leave the border visible, hence the radius smaller by 1.
    _video->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    y += _box->height() + call_lobby::kSpacing;
    _pill->move((width() - _pill->width()) / 2, y);
    y += _pill->height() + call_lobby::kSpacing;
    if (!_error.isEmpty()) {
        _errorLabel->setGeometry(left, y, column, errorH - call_lobby::kSpacing);
        y += errorH;
    }
    const int joinW = std::min(column, int(std::round(box.width())));
    _joinButton->setGeometry((width() - joinW) / 2, y, joinW, call_lobby::kJoinHeight);
}

void CallLobby::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), CallPalette::kGround); }
