#pragma once
// What the media store holds, by kind: the pure figures of the data section (kinds by extension,
// buckets, total, size and share texts, the ring's arcs) and StorageUsageChart, the animated ring
// with its legend. The data section is their only user.

#include "services/media_store_io.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

class ThemeTokens;

enum class StorageKind { photo, video, file, other };

struct StorageBucket {
    StorageKind kind = StorageKind::other;
    qint64 bytes = 0;  // above zero in every bucket that storageBuckets gives
    bool operator==(const StorageBucket &) const = default;
};

/// The kind of a file name by its last extension, in any case; no dot or a trailing dot: other.
StorageKind storageKindForName(const QString &name);
/// One bucket per kind whose sizes sum above zero, always in the order photo, video, file, other.
QList<StorageBucket> storageBuckets(const QList<CachedMediaFile> &listing);
qint64 storageTotal(const QList<CachedMediaFile> &listing);
/// "1023 Б", "1 КБ", "1.0 МБ", "1.00 ГБ": units not translated, "." as the decimal separator.
QString formatStorageBytes(qint64 bytes);
/// The share of `part` in `total`: "" when either is below 1, "<1%" below one percent, whole
/// percents (halves away from zero) from ten on, else one decimal.
QString storagePercent(qint64 part, qint64 total);
/// The kind's label, translated now.
QString storageKindLabel(StorageKind kind);
/// The kind's colour: the accent for photos, fixed colours by theme for the rest.
QColor storageKindColor(StorageKind kind, const ThemeTokens &tokens);

/// One drawn arc of the ring: where it starts and how far it sweeps, in radians, clockwise from
/// the positive x axis (so -π/2 is the top); `segment` is its index in the segment list.
struct StorageArc {
    int segment = 0;
    double start = 0;
    double sweep = 0;
    bool operator==(const StorageArc &) const = default;
};
/// The arcs of a ring of segments with these fractions at `progress` (0 to 1): from the top,
/// clockwise, gaps of 0.08 rad between two or more segments; parts of 0.001 rad or less are left out.
QList<StorageArc> storageRingArcs(const QList<double> &fractions, double progress);

/// The chart of the expanded data section: the 168 × 168 ring with the total in its centre, and
/// a legend line per bucket. The ring draws in over 700 ms once shown (at once under reduced
/// motion); a new chart draws it in again.
class StorageUsageChart : public QWidget {
public:
    StorageUsageChart(std::shared_ptr<const ThemeTokens> tokens, QList<StorageBucket> buckets, qint64 total,
                      QWidget *parent = nullptr);

    /// The eased progress handed to the ring (0 to 1).
    double progress() const;
    const QList<StorageBucket> &buckets() const { return _buckets; }
    const QVariantAnimation &drawAnimation() const { return _draw; }
    /// Draws the ring alone into `painter` over `area` at `progress` (benchmarks and tests).
    static void paintRing(QPainter &painter, const QRectF &area, const QList<QColor> &colors,
                          const QList<double> &fractions, const QColor &track, double progress);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _start();

    std::shared_ptr<const ThemeTokens> _tokens;
    QList<StorageBucket> _buckets;
    qint64 _total = 0;
    QVariantAnimation _draw;  // 0 .. 1 over 700 ms, linear; paint eases it
    bool _started = false;
};
