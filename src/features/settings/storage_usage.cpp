/*
 * Sorts cached files into photos, videos, files and other data by the extension in their names,
 * adds up the sizes, and draws the result as an animated ring with the total in its centre and a
 * legend below. The free functions do the sorting, arithmetic and texts; the chart receives
 * finished buckets and a total and keeps only the state of its animation. Its first show starts a
 * single sweep whose steps repaint the widget, and each paint turns buckets into fractions and
 * fractions into arcs.
 */
#include "features/settings/storage_usage.h"

#include "features/settings/storage_usage_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPointer>

#include <array>
#include <cmath>
#include <numbers>

namespace {

// Built once, on the first call. Keys must be lower case because the lookup lowers the name's
// extension first, and a key longer than kLongestExtension would not be found unless that limit
// grows with it.
const QHash<QString, StorageKind> &kindsByExtension() {
    static const QHash<QString, StorageKind> table = [] {
        QHash<QString, StorageKind> kinds;
        for (const char *ext : {"jpg", "jpeg", "png", "gif", "webp", "heic", "heif"})
            kinds.insert(QString::fromLatin1(ext), StorageKind::photo);
        for (const char *ext : {"mp4", "mov", "webm", "mkv"})
            kinds.insert(QString::fromLatin1(ext), StorageKind::video);
        for (const char *ext : {"pdf", "zip", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt", "apk", "rar", "7z",
                                "csv", "json", "mp3", "m4a", "ogg", "wav"})
            kinds.insert(QString::fromLatin1(ext), StorageKind::file);
        return kinds;
    }();
    return table;
}

// The longest known extension has four letters: anything longer is other data without lowering it.
constexpr qsizetype kLongestExtension = 4;

// Fast at first, slow at the end: t = 0.5 already gives 1 - 0.125 = 0.875.
double easeOutCubic(double t) {
    const double u = 1 - t;
    return 1 - u * u * u;
}

}  // namespace

// Only the part after the last dot counts, so "a.jpg.zip" is a file. A name with no dot, or with
// nothing after its last dot, is other data.
StorageKind storageKindForName(const QString &name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return StorageKind::other;
    const qsizetype length = name.size() - dot - 1;
    if (length < 1 || length > kLongestExtension) return StorageKind::other;
    return kindsByExtension().value(name.sliced(dot + 1).toLower(), StorageKind::other);
}

QList<StorageBucket> storageBuckets(const QList<CachedMediaFile> &listing) {
    // Indexed by the numeric value of StorageKind, so the four kinds must keep the values 0 to 3;
    // a new kind needs a larger array and a place in the list below.
    std::array<qint64, 4> sums{};
    for (const CachedMediaFile &file : listing) {
        if (file.size > 0) sums[static_cast<size_t>(storageKindForName(file.name))] += file.size;
    }
    QList<StorageBucket> buckets;
    // This list fixes the order of the ring's segments and the legend's rows, whatever the order
    // of the listing. Kinds without bytes get no bucket, so an empty listing gives an empty list.
    for (StorageKind kind : {StorageKind::photo, StorageKind::video, StorageKind::file, StorageKind::other}) {
        const qint64 bytes = sums[static_cast<size_t>(kind)];
        if (bytes > 0) buckets.append({kind, bytes});
    }
    return buckets;
}

qint64 storageTotal(const QList<CachedMediaFile> &listing) {
    qint64 total = 0;
    for (const CachedMediaFile &file : listing) total += file.size;
    return total;
}

// Units step by 1024 and gain precision as they grow: none for KiB, one decimal for MiB, two for
// GiB. 1572864 bytes are 1.5 MiB and read "1.5 МБ".
QString formatStorageBytes(qint64 bytes) {
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = kKiB * 1024;
    constexpr qint64 kGiB = kMiB * 1024;
    const auto d = static_cast<double>(bytes);
    if (bytes < kKiB) return QString::number(bytes) + QStringLiteral(" Б");
    if (bytes < kMiB) return QString::number(d / kKiB, 'f', 0) + QStringLiteral(" КБ");
    if (bytes < kGiB) return QString::number(d / kMiB, 'f', 1) + QStringLiteral(" МБ");
    return QString::number(d / kGiB, 'f', 2) + QStringLiteral(" ГБ");
}

QString storagePercent(qint64 part, qint64 total) {
    // An empty text stands for no share at all, and this also keeps a zero total out of the
    // division.
    if (total < 1 || part < 1) return {};
    const double p = static_cast<double>(part) * 100.0 / static_cast<double>(total);
    if (p < 1) return QStringLiteral("<1%");
    // std::round takes halves away from zero; QString::number would round them to even.
    if (p >= 10) return QString::number(static_cast<qint64>(std::round(p))) + QLatin1Char('%');
    // Shares from 1 up to 10 keep one decimal: 1 of 16 is 6.25, times 10 is 62.5, rounds to 63 and
    // reads "6.3%".
    return QString::number(std::round(p * 10) / 10, 'f', 1) + QLatin1Char('%');
}

