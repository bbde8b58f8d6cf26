#pragma once
// A small observable holder of one value, for the few values that views follow on their own
// (the open chat's draft, composer focus requests, the update service's release) without
// rebuilding on every AppState change.

#include <QObject>

#include <utility>

class ValueNotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// After this the holder keeps its value but signals nothing more.
    void dispose() { _disposed = true; }
    bool isDisposed() const { return _disposed; }

Q_SIGNALS:
    void changed();

protected:
    void _notify() {
        if (!_disposed) Q_EMIT changed();
    }

private:
    bool _disposed = false;
};

/// `changed()` fires when `setValue` stores a value that differs from the current one.
template <class T>
class ValueNotifier : public ValueNotifierBase {
public:
    explicit ValueNotifier(T value = T(), QObject *parent = nullptr)
        : ValueNotifierBase(parent),
          _value(std::move(value)) {}

    const T &value() const { return _value; }
    void setValue(T value) {
        if (value == _value) return;
        _value = std::move(value);
        _notify();
    }

private:
    T _value;
};
