#pragma once
// The modals' one public header: the administration form kit that the chat info pages, the guild
// dialogs, the support form, the topic editor and the new group modal build their forms from.

#include "features/modals/chat_admin/mod_kit.h"
