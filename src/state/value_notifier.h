#pragma once
// ValueNotifier lives in the view kit (util/value_notifier.h), so that services can publish
// values through it too; this name stays for the state's includers.

#include "util/value_notifier.h"
