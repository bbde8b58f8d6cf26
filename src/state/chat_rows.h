/*
 * Keeps a list of chats as a vector of owning pointers and offers it through value-like access, so
 * callers read and write Chat objects and do not see the pointers. Iter hides the extra step by
 * dereferencing twice, and the accessors do the same by index. Code that adds or removes rows goes
 * through _changed(), which draws a new stamp from a counter shared by the lists of the process;
 * code that only reorders leaves the stamp alone. A holder of row addresses can therefore compare
 * stamps to learn whether those addresses still stand.
 */
#pragma once
// The window's chat list (AppState::chats): the rows in display order, each held on the heap, so
// that a row moving to the front (a new message) or the list being reordered moves pointers and
// not whole records. The interface is the part of QList<Chat> the state, the views and the tests
// use; a QList<Chat> converts both ways.

#include "models/chat.h"

#include <QList>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

// Every slot must hold a row, since the accessors, the copies and the comparisons dereference it
// without a null check. A Chat reference outlives growth of the vector and reordering, and ends
// when its row is removed or the list is replaced or destroyed. An iterator points into the vector
// itself, so growth ends it sooner.
class ChatRows {
    using Store = std::vector<std::unique_ptr<Chat>>;

    // One template serves both iterator kinds: Const picks the vector iterator underneath and
    // whether a Chat is handed out as const. Arithmetic and comparison work on slots, so they stay
    // constant-time and std algorithms can use them.
    template <bool Const>
    class Iter {
        using Base = std::conditional_t<Const, Store::const_iterator, Store::iterator>;

    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Chat;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const Chat &, Chat &>;
        using pointer = std::conditional_t<Const, const Chat *, Chat *>;

        Iter() = default;
        explicit Iter(Base it)
            : _it(it) {}
        // Lets a mutable iterator go where a const_iterator is taken, as in erase(begin()). The
        // requires clause leaves no conversion the other way.
        operator Iter<true>() const requires(!Const) { return Iter<true>(Store::const_iterator(_it)); }

        // The first star gives the slot's pointer, the second the row it owns.
        reference operator*() const { return **_it; }
        pointer operator->() const { return _it->get(); }
        reference operator[](difference_type n) const { return *_it[n]; }
        Iter &operator++() {
            ++_it;
            return *this;
        }
        Iter operator++(int) { return Iter(_it++); }
        Iter &operator--() {
            --_it;
            return *this;
        }
        Iter operator--(int) { return Iter(_it--); }
        Iter &operator+=(difference_type n) {
            _it += n;
            return *this;
        }
        Iter &operator-=(difference_type n) {
            _it -= n;
            return *this;
        }
        friend Iter operator+(Iter a, difference_type n) { return a += n; }
        friend Iter operator+(difference_type n, Iter a) { return a += n; }
        friend Iter operator-(Iter a, difference_type n) { return a -= n; }
        friend difference_type operator-(const Iter &a, const Iter &b) { return a._it - b._it; }
        friend bool operator==(const Iter &a, const Iter &b) { return a._it == b._it; }
        friend auto operator<=>(const Iter &a, const Iter &b) { return a._it <=> b._it; }

        // Gives the members that insert or erase the vector position to work on.
        Base base() const { return _it; }

    private:
        Base _it{};
    };

public:
    using value_type = Chat;
    using size_type = qsizetype;
    using difference_type = std::ptrdiff_t;
    using reference = Chat &;
    using const_reference = const Chat &;
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    ChatRows() = default;
    ChatRows(std::initializer_list<Chat> rows) {
        _rows.reserve(rows.size());
        for (const Chat &row : rows) _rows.push_back(std::make_unique<Chat>(row));
    }
    // Copies each row into its own heap object, so later edits here do not reach the source list.
    ChatRows(const QList<Chat> &rows) {  // NOLINT: converts as the QList it stands for did
        _rows.reserve(size_t(rows.size()));
        for (const Chat &row : rows) _rows.push_back(std::make_unique<Chat>(row));
    }
    ChatRows(QList<Chat> &&rows) {  // NOLINT: as above, taking the rows' values
        _rows.reserve(size_t(rows.size()));
        for (Chat &row : rows) _rows.push_back(std::make_unique<Chat>(std::move(row)));
        // Moving the rows out leaves emptied-out Chat objects behind; clearing drops them, so the
        // source ends as an empty list.
        rows.clear();
    }
    // Written by hand because unique_ptr cannot be copied. The new list has its own rows at new
    // addresses, and as _stamp is not copied its initializer draws a fresh one.
    ChatRows(const ChatRows &other) {
        _rows.reserve(other._rows.size());
        for (const auto &row : other._rows) _rows.push_back(std::make_unique<Chat>(*row));
    }
    // Moving hands over the pointers, so rows keep their addresses, and the stamp travels with
    // them.
    ChatRows(ChatRows &&) noexcept = default;
    ChatRows &operator=(const ChatRows &other) {
        // The copy is complete before anything here changes, so a throw while copying leaves this
        // list as it was. Assigning a list to itself keeps both rows and stamp.
        if (this != &other) *this = ChatRows(other);
        return *this;
    }
    ChatRows &operator=(ChatRows &&) noexcept = default;
    ChatRows &operator=(const QList<Chat> &rows) { return *this = ChatRows(rows); }
    ChatRows &operator=(QList<Chat> &&rows) { return *this = ChatRows(std::move(rows)); }
    ChatRows &operator=(std::initializer_list<Chat> rows) { return *this = ChatRows(rows); }