QString storageKindLabel(StorageKind kind) {
    switch (kind) {
    case StorageKind::photo: return l10n::tr("Фото");
    case StorageKind::video: return l10n::tr("Видео");
    case StorageKind::file: return l10n::tr("Файлы");
    case StorageKind::other: break;
    }
    return l10n::tr("Прочее");
}

// The photo colour follows the theme's accent; the others are fixed pairs for dark and light.
// QColor ignores the alpha bits of such a number, so they are opaque.
QColor storageKindColor(StorageKind kind, const ThemeTokens &tokens) {
    const bool dark = tokens.isDark();
    switch (kind) {
    case StorageKind::photo: return tokens.accent;
    case StorageKind::video: return QColor(dark ? 0x7EB6FF : 0x3D7DFF);
    case StorageKind::file: return QColor(dark ? 0x3DDC97 : 0x1D9E75);
    case StorageKind::other: break;
    }
    return QColor(dark ? 0xFFB15C : 0xE07A20);
}

QList<StorageArc> storageRingArcs(const QList<double> &fractions, double progress) {
    QList<StorageArc> arcs;
    if (fractions.isEmpty() || progress <= 0) return arcs;
    // A single segment has no neighbour to be parted from, so it may close the full circle.
    // Otherwise there is one gap per segment, the last lying before the starting point, and the
    // fractions share what remains.
    const double gap = fractions.size() >= 2 ? storagem::kGapRad : 0;
    const double usable = 2 * std::numbers::pi - static_cast<double>(fractions.size()) * gap;
    // Twelve o'clock, as angles here grow clockwise from three o'clock.
    double start = -std::numbers::pi / 2;
    double drawn = 0;
    for (int i = 0; i < fractions.size(); ++i) {
        const double f = std::clamp(fractions[i], 0.0, 1.0);
        const double visible = std::clamp(progress - drawn, 0.0, f);
        // An arc too short to draw is dropped, but its fraction still moves the start and the
        // budget on. The list can therefore be shorter than the input, which is why each arc
        // carries its segment index.
        if (visible * usable > storagem::kMinSweepRad) arcs.append({i, start, visible * usable});
        drawn += f;
        if (progress <= drawn) break;
        start += f * usable + gap;
    }
    return arcs;
}

// ---- StorageUsageChart -------------------------------------------------------------------------

