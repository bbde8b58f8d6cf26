#pragma once
// SwipeController: which swipe row of a list is open (at most one). Lists own one and close it
// when they go.

#include <QObject>
#include <QString>

#include <optional>

class SwipeController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QString> &openId() const { return _openId; }
    /// Opens the row `key`; notifies only when another row (or none) was open.
    void open(const QString &key);
    /// Closes the open row; notifies only when one was open.
    void closeAll();

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> _openId;
};
