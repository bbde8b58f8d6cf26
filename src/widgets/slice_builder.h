#pragma once
// SliceBuilder: the one way a view observes a change notifier (the window's AppState, or any
// QObject with a changed() signal). On every notification it recomputes the view's slice — a
// small value with operator== — and calls the view's build only when the slice differs, so an
// unrelated change costs one selection and no rebuild.
//
//     observeSlice(this, &state, [](const AppState &s) { return s.toastText; },
//                  [this](const std::optional<QString> &text) { _toast->setText(text); });
//
// KeyedObserver is its counterpart for the narrow notifiers, whose `changed(key, flags)` names
// what changed: a row observes its own key and rebuilds only for changes of that key.
//
//     observeKey(this, &state.messageLive(), ChangeKey{chatId, messageId},
//                [this](quint32 flags) { _applyLive(flags); });

#include <QObject>
#include <QPointer>

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

template <class Notifier>
concept ChangeNotifier = std::derived_from<Notifier, QObject> && requires {
    &Notifier::changed;
};

template <ChangeNotifier Notifier, std::equality_comparable Slice>
class SliceBuilder : public QObject {
public:
    using Select = std::function<Slice(const Notifier &)>;
    using Build = std::function<void(const Slice &)>;

    /// Selects and builds once at once, then on every change of the slice. Lives as a child of
    /// `view` and stops with it.
    SliceBuilder(QObject *view, Notifier *notifier, Select select, Build build)
        : QObject(view),
          _select(std::move(select)),
          _build(std::move(build)) {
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

/// A notifier with `changed(const Key &, quint32 flags)` (state's KeyedNotifier and its kind).
template <class Notifier, class Key>
concept KeyedChangeNotifier = std::derived_from<Notifier, QObject> &&
    requires(Notifier &n, const Key &key, quint32 flags) {
    Q_EMIT n.changed(key, flags);
};

template <class Notifier, class Key>
requires KeyedChangeNotifier<Notifier, Key>
class KeyedObserver : public QObject {
public:
    using Build = std::function<void(quint32 flags)>;

    /// Hears later changes only: `build` runs with the flags of each change of `key` and never
    /// for another key. Lives as a child of `view` and stops with it.
    KeyedObserver(QObject *view, Notifier *notifier, Key key, Build build)
        : QObject(view),
          _notifier(notifier),
          _key(std::move(key)),
          _build(std::move(build)) {
        Q_ASSERT(notifier);
        QObject::connect(notifier, &Notifier::changed, this,
                         [this](const Key &changed, quint32 flags) { _onChanged(changed, flags); });
    }

    /// Follows another key from now on (a row reused for another item).
    void setKey(Key key) { _key = std::move(key); }
    const Key &key() const { return _key; }
    /// How many times `build` ran.
    int buildCount() const { return _builds; }

private:
    void _onChanged(const Key &changed, quint32 flags) {
        if (!_notifier || !(changed == _key)) return;
        ++_builds;
        if (_build) _build(flags);
    }

    QPointer<Notifier> _notifier;
    Key _key;
    Build _build;
    int _builds = 0;
};

/// Makes a KeyedObserver owned by `view` for the changes of `key`.
template <class Notifier, class Key, class Build>
requires KeyedChangeNotifier<Notifier, Key>
auto *observeKey(QObject *view, Notifier *notifier, Key key, Build build) {
    return new KeyedObserver<Notifier, Key>(view, notifier, std::move(key), std::move(build));
}
