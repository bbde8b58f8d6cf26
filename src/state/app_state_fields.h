#pragma once
// The plain fields of a window's AppState, grouped by topic. Each group is one member of
// AppState (`state.appearance.theme`, `state.sync.historyLoaded`); the operations that read
// and write them live in AppState's part files. Fields with a leading underscore belong to
// AppState's operations: views read the public ones and write none. Each family's groups live in
// a header of their own, included here.

#include "state/app_state_field_types.h"
#include "state/app_state_sync_fields.h"
#include "state/app_state_timeline_fields.h"
#include "state/app_state_send_fields.h"
#include "state/app_state_stickers_fields.h"
#include "state/app_state_chat_list_fields.h"
#include "state/app_state_chat_admin_fields.h"
#include "state/app_state_surfaces_fields.h"
#include "state/app_state_settings_fields.h"
