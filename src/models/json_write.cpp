#include "models/json_write.h"

#include <QHash>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace json {
namespace {

// A thread's shapes are few in practice; the bound only keeps odd inputs from growing the
// cache without end (past it, objects are built member by member).
constexpr qsizetype kMaxShapes = 512;

struct Shape {
    std::vector<std::string> keys;      // in the order they are put (copies: the cache outlives writers)
    QVarLengthArray<qsizetype, 40> at;  // where each of them sits in the (sorted) object
    QJsonObject blank;                  // the keys with null values
};

std::shared_ptr<const Shape> makeShape(const QVarLengthArray<Key, 40> &keys) {
    auto shape = std::make_shared<Shape>();
    for (Key k : keys) shape->keys.emplace_back(k.data(), size_t(k.size()));
    for (Key k : keys) shape->blank.insert(k, QJsonValue(QJsonValue::Null));
    if (shape->blank.size() != keys.size()) return nullptr;  // a key put twice: no shape
    for (Key k : keys) shape->at.append(std::distance(shape->blank.constBegin(), shape->blank.constFind(k)));
    return shape;
}

size_t hashKeys(const QVarLengthArray<Key, 40> &keys) {
    size_t h = 14695981039346656037ULL;
    for (Key k : keys) {
        h = (h ^ qHash(k)) * 1099511628211ULL;
    }
    return h;
}

bool sameKeys(const std::vector<std::string> &a, const QVarLengthArray<Key, 40> &b) {
    if (qsizetype(a.size()) != b.size()) return false;
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (Key(a[size_t(i)].data(), qsizetype(a[size_t(i)].size())) != b[i]) return false;
    }
    return true;
}

QHash<size_t, std::shared_ptr<const Shape>> &shapes() {
    thread_local QHash<size_t, std::shared_ptr<const Shape>> cache;
    return cache;
}

}  // namespace

QJsonObject Writer::finish() {
    auto &cache = shapes();
    const size_t h = hashKeys(_keys);
    auto found = cache.constFind(h);
    if (found == cache.cend() && cache.size() < kMaxShapes) found = cache.insert(h, makeShape(_keys));
    const Shape *shape = found != cache.cend() ? found->get() : nullptr;

    QJsonObject o;
    if (shape && sameKeys(shape->keys, _keys)) {
        // Fill the copy in place: no search and no new member per key.
        o = shape->blank;
        const QJsonObject::iterator first = o.begin();
        for (qsizetype i = 0; i < _keys.size(); ++i) (first + shape->at[i]).value() = _values[i];
        return o;
    }
    for (qsizetype i = 0; i < _keys.size(); ++i) o.insert(_keys[i], _values[i]);
    return o;
}

}  // namespace json
