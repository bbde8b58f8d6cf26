/*
 * The constructor only hands its parent on to the KeyedNotifier base.
 */
#include "state/receipt_state.h"

ReceiptState::ReceiptState(QObject *parent)
    : KeyedNotifier(parent) {}
