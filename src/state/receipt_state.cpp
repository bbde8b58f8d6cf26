#include "state/receipt_state.h"

ReceiptState::ReceiptState(QObject *parent) : QObject(parent) {}

void ReceiptState::dispose() { _disposed = true; }
