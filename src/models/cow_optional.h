#pragma once
// CowOptional<T>: an optional value kept on the heap and shared between copies until one of them
// is changed (copy on write). A record with many rarely set nested records (a message's poll,
// voice note, call log ...) holds one pointer for each instead of the whole record, so a list of
// plain text messages stays small and copying a message copies no nested record.
//
// It reads like std::optional: has_value, explicit bool, *, ->, value(), value_or, reset,
// emplace, assignment from T, from std::optional<T> and from std::nullopt, == and != against
// another holder, a T, a std::optional<T> or std::nullopt; it converts to std::optional<T>.
// Non-const access (*, ->, value()) first makes the value this holder's own. The count of
// holders is atomic, so copies may live on different threads; one holder is not thread-safe.

#include <atomic>
#include <optional>
#include <type_traits>
#include <utility>

template <class T>
class CowOptional {
public:
    using value_type = T;

    CowOptional() noexcept = default;
    CowOptional(std::nullopt_t) noexcept {}
    CowOptional(const T &value)
        : _block(new Block(value)) {}
    CowOptional(T &&value)
        : _block(new Block(std::move(value))) {}
    CowOptional(const std::optional<T> &value)
        : _block(value ? new Block(*value) : nullptr) {}
    CowOptional(std::optional<T> &&value)
        : _block(value ? new Block(std::move(*value)) : nullptr) {}
    CowOptional(const CowOptional &other) noexcept
        : _block(other._block) {
        if (_block) _block->refs.fetch_add(1, std::memory_order_relaxed);
    }
    CowOptional(CowOptional &&other) noexcept
        : _block(std::exchange(other._block, nullptr)) {}
    ~CowOptional() { _release(); }

    CowOptional &operator=(const CowOptional &other) noexcept {
        CowOptional(other).swap(*this);
        return *this;
    }
    CowOptional &operator=(CowOptional &&other) noexcept {
        CowOptional(std::move(other)).swap(*this);
        return *this;
    }
    CowOptional &operator=(std::nullopt_t) noexcept {
        reset();
        return *this;
    }
    CowOptional &operator=(const T &value) {
        if (_unique()) _block->value = value;
        else CowOptional(value).swap(*this);
        return *this;
    }
    CowOptional &operator=(T &&value) {
        if (_unique()) _block->value = std::move(value);
        else CowOptional(std::move(value)).swap(*this);
        return *this;
    }
    CowOptional &operator=(const std::optional<T> &value) {
        if (value) *this = *value;
        else reset();
        return *this;
    }
    CowOptional &operator=(std::optional<T> &&value) {
        if (value) *this = std::move(*value);
        else reset();
        return *this;
    }

    bool has_value() const noexcept { return _block != nullptr; }
    explicit operator bool() const noexcept { return _block != nullptr; }

    const T &operator*() const { return _block->value; }
    T &operator*() { return _own(); }
    const T *operator->() const { return &_block->value; }
    T *operator->() { return &_own(); }

    const T &value() const {
        if (!_block) throw std::bad_optional_access();
        return _block->value;
    }
    T &value() {
        if (!_block) throw std::bad_optional_access();
        return _own();
    }
    template <class U>
    T value_or(U &&fallback) const {
        return _block ? _block->value : static_cast<T>(std::forward<U>(fallback));
    }

    void reset() noexcept {
        _release();
        _block = nullptr;
    }
    template <class... Args>
    T &emplace(Args &&...args) {
        reset();
        _block = new Block(std::forward<Args>(args)...);
        return _block->value;
    }
    void swap(CowOptional &other) noexcept { std::swap(_block, other._block); }

    /// A copy of the value as a std::optional, for callers that take one.
    operator std::optional<T>() const { return _block ? std::optional<T>(_block->value) : std::nullopt; }

    friend bool operator==(const CowOptional &a, const CowOptional &b) {
        if (a._block == b._block) return true;
        if (!a._block || !b._block) return false;
        return a._block->value == b._block->value;
    }
    friend bool operator==(const CowOptional &a, std::nullopt_t) noexcept { return !a._block; }
    friend bool operator==(const CowOptional &a, const T &b) { return a._block && a._block->value == b; }
    friend bool operator==(const CowOptional &a, const std::optional<T> &b) {
        if (!a._block || !b) return !a._block && !b;
        return a._block->value == *b;
    }

private:
    struct Block {
        template <class... Args>
        explicit Block(Args &&...args)
            : value(std::forward<Args>(args)...) {}
        std::atomic<int> refs{1};
        T value;
    };

    bool _unique() const { return _block && _block->refs.load(std::memory_order_acquire) == 1; }
    // Makes the value this holder's own before it is changed.
    T &_own() {
        if (!_unique() && _block) CowOptional(_block->value).swap(*this);
        return _block->value;
    }
    void _release() noexcept {
        if (_block && _block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete _block;
    }

    Block *_block = nullptr;
};
