#pragma once
// The data section of the settings: how much the media store takes (with the chart of what it
// holds), clearing the cache, and the settings backup. Inside features/settings only; the section
// table and the gallery make it.

#include "services/media_store_io.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class AppState;
class QVBoxLayout;

namespace settings {

/// Lists the store once when made and again after each clear; the listing is not refreshed
/// while the section stays open. The chart shows only while "Занятое место" is expanded.
class DataSection : public QWidget {
public:
    explicit DataSection(AppState &state, QWidget *parent = nullptr);

    /// The listing, none while it loads.
    const std::optional<QList<CachedMediaFile>> &listing() const { return _listing; }
    bool isExpanded() const { return _expanded; }

    /// Reads the store listing and shows it.
    QCoro::Task<> _load();
    /// Empties the private temporary folder, lists again, then toasts "Кэш очищен".
    QCoro::Task<> _clear();

private:
    void _rebuild();
    QList<QWidget *> _rows();

    AppState &_state;
    QVBoxLayout *_lines;
    std::optional<QList<CachedMediaFile>> _listing;
    bool _expanded = false;
};

}  // namespace settings
