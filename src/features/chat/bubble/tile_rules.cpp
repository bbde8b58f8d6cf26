// The tiles' pure rules (see tile_rules.h).

#include "features/chat/bubble/tile_rules.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tilerules {
namespace {

// Turns a voice note's stated length, samples and playback position into bar counts, bar heights
// and clock texts, and a point on a round frame into a scrub fraction. The functions share no
// state beyond constants; the result of secs suits barCount, whose result is the n that bars
// takes. The pattern below replaces missing samples, and its peak of 22 is the divisor that scales
// it to 1.
constexpr std::array<double, 22> kPattern{6, 10, 16, 22, 18, 12, 8, 14, 20, 16, 10,
                                          6, 12, 18, 22, 14, 8,  6, 10, 14, 18, 12};
constexpr int kMinBars = 8;
constexpr double kBarStep = 5;

QString twoDigits(qint64 v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

}  // namespace

int secs(const QString &dur) {
    const QStringList parts = dur.split(QLatin1Char(':'));
    if (parts.size() != 2) return 0;
    const auto whole = [](const QString &s) {
        bool ok = false;
        const int v = s.trimmed().toInt(&ok);
        return ok ? v : 0;
    };
    return whole(parts[0]) * 60 + whole(parts[1]);
}

int barCount(double windowWidth, bool transcribable, double textScale, int seconds) {
    double available = windowWidth * 0.76 - (transcribable ? 114 : 76);
    available -= 50 * textScale - 50;
    int n = kMinBars;
    // Clamping before the cast keeps a huge width within int. At width 400 with the transcribe
    // button and scale 1, 304 - 114 = 190 leaves room for 38 bars.
    if (std::isfinite(available)) n = std::max(kMinBars, int(std::clamp(std::floor(available / kBarStep), 0.0, 1e6)));
    // A 5 s note is capped at 26 bars, one of 12 s or more at 40; 2LL keeps the doubling from
    // overflowing int.
    const long long cap = std::clamp(2LL * std::max(seconds, 0) + 16, 18LL, 40LL);
    return int(std::min<long long>(n, cap));
}

QList<double> bars(const std::optional<QList<double>> &wave, int n) {
    QList<double> samples;
    if (wave && !wave->isEmpty()) {
        samples.reserve(wave->size());
        for (double v : *wave) samples.append(std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0);
    } else {
        for (double v : kPattern) samples.append(v / 22.0);
    }
    QList<double> bars;
    if (n <= 0) return bars;
    bars.reserve(n);
    const qsizetype L = samples.size();
    double top = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype from = qsizetype(std::floor(double(i) * double(L) / n));
        // Neighbouring bars may share a sample; from + 1 gives a bar at least one when n exceeds
        // the sample count.
        const qsizetype to = std::min(L, std::max(qsizetype(std::ceil(double(i + 1) * double(L) / n)), from + 1));
        double v = 0;
        for (qsizetype k = from; k < to; ++k) v = std::max(v, samples[k]);
        bars.append(v);
        top = std::max(top, v);
    }
    for (double &v : bars) {
        // The loudest bar becomes 1 and values up to 0.12 become 0.16. A peak of 0.14 or less
        // gives a flat row, which also keeps the divisor well away from zero.
        if (top > 0.14) v = std::pow(std::clamp((v - 0.12) / (top - 0.12), 0.0, 1.0), 0.75) * 0.84 + 0.16;
        else v = 0.16;
    }
    return bars;
}

QString clock(Micros position) {
    const qint64 s = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(position).count());
    return QString::number(s / 60) + QLatin1Char(':') + twoDigits(s % 60);
}

QString fmtLeft(bool mine, Micros position, Micros duration, const QString &dur) {
    using namespace std::chrono;
    if (!mine || duration == Micros(0)) return dur;
    // Both at least zero, so that the difference cannot overflow.
    const Micros d = std::max(duration, Micros(0)), p = std::max(position, Micros(0));
    const qint64 left = d > p ? std::min<qint64>(duration_cast<seconds>(d - p).count(), 5999) : 0;
    return QString::number(left / 60) + QLatin1Char(':') + twoDigits(left % 60);
}

double scrubFraction(double x, double y, double size) {
    // With x first and y negated, the angle starts at the top and grows clockwise: the right
    // edge's middle gives 0.25, the left's -90 degrees, wrapped to 0.75.
    double angle = std::atan2(x - size / 2, -(y - size / 2));
    if (angle < 0) angle += 2 * std::numbers::pi;
    return std::clamp(angle / (2 * std::numbers::pi), 0.0, 1.0);
}

}  // namespace tilerules
