/*
 * Offers an available release in a tinted card: two lines of text with a close mark, and below
 * them either the install button or the progress of a running update. The update service holds the
 * state; a change of its available or progress notifier, or of the tokens, calls refresh(). That
 * sets the texts and the children's visibility first, then derives the card's height from that
 * visibility, and finally places the children in _layout(). heightForWidth(),
 * ProgressView::heightFor() and both layouts therefore depend on the visibility flags being up to
 * date. Clicks only call the service, and the card changes when its notifiers report back.
 */
#include "features/chat/update/update_views.h"

#include "features/chat/update/update_install.h"
#include "features/chat/update/update_metrics.h"
#include "l10n/l10n.h"
#include "services/update_service.h"
#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "widgets/spin_arc.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

using update_views::PaintedButton;
using update_views::setTextColor;

double lineHeight(double size, int weight = 400) { return QFontMetricsF(update_views::font(size, weight)).height(); }

// The install pill: the accent colour with white text.
class UpdateButton : public PaintedButton {
public:
    UpdateButton(AppState &state, QWidget *parent)
        : PaintedButton(state, "update-banner-button", update_views::font(updatem::kButtonTextSize, 600), parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? t.accent.darker(110) : t.accent);
        const QRectF box = QRectF(rect());
        // A radius of half the height makes the ends full semicircles: 16 at the button's 32
        // pixels.
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setPen(fixed::kOnColor);
        painter.setFont(font());
        painter.drawText(box, Qt::AlignCenter, text());
    }
};

// The close mark at the card's right edge.
class CloseMark : public PaintedButton {
public:
    CloseMark(AppState &state, QWidget *parent)
        : PaintedButton(state, "update-banner-close", update_views::font(updatem::kCloseSize, 600), parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setPen(underMouse() ? _state.tokens()->text : _state.tokens()->dim);
        painter.setFont(font());
        painter.drawText(QRectF(rect()), Qt::AlignCenter, QStringLiteral("✕"));
    }
};

