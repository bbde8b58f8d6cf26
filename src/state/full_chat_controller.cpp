#include "state/full_chat_controller.h"

FullChatController::FullChatController(QObject *parent)
    : QObject(parent) {}
