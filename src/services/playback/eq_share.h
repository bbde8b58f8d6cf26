#pragma once
// The equaliser's numbers as text: the engine's filter chain for ten gains and the share link
// that carries them. QtCore only; the playback service and the fuzz target use it.

#include <QString>

#include <array>
#include <optional>

inline constexpr std::array<int, 10> kEqBands{31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
inline constexpr double kEqGainLimit = 12.0;
using EqGains = std::array<double, 10>;

/// A gain clamped to ±12 dB; not-a-number becomes +12.
double clampEqGain(double gain);
/// "lavfi=[equalizer=…,…]" for the bands at least 0.05 dB away from zero; empty when none is.
/// Written only from the clamped numbers, one decimal, in the C locale.
QString eqFilterText(const EqGains &gains);
/// "tolvar://eq?on=…&g=…" with the ten gains at one decimal.
QString eqShareLink(bool enabled, const EqGains &gains);
/// The ten gains of a "tolvar://eq?" or "hadrel://eq?" link (padded with zeros), or nothing when
/// the text is not such a link or any gain is not a number.
std::optional<EqGains> parseEqShareLink(const QString &text);
