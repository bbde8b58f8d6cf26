#pragma once
// The creation modals' factories: the compose modal, the new group or channel modal, the join
// preview and the public preview screen that the root shows to signed-out visitors.

#include "features/modals/compose/compose_modal.h"
#include "features/modals/compose/group_channel_modal.h"
#include "features/modals/compose/join_preview_modal.h"
#include "features/modals/compose/public_preview_screen.h"