    /// A copy of the rows as a plain list.
    QList<Chat> toList() const {
        QList<Chat> out;
        out.reserve(size());
        for (const auto &row : _rows) out.append(*row);
        return out;
    }
    operator QList<Chat>() const { return toList(); }  // NOLINT: callers that want a plain list

    qsizetype size() const { return qsizetype(_rows.size()); }
    qsizetype count() const { return size(); }
    qsizetype length() const { return size(); }
    bool isEmpty() const { return _rows.empty(); }
    bool empty() const { return _rows.empty(); }

    // No range check: i must be from 0 to size() - 1. Use value() when the index may be out of
    // range.
    Chat &operator[](qsizetype i) { return *_rows[size_t(i)]; }
    const Chat &operator[](qsizetype i) const { return *_rows[size_t(i)]; }
    const Chat &at(qsizetype i) const { return *_rows[size_t(i)]; }
    // Returns a copy, or a default Chat outside the range: with 3 rows, value(3) and value(-1)
    // both give the default.
    Chat value(qsizetype i) const { return i >= 0 && i < size() ? at(i) : Chat(); }
    Chat &first() { return *_rows.front(); }
    const Chat &first() const { return *_rows.front(); }
    const Chat &constFirst() const { return *_rows.front(); }
    Chat &last() { return *_rows.back(); }
    const Chat &last() const { return *_rows.back(); }
    const Chat &constLast() const { return *_rows.back(); }
    Chat &front() { return first(); }
    const Chat &front() const { return first(); }
    Chat &back() { return last(); }
    const Chat &back() const { return last(); }