// The indeterminate spinner: the banner's arc painter turning once per cycle, only while shown
// and motion is not reduced.
class Spinner : public QWidget {
public:
    Spinner(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("update-banner-spinner"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _turn.setStartValue(0.0);
        _turn.setEndValue(1.0);
        _turn.setDuration(updatem::kSpinnerTurnMs);
        // A loop count of -1 repeats until stop(), so hideEvent() has to end it; otherwise it
        // would go on requesting repaints of a hidden widget.
        _turn.setLoopCount(-1);
        connect(&_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    ~Spinner() override { _turn.stop(); }

    bool isTurning() const { return _turn.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // With the animation stopped, as under reduced motion, the arc is drawn at a fixed turn of
        // 0 and not at the last value reached.
        const double turn = isTurning() ? _turn.currentValue().toDouble() : 0.0;
        update_banner::SpinPainter{turn, _state.tokens()->accent}.paint(painter, QSizeF(size()));
    }
    void showEvent(QShowEvent *) override {
        // Reduced motion is read at each show, so a change of the setting while the spinner is
        // visible takes effect the next time it is shown.
        if (!_state.motionReduced()) _turn.start();
    }
    void hideEvent(QHideEvent *) override { _turn.stop(); }

private:
    AppState &_state;
    QVariantAnimation _turn;
};

// A 4-pixel bar with round ends: the track over the whole width, the fill over the fraction.
class ProgressBar : public QWidget {
public:
    ProgressBar(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("update-banner-bar"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    double fraction() const { return _fraction; }
    void setFraction(double fraction) {
        // Clamped before the comparison, so the stored value stays within 0 to 1 and the fill
        // can't outgrow the track; repeated values beyond an end cause no repaint.
        fraction = std::clamp(fraction, 0.0, 1.0);
        if (fraction == _fraction) return;
        _fraction = fraction;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track = QRectF(rect());
        const double r = track.height() / 2;
        painter.setBrush(withAlpha(t.accent, updatem::kBarTrackAlpha));
        painter.drawRoundedRect(track, r, r);
        if (_fraction <= 0) return;
        painter.setBrush(t.accent);
        // The fill starts at the track's left edge: a fraction of 0.25 in a 200-pixel bar paints
        // 50 pixels. At 0 the method has already returned, leaving the bare track.
        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * _fraction, track.height())), r, r);
    }

private:
    AppState &_state;
    double _fraction = 0;
};

// The download's block: spinner, label and percentage, then the bar and the sizes while the size
// is known.
class ProgressView : public QWidget {
public:
    ProgressView(AppState &state, QWidget *parent)
        : QWidget(parent),
          _spinner(new Spinner(state, this)),
          _label(update_views::plainLabel(this, "update-banner-label")),
          _percent(update_views::plainLabel(this, "update-banner-percent")),
          _bar(new ProgressBar(state, this)),
          _sizes(update_views::plainLabel(this, "update-banner-sizes")) {
        setObjectName(QStringLiteral("update-banner-progress"));
        _label->setFont(update_views::font(updatem::kProgressTextSize, 500));
        _percent->setFont(update_views::font(updatem::kProgressTextSize, 500));
        _sizes->setFont(update_views::font(updatem::kSizesTextSize));
    }

    /// Bytes as mebibytes with one decimal.
    static QString _mb(qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'f', 1); }

    // Decides which parts are visible before _layout() runs, because _layout() and heightFor()
    // both read that visibility. The percentage needs only a known fraction, the bar also the
    // downloading stage, and the sizes the bar plus a total above 0. A download of unknown size is
    // thus left with spinner and label.
    void showProgress(const UpdateProgress &progress, const ThemeTokens &t) {
        _labelText = progress.stage == UpdateStage::installing ? l10n::tr("Запуск установщика…")
                                                               : l10n::tr("Скачиваю обновление…");
        setTextColor(_label, t.text);
        setTextColor(_percent, t.dim);
        setTextColor(_sizes, t.dim);
        _percent->setVisible(progress.fraction.has_value());
        if (progress.fraction)
            _percent->setText(QString::number(std::lround(*progress.fraction * 100)) + QStringLiteral(" %"));
        const bool bar = progress.stage == UpdateStage::downloading && progress.fraction;
        _bar->setVisible(bar);
        if (bar) _bar->setFraction(*progress.fraction);
        _sizes->setVisible(bar && progress.total > 0);
        // isVisibleTo(this) tells whether the label would show if this view did. isVisible() would
        // be false while the banner is still hidden, and the text would be skipped on the first
        // refresh.
        if (_sizes->isVisibleTo(this))
            _sizes->setText(_mb(progress.received) + QStringLiteral(" / ") + _mb(progress.total) + QLatin1Char(' ') +
                            l10n::tr("МБ"));
        _layout();
    }

    // The height for the parts currently switched on: 18 for the row alone, 18 + 8 + 4 = 30 with
    // the bar, and 6 more plus one line of text with the sizes. The banner asks for it after
    // showProgress().
    double heightFor() const {
        double h = updatem::kProgressRowHeight;
        if (_bar->isVisibleTo(this)) h += updatem::kProgressGap + updatem::kBarHeight;
        if (_sizes->isVisibleTo(this)) h += updatem::kSizesGap + lineHeight(updatem::kSizesTextSize);
        return h;
    }

protected:
    void resizeEvent(QResizeEvent *) override { _layout(); }

private:
    // Works from the right: the percentage takes its measured width, and the label gets what
    // remains between it and the spinner. At a width of 276 with a 30-pixel percentage, right is
    // 276 - 30 - 8 = 238, the label starts at 14 + 8 = 22 and is 216 wide.
    void _layout() {
        const double w = width();
        const double rowH = updatem::kProgressRowHeight;
        _spinner->setGeometry(0, int((rowH - updatem::kSpinnerBox) / 2), int(updatem::kSpinnerBox),
                              int(updatem::kSpinnerBox));
        double right = w;
        if (_percent->isVisibleTo(this)) {
            // Rounded up with one pixel to spare, so that the cut to whole pixels below doesn't
            // clip the last glyph.
            const double pw = std::ceil(QFontMetricsF(_percent->font()).horizontalAdvance(_percent->text())) + 1;
            _percent->setGeometry(int(w - pw), 0, int(pw), int(rowH));
            right = w - pw - 8;
        }
        const double labelX = updatem::kSpinnerBox + 8;
        const double labelW = std::max(0.0, right - labelX);
        // Elided from _labelText and not from the label's own text, which may already be
        // shortened; a wider view can then show the full wording again.
        _label->setText(QFontMetricsF(_label->font()).elidedText(_labelText, Qt::ElideRight, labelW));
        _label->setGeometry(int(labelX), 0, int(labelW), int(rowH));
        double y = rowH;
        if (_bar->isVisibleTo(this)) {
            y += updatem::kProgressGap;
            _bar->setGeometry(0, int(y), int(w), int(updatem::kBarHeight));
            y += updatem::kBarHeight;
        }
        if (_sizes->isVisibleTo(this))
            _sizes->setGeometry(0, int(y + updatem::kSizesGap), int(w),
                                int(std::ceil(lineHeight(updatem::kSizesTextSize))));
    }

    Spinner *_spinner;
    QLabel *_label;
    QLabel *_percent;
    ProgressBar *_bar;
    QLabel *_sizes;
    QString _labelText;
};

}  // namespace

