#pragma once
// SliceBuilder: the one way a view observes a change notifier (the window's AppState, or any
// QObject with a changed() signal). On every notification it recomputes the view's slice — a
// small value with operator== — and calls the view's build only when the slice differs, so an
// unrelated change costs one selection and no rebuild.
//
//     observeSlice(this, &state, [](const AppState &s) { return s.toastText; },
//                  [this](const std::optional<QString> &text) { _toast->setText(text); });

#include <QObject>
#include <QPointer>

#include <concepts>
#include <functional>
#include <utility>

template <class Notifier>
concept ChangeNotifier = std::derived_from<Notifier, QObject> && requires { &Notifier::changed; };

template <ChangeNotifier Notifier, std::equality_comparable Slice>
class SliceBuilder : public QObject {
public:
    using Select = std::function<Slice(const Notifier &)>;
    using Build = std::function<void(const Slice &)>;

    /// Selects and builds once at once, then on every change of the slice. Lives as a child of
    /// `view` and stops with it.
    SliceBuilder(QObject *view, Notifier *notifier, Select select, Build build)
        : QObject(view), _select(std::move(select)), _build(std::move(build)) {
        _subscribe(notifier);
        _value = _select(*_notifier);
        _rebuild();
    }

    /// Moves the subscription to another notifier and builds for its slice.
    void setNotifier(Notifier *notifier) {
        if (notifier == _notifier) return;
        QObject::disconnect(_connection);
        _subscribe(notifier);
        _value = _select(*_notifier);
        _rebuild();
    }

    Notifier *notifier() const { return _notifier; }
    const Slice &value() const { return _value; }
    /// How many times the view was built (the first build included).
    int buildCount() const { return _builds; }

private:
    void _subscribe(Notifier *notifier) {
        Q_ASSERT(notifier);
        _notifier = notifier;
        _connection = QObject::connect(notifier, &Notifier::changed, this, [this] { _onChanged(); });
    }
    void _onChanged() {
        if (!_notifier) return;
        Slice next = _select(*_notifier);
        if (next == _value) return;
        _value = std::move(next);
        _rebuild();
    }
    void _rebuild() {
        ++_builds;
        if (_build) _build(_value);
    }

    QPointer<Notifier> _notifier;
    Select _select;
    Build _build;
    Slice _value{};
    QMetaObject::Connection _connection;
    int _builds = 0;
};

/// Makes a SliceBuilder owned by `view`; the slice type is what `select` returns.
template <ChangeNotifier Notifier, class Select, class Build>
auto *observeSlice(QObject *view, Notifier *notifier, Select select, Build build) {
    using Slice = std::decay_t<std::invoke_result_t<Select &, const Notifier &>>;
    return new SliceBuilder<Notifier, Slice>(view, notifier, std::move(select), std::move(build));
}
