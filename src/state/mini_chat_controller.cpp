#include "state/mini_chat_controller.h"

MiniChatController::MiniChatController(QObject *parent)
    : QObject(parent) {}
