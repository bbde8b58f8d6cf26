#pragma once
// Gift asset bytes in memory for the gift view tests: a source that counts its fetches per name,
// can hold a name's fetch until released, and fails names it has no bytes for.

#include "services/gift_assets.h"
#include "services/load_gate.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>

#include <memory>
#include <stdexcept>

class CountingAssetSource : public GiftAssetSource {
public:
    /// Bytes for the asset `name` (as the service names it, before the variant is chosen).
    void put(const QString &name, QByteArray bytes) { _bytes.insert(keyOf(name), std::move(bytes)); }
    void hold(const QString &name) { _held.insert(keyOf(name), std::make_shared<LoadGate>()); }
    void release(const QString &name) {
        if (auto gate = _held.take(keyOf(name))) gate->open();
    }
    int fetchesOf(const QString &name) const { return _counts.value(keyOf(name)); }
    int fetches() const {
        int total = 0;
        for (const int n : _counts) total += n;
        return total;
    }

    QCoro::Task<QByteArray> fetch(QString, QString diskKey) override {
        _counts[diskKey] += 1;
        if (const std::shared_ptr<LoadGate> gate = _held.value(diskKey))
            while (!gate->isOpen()) co_await gate->opened();
        if (!_bytes.contains(diskKey)) throw std::runtime_error("no such asset");
        co_return _bytes.value(diskKey);
    }

    static QString keyOf(const QString &name) { return GiftAssetImage{giftAsset(name).value_or(name)}.diskKey(); }

    static QByteArray png(QSize size, QColor colour) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    static QByteArray svg(QColor colour, int w = 20, int h = 10) {
        return QStringLiteral(
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">"
                   "<rect width=\"%1\" height=\"%2\" fill=\"%3\"/></svg>")
            .arg(w)
            .arg(h)
            .arg(colour.name())
            .toUtf8();
    }

private:
    QHash<QString, QByteArray> _bytes;
    QHash<QString, std::shared_ptr<LoadGate>> _held;
    QHash<QString, int> _counts;
};
