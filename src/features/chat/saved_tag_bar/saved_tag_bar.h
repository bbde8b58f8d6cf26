#pragma once
// SavedTagBar: the filter chips above the saved-messages chat: "Все" and one chip per tag the
// open chat's messages use; a chip sets the window's saved-tag filter. Without tags it takes no
// space at all.

#include "theme/theme_tokens.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class AppState;
class QScrollArea;

/// What the bar shows: the tokens, the filter and the tags in use, compared as a list (a tag may
/// hold any character).
struct SavedTagFace {
    std::shared_ptr<const ThemeTokens> tokens;
    std::optional<QString> filter;
    QStringList tags;
    bool operator==(const SavedTagFace &) const = default;
};

class SavedTagBar : public QWidget {
public:
    explicit SavedTagBar(AppState &state, QWidget *parent = nullptr);

    /// The chips' texts after "Все", in order, and which chips are selected ("Все" first).
    QStringList tagChips() const;
    QList<bool> selection() const;
    /// How many times the chips were rebuilt (the first build included).
    int buildCount() const { return _builds; }
    QScrollArea *scroller() const { return _scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _build(const SavedTagFace &face);
    void _layout();

    AppState &_state;
    SavedTagFace _face;
    int _builds = 0;
    QWidget *_all = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_strip = nullptr;
    QList<QWidget *> _chips;
};
