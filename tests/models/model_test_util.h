#pragma once
// Helpers of the model tests: JSON objects from literal text, and a trip through stored text.

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

namespace modeltest {

inline QJsonObject parseObject(const char *text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    EXPECT_TRUE(doc.isObject()) << text;
    return doc.object();
}

/// Writes the record to compact JSON text, as a snapshot file holds it, and reads it back.
template <class T>
T throughText(const T &record) {
    const QByteArray stored = QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact);
    return T::fromJson(QJsonDocument::fromJson(stored).object());
}

inline QStringList keysOf(const QJsonObject &o) { return o.keys(); }

}  // namespace modeltest

// Readable values in gtest failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
