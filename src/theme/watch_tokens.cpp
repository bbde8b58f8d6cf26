#include "theme/watch_tokens.h"

#include <QWidget>

std::shared_ptr<const ThemeTokens> watchTokens(QWidget *view, TokenSource &source,
                                               std::function<void(const ThemeTokens &)> apply) {
    auto current = source.tokens();
    if (apply) apply(*current);

    struct Slice {
        std::shared_ptr<const ThemeTokens> tokens;
        int localeVersion;
    };
    auto last = std::make_shared<Slice>(Slice{current, source.localeVersion()});
    QObject::connect(&source, &TokenSource::changed, view, [view, src = &source, last, apply = std::move(apply)] {
        auto tokens = src->tokens();
        const int version = src->localeVersion();
        // Same pointer is the common case; equal values from a rebuilt set
        // count as no change.
        const bool sameTokens = tokens == last->tokens || *tokens == *last->tokens;
        if (sameTokens && version == last->localeVersion) return;
        last->tokens = std::move(tokens);
        last->localeVersion = version;
        view->update();
        if (apply) apply(*last->tokens);
    });
    return current;
}