UpdateBanner::UpdateBanner(AppState &state, QWidget *parent)
    : UpdateBanner(state, UpdateService::instance(), parent) {}

UpdateBanner::UpdateBanner(AppState &state, UpdateService &updates, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _updates(&updates),
      _title(update_views::plainLabel(this, "update-banner-title")),
      _subtitle(update_views::plainLabel(this, "update-banner-subtitle")),
      _button(new UpdateButton(state, this)),
      _close(new CloseMark(state, this)),
      _progress(new ProgressView(state, this)) {
    setObjectName(QStringLiteral("update-banner"));
    _title->setFont(update_views::font(updatem::kBannerTitleSize, 600));
    _subtitle->setFont(update_views::font(updatem::kBannerTextSize));
    // The handlers hold a guarded pointer, which turns null if the service is destroyed before the
    // banner.
    const QPointer<UpdateService> service(&updates);
    connect(_button, &QAbstractButton::clicked, this,
            [this, service] { update_views::startInstall(this, &_state, service); });
    connect(_close, &QAbstractButton::clicked, this, [service] {
        // The banner isn't hidden here; it goes once the service's available value is empty and
        // refresh() hears of it.
        if (service) service->dismiss();
    });
    connect(&updates.available, &ValueNotifierBase::changed, this, &UpdateBanner::refresh);
    connect(&updates.progress, &ValueNotifierBase::changed, this, &UpdateBanner::refresh);
    watchTokens(this, state, [this](const ThemeTokens &) { refresh(); });
}

// Without a release only the card's height and visibility are brought up to date; the texts stay
// as they were. With one, the button and close mark give way to the progress block for as long as
// progress has a value.
void UpdateBanner::refresh() {
    const std::optional<UpdateInfo> release = _updates ? _updates->available.value() : std::nullopt;
    const std::optional<UpdateProgress> progress = _updates ? _updates->progress.value() : std::nullopt;
    _offered = release.has_value();
    if (release) {
        const ThemeTokens &t = *_state.tokens();
        _title->setText(l10n::tr("Доступна версия") + QLatin1Char(' ') + release->version);
        _subtitle->setText(l10n::tr("Обновление установится автоматически"));
        setTextColor(_title, t.text);
        setTextColor(_subtitle, t.dim);
        _button->setText(l10n::tr("Установить обновление"));
        _button->setVisible(!progress);
        _close->setVisible(!progress);
        _close->setAccessibleName(l10n::tr("Закрыть"));
        _progress->setVisible(progress.has_value());
        if (progress) static_cast<ProgressView *>(_progress)->showProgress(*progress, t);
    }
    // A hidden widget's geometry requests do not reach its parent: ask before hiding and after
    // showing, so that the parent hears both.
    const int h = _offered ? heightForWidth(width()) : 0;
    // Progress steps arrive often but seldom change the height; comparing with the last one spares
    // the parent a new layout for each of them.
    const bool moved = h != _shownHeight;
    _shownHeight = h;
    if (moved) updateGeometry();
    // A view not yet placed in a parent would show as a window of its own.
    if (parentWidget()) QWidget::setVisible(_offered);
    if (moved) updateGeometry();
    _layout();
    update();
}

void UpdateBanner::setVisible(bool visible) { QWidget::setVisible(visible && _offered); }

// The width is ignored because no text here wraps: each part has a fixed height or one line. With
// the button this comes to 12 + 2 + 10 + 32 + 12 = 68 plus the two text lines; a progress block of
// just its row takes 18 in place of 32, so 54 plus the lines.
int UpdateBanner::heightForWidth(int) const {
    if (!_offered) return 0;
    double h = updatem::kBannerPad + lineHeight(updatem::kBannerTitleSize, 600) + updatem::kBannerLineGap +
               lineHeight(updatem::kBannerTextSize) + updatem::kBannerBlockGap;
    h += _progress->isVisibleTo(this) ? static_cast<const ProgressView *>(_progress)->heightFor()
                                      : updatem::kButtonHeight;
    return int(std::ceil(h + updatem::kBannerPad));
}

QSize UpdateBanner::sizeHint() const { return QSize(300, heightForWidth(300)); }

void UpdateBanner::resizeEvent(QResizeEvent *) { _layout(); }

void UpdateBanner::_layout() {
    const double w = width();
    const double inner = std::max(0.0, w - 2 * updatem::kBannerPad);
    const bool closable = _close->isVisibleTo(this);
    // The texts stop short of the close mark while it is shown and use the full inner width during
    // an update, when it is hidden.
    const double titleW = std::max(0.0, inner - (closable ? updatem::kCloseBox : 0));
    const double titleH = std::ceil(lineHeight(updatem::kBannerTitleSize, 600));
    const double textH = std::ceil(lineHeight(updatem::kBannerTextSize));
    _title->setGeometry(int(updatem::kBannerPad), int(updatem::kBannerPad), int(titleW), int(titleH));
    _subtitle->setGeometry(int(updatem::kBannerPad), int(updatem::kBannerPad + titleH + updatem::kBannerLineGap),
                           int(titleW), int(textH));
    // Moved 4 pixels out into the padding on both axes, which brings the mark nearer to the
    // corner. In a 300-pixel card the box spans 270 to 292, while the title ends at 12 + 254 =
    // 266.
    _close->setGeometry(int(w - updatem::kBannerPad - updatem::kCloseBox + 4), int(updatem::kBannerPad - 4),
                        int(updatem::kCloseBox), int(updatem::kCloseBox));
    const double y = updatem::kBannerPad + titleH + updatem::kBannerLineGap + textH + updatem::kBannerBlockGap;
    // The button and the progress block share one place; refresh() keeps one of them hidden.
    _button->setGeometry(int(updatem::kBannerPad), int(y), int(inner), int(updatem::kButtonHeight));
    const double progressH = static_cast<const ProgressView *>(_progress)->heightFor();
    _progress->setGeometry(int(updatem::kBannerPad), int(y), int(inner), int(std::ceil(progressH)));
}

void UpdateBanner::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlpha(t.accent, updatem::kBannerBorderAlpha), 1));
    painter.setBrush(withAlpha(t.accent, t.isDark() ? updatem::kBannerDarkTint : updatem::kBannerLightTint));
    // Inset by half a pixel so that the 1-pixel border, centred on its path, fills whole pixels
    // and isn't cut at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), updatem::kBannerRadius,
                            updatem::kBannerRadius);
}
