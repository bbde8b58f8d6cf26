#pragma once
// The modals' one public header: the chat info modal, and the administration form kit that the
// chat info pages, the guild dialogs, the support form, the topic editor and the new group modal
// build their forms from, and the user multi-picker that adding members and the new group modal
// pick people with; the creation modals (compose, new group or channel, join preview) and the
// public preview screen.

#include "features/modals/chat_admin/mod_kit.h"
#include "features/modals/chat_admin/user_multi_picker.h"
#include "features/modals/chat_info/chat_info_modal.h"
#include "features/modals/compose/compose.h"
