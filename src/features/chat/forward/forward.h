#pragma once
// The public face of forwarding's views: the target picker and the options sheet, which the
// shells lay over the whole window while the state asks for them.

#include "features/chat/forward/forward_options.h"
#include "features/chat/forward/forward_picker.h"