StorageUsageChart::StorageUsageChart(std::shared_ptr<const ThemeTokens> tokens, QList<StorageBucket> buckets,
                                     qint64 total, QWidget *parent)
    : QWidget(parent),
      _tokens(std::move(tokens)),
      _buckets(std::move(buckets)),
      _total(total) {
    setObjectName(QStringLiteral("StorageUsageChart"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The animation itself runs evenly from 0 to 1; progress() applies the easing when the value
    // is read.
    _draw.setStartValue(0.0);
    _draw.setEndValue(1.0);
    _draw.setDuration(storagem::kDrawMs);
    connect(&_draw, &QVariantAnimation::valueChanged, this, [this] { update(); });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

double StorageUsageChart::progress() const {
    if (!_started) return 0;
    return easeOutCubic(std::clamp(_draw.currentValue().toDouble(), 0.0, 1.0));
}

// The width plays no part: only the number of buckets changes the height. The sum must match the
// offsets and row step in paintEvent, or the legend is cut off or leaves a blank strip.
int StorageUsageChart::heightForWidth(int) const {
    const double legend = _buckets.isEmpty()
                              ? 0
                              : storagem::kLegendTop + static_cast<double>(_buckets.size()) *
                                                           (storagem::kLegendLine + 2 * storagem::kLegendPadY);
    return static_cast<int>(std::ceil(storagem::kPadTop + storagem::kRing + legend + storagem::kPadBottom));
}

QSize StorageUsageChart::sizeHint() const { return {320, heightForWidth(320)}; }

void StorageUsageChart::showEvent(QShowEvent *) {
    if (_started) return;
    // After the first frame: a queued call runs once the shown widget has painted.
    QPointer<StorageUsageChart> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            // The widget may be hidden again before this call runs. Then nothing starts, _started
            // stays false and the next show queues a new attempt.
            if (self && self->isVisible()) self->_start();
        },
        Qt::QueuedConnection);
}

void StorageUsageChart::hideEvent(QHideEvent *) {
    // Jumps to the finished ring. As _started stays true, a later show does not restart the sweep,
    // and a merely stopped one would stay partly drawn.
    if (_draw.state() == QAbstractAnimation::Running) {
        _draw.stop();
        _draw.setCurrentTime(storagem::kDrawMs);
    }
}

void StorageUsageChart::_start() {
    // Several shows can queue several calls before the first one runs; only that one takes effect.
    if (_started) return;
    _started = true;
    const AppState *state = AppState::of(this);
    // With reduced motion the ring appears complete at once. If no AppState is found, the sweep
    // runs as usual.
    if (state && state->motionReduced()) {
        _draw.setCurrentTime(storagem::kDrawMs);
        update();
        return;
    }
    _draw.start();
}

void StorageUsageChart::paintRing(QPainter &painter, const QRectF &area, const QList<QColor> &colors,
                                  const QList<double> &fractions, const QColor &track, double progress) {
    // The pen is centred on the circle, so half the stroke falls outside it: kRingInset must be at
    // least half of kStroke to keep the ring inside the area.
    const double radius = area.width() / 2 - storagem::kRingInset;
    const QRectF circle(area.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    QPen pen(track, storagem::kStroke, Qt::SolidLine, Qt::RoundCap);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen);
    // The full track goes first; it shows through the gaps and wherever the sweep has not arrived
    // yet.
    painter.drawEllipse(circle);
    // drawArc takes sixteenths of a degree. The start at -π/2 becomes +1440, which is 90 degrees
    // or the top, and a quarter sweep becomes -1440, clockwise.
    constexpr double kSixteenthsPerRad = 16 * 180 / std::numbers::pi;
    for (const StorageArc &arc : storageRingArcs(fractions, progress)) {
        pen.setColor(colors.value(arc.segment));
        painter.setPen(pen);
        // QPainter's angles run counter-clockwise with y up: negate ours (clockwise, y down).
        painter.drawArc(circle, static_cast<int>(std::lround(-arc.start * kSixteenthsPerRad)),
                        static_cast<int>(std::lround(-arc.sweep * kSixteenthsPerRad)));
    }
}

void StorageUsageChart::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens &t = *_tokens;
    const QRectF ring((width() - storagem::kRing) / 2, storagem::kPadTop, storagem::kRing, storagem::kRing);
    QList<QColor> colors;
    QList<double> fractions;
    for (const StorageBucket &bucket : _buckets) {
        colors.append(storageKindColor(bucket.kind, t));
        // With a zero total every fraction is 0, so only the track is drawn.
        fractions.append(_total > 0 ? static_cast<double>(bucket.bytes) / static_cast<double>(_total) : 0.0);
    }
    paintRing(p, ring, colors, fractions, t.border, progress());

    const QFont totalFont = ts(t.text, {.size = storagem::kTotalSize, .weight = 700}).font();
    const QFont captionFont = ts(t.dim, {.size = storagem::kCaptionSize}).font();
    const QFontMetricsF totalMetrics(totalFont);
    const QFontMetricsF captionMetrics(captionFont);
    // The total and its caption are centred in the ring as one block, so both heights are needed
    // before either is drawn.
    const double block = totalMetrics.height() + storagem::kCentreGap + captionMetrics.height();
    const double top = ring.center().y() - block / 2;
    p.setPen(t.text);
    p.setFont(totalFont);
    p.drawText(QRectF(ring.left(), top, ring.width(), totalMetrics.height()), Qt::AlignCenter,
               formatStorageBytes(_total));
    p.setPen(t.dim);
    p.setFont(captionFont);
    p.drawText(
        QRectF(ring.left(), top + totalMetrics.height() + storagem::kCentreGap, ring.width(), captionMetrics.height()),
        Qt::AlignCenter, l10n::tr("Занятое место"));

    const QFont legendFont = ts(t.text, {.size = storagem::kLegendSize}).font();
    const QFontMetricsF legendMetrics(legendFont);
    p.setFont(legendFont);
    double y = ring.bottom() + storagem::kLegendTop;
    const double left = storagem::kPadX;
    const double right = width() - storagem::kPadX;
    for (const StorageBucket &bucket : _buckets) {
        const QRectF line(left, y + storagem::kLegendPadY, right - left, storagem::kLegendLine);
        p.setPen(Qt::NoPen);
        p.setBrush(storageKindColor(bucket.kind, t));
        p.drawRoundedRect(
            QRectF(line.left(), line.center().y() - storagem::kSwatch / 2, storagem::kSwatch, storagem::kSwatch),
            storagem::kSwatchRadius, storagem::kSwatchRadius);
        // The row is laid out from the right: size, then share, then the label in what is left.
        // Both widths are measured first because the label's room depends on them.
        const QString size = formatStorageBytes(bucket.bytes);
        const QString share = storagePercent(bucket.bytes, _total);
        const double sizeWidth = legendMetrics.horizontalAdvance(size);
        const double shareWidth = legendMetrics.horizontalAdvance(share);
        p.setPen(t.text);
        p.drawText(QRectF(line.right() - sizeWidth, line.top(), sizeWidth, line.height()),
                   Qt::AlignRight | Qt::AlignVCenter, size);
        p.setPen(t.dim);
        const double shareRight = line.right() - sizeWidth - storagem::kLegendColumnGap;
        p.drawText(QRectF(shareRight - shareWidth, line.top(), shareWidth, line.height()),
                   Qt::AlignRight | Qt::AlignVCenter, share);
        const double labelLeft = line.left() + storagem::kSwatch + storagem::kSwatchGap;
        // On a narrow widget the room can run out; the floor of 0 keeps the label's rectangle from
        // turning negative.
        const double labelWidth = std::max(0.0, shareRight - shareWidth - storagem::kLegendColumnGap - labelLeft);
        p.setPen(t.text);
        p.drawText(QRectF(labelLeft, line.top(), labelWidth, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   legendMetrics.elidedText(storageKindLabel(bucket.kind), Qt::ElideRight, labelWidth));
        y += storagem::kLegendLine + 2 * storagem::kLegendPadY;
    }
}
