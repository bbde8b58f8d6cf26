#pragma once
// Read receipts of messages: the narrow notifier the bubbles listen to.
// Owned by the window's AppState, UI thread only.

#include <QObject>

class ReceiptState : public QObject {
    Q_OBJECT
public:
    explicit ReceiptState(QObject *parent = nullptr);

    /// Ends the object's work; it stays inert afterwards. Idempotent.
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    bool _disposed = false;
};