    iterator begin() { return iterator(_rows.begin()); }
    iterator end() { return iterator(_rows.end()); }
    const_iterator begin() const { return const_iterator(_rows.cbegin()); }
    const_iterator end() const { return const_iterator(_rows.cend()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    void reserve(qsizetype n) { _rows.reserve(size_t(std::max<qsizetype>(0, n))); }
    void clear() {
        _rows.clear();
        _changed();
    }
    void append(const Chat &row) {
        _rows.push_back(std::make_unique<Chat>(row));
        _changed();
    }
    void append(Chat &&row) {
        _rows.push_back(std::make_unique<Chat>(std::move(row)));
        _changed();
    }
    // Each row appended draws its own stamp; an empty list leaves the stamp as it was.
    void append(const QList<Chat> &rows) {
        for (const Chat &row : rows) append(row);
    }
    void push_back(const Chat &row) { append(row); }
    void push_back(Chat &&row) { append(std::move(row)); }
    Chat &emplaceBack(Chat row) {
        append(std::move(row));
        return last();
    }
    ChatRows &operator<<(const Chat &row) {
        append(row);
        return *this;
    }
    ChatRows &operator<<(Chat &&row) {
        append(std::move(row));
        return *this;
    }
    ChatRows &operator<<(const QList<Chat> &rows) {
        append(rows);
        return *this;
    }
    ChatRows &operator+=(const Chat &row) { return *this << row; }
    ChatRows &operator+=(const QList<Chat> &rows) { return *this << rows; }
    void prepend(Chat row) { insert(0, std::move(row)); }
    void insert(qsizetype i, Chat row) {
        // The index is clamped rather than refused: with 3 rows, 10 inserts at the end and -1 at
        // the front.
        _rows.insert(_rows.begin() + std::clamp<qsizetype>(i, 0, size()), std::make_unique<Chat>(std::move(row)));
        _changed();
    }
    // Unlike the index form, this does not clamp; the position must belong to this list. The
    // returned iterator points at the new row, and older iterators should not be used further.
    iterator insert(const_iterator at, Chat row) {
        _changed();
        return iterator(_rows.insert(at.base(), std::make_unique<Chat>(std::move(row))));
    }
    void removeAt(qsizetype i) {
        _rows.erase(_rows.begin() + i);
        _changed();
    }
    void remove(qsizetype i, qsizetype n = 1) {
        _rows.erase(_rows.begin() + i, _rows.begin() + i + n);
        _changed();
    }
    void removeFirst() { removeAt(0); }
    void removeLast() {
        _rows.pop_back();
        _changed();
    }
    Chat takeAt(qsizetype i) {
        // The value has to be moved out first, because removeAt destroys the heap object.
        Chat row = std::move(*_rows[size_t(i)]);
        removeAt(i);
        return row;
    }
    Chat takeFirst() { return takeAt(0); }
    Chat takeLast() { return takeAt(size() - 1); }
    iterator erase(const_iterator at) {
        _changed();
        return iterator(_rows.erase(at.base()));
    }
    iterator erase(const_iterator first, const_iterator last) {
        _changed();
        return iterator(_rows.erase(first.base(), last.base()));
    }
    /// Removes the rows `pred` holds for, keeping the others in order; the number removed.
    template <typename Pred>
    qsizetype removeIf(Pred pred) {
        // Only pointers are shifted, so the kept rows stay at their addresses. The predicate sees
        // rows as const and cannot edit them while choosing.
        const auto kept = std::remove_if(_rows.begin(), _rows.end(), [&pred](const std::unique_ptr<Chat> &row) {
            return pred(std::as_const(*row));
        });
        const qsizetype removed = qsizetype(_rows.end() - kept);
        _rows.erase(kept, _rows.end());
        // When nothing matched, the row set is the same and the stamp must stay, or holders of row
        // addresses would refresh for nothing.
        if (removed > 0) _changed();
        return removed;
    }

    /// The row at `from` goes to `to`, the rows between shift by one (as QList::move).
    void move(qsizetype from, qsizetype to) {
        if (from == to) return;
        const auto a = _rows.begin() + from;
        const auto b = _rows.begin() + to;
        // With A B C D E, move(1, 3) rotates B C D to C D B, giving A C D B E; move(3, 1) rotates
        // B C D to D B C, giving A D B C E. Both indexes must be in range.
        if (from < to) std::rotate(a, a + 1, b + 1);
        else std::rotate(b, a, a + 1);
    }
    // Swaps the pointers, not the records. Like move and stableSort it does not call _changed(),
    // since no row is created or destroyed.
    void swapItemsAt(qsizetype i, qsizetype j) { std::swap(_rows[size_t(i)], _rows[size_t(j)]); }
    /// Orders the rows by `less`, keeping equal rows in their order; only pointers move.
    template <typename Less>
    void stableSort(Less less) {
        std::stable_sort(
            _rows.begin(), _rows.end(),
            [&less](const std::unique_ptr<Chat> &a, const std::unique_ptr<Chat> &b) { return less(*a, *b); });
    }

    // Copies the whole list before cutting, so the cost follows the full size even for a short
    // piece.
    QList<Chat> mid(qsizetype pos, qsizetype len = -1) const { return toList().mid(pos, len); }
    qsizetype indexOf(const Chat &row, qsizetype from = 0) const {
        for (qsizetype i = std::max<qsizetype>(0, from); i < size(); ++i)
            if (at(i) == row) return i;
        return -1;
    }
    bool contains(const Chat &row) const { return indexOf(row) >= 0; }

    /// Changes whenever the rows' storage is laid out anew (the index of the list checks it).
    const void *identity() const { return _rows.data(); }
    /// Changes whenever a row joins or leaves the list (or the list is replaced), never when rows
    /// only change places or change in place: while it holds, every row stays where the heap put it.
    quint64 stamp() const { return _stamp; }

    friend bool operator==(const ChatRows &a, const ChatRows &b) {
        // Compares row values in order, and lists of different length are unequal. Stamps and
        // addresses play no part, so a copy equals its source.
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const ChatRows &a, const QList<Chat> &b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    // fetch_add returns the old value, so the first stamp is 1. Relaxed order is enough: the
    // numbers only need to differ, and no other data is published through the counter.
    void _changed() { _stamp = _nextStamp.fetch_add(1, std::memory_order_relaxed) + 1; }

    inline static std::atomic<quint64> _nextStamp{0};
    Store _rows;
    // Runs for each constructor except the move, so two lists built separately never start with
    // the same stamp.
    quint64 _stamp = _nextStamp.fetch_add(1, std::memory_order_relaxed) + 1;
};
