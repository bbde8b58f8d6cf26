// Stand-ins of the sheets the bubble opens until they land: each records its call.

#include "features/chat/bubble/message_bubble_standins.h"

#include "state/app_state.h"
