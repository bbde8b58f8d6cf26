#include "theme/watch_tokens.h"

#include <QPointer>
#include <QWidget>

namespace watch_tokens {

// One per source: it follows the source's `changed()` once and tells its watchers only when the
// tokens or the locale version moved, so that the many notifications that change neither cost
// one comparison, however many views watch.
class Hub : public QObject {
    Q_OBJECT
public:
    explicit Hub(TokenSource &source)
        : QObject(&source),
          _source(source),
          _tokens(source.tokens()),
          _localeVersion(source.localeVersion()) {
        setObjectName(QStringLiteral("TokenWatchHub"));
        connect(&source, &TokenSource::changed, this, &Hub::_check);
    }

    static Hub &of(TokenSource &source) {
        if (auto *hub = source.findChild<Hub *>(QStringLiteral("TokenWatchHub"), Qt::FindDirectChildrenOnly))
            return *hub;
        return *new Hub(source);
    }

Q_SIGNALS:
    void moved();

private:
    void _check() {
        auto tokens = _source.tokens();
        const int version = _source.localeVersion();
        // Same pointer is the common case; equal values from a rebuilt set count as no change.
        const bool sameTokens = tokens == _tokens || *tokens == *_tokens;
        if (sameTokens && version == _localeVersion) return;
        _tokens = std::move(tokens);
        _localeVersion = version;
        Q_EMIT moved();
    }

    TokenSource &_source;
    std::shared_ptr<const ThemeTokens> _tokens;
    int _localeVersion;
};

}  // namespace watch_tokens

std::shared_ptr<const ThemeTokens> watchTokens(QWidget *view, TokenSource &source,
                                               std::function<void(const ThemeTokens &)> apply) {
    auto current = source.tokens();
    if (apply) apply(*current);

    struct Slice {
        std::shared_ptr<const ThemeTokens> tokens;
        int localeVersion;
    };
    auto last = std::make_shared<Slice>(Slice{current, source.localeVersion()});
    // Each view still compares with what it applied last: it may have been made after the hub
    // last looked.
    QObject::connect(&watch_tokens::Hub::of(source), &watch_tokens::Hub::moved, view,
                     [view, src = &source, last, apply = std::move(apply)] {
                         auto tokens = src->tokens();
                         const int version = src->localeVersion();
                         const bool sameTokens = tokens == last->tokens || *tokens == *last->tokens;
                         if (sameTokens && version == last->localeVersion) return;
                         last->tokens = std::move(tokens);
                         last->localeVersion = version;
                         view->update();
                         if (apply) apply(*last->tokens);
                     });
    return current;
}

#include "watch_tokens.moc"
