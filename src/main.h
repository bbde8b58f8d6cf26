#pragma once
// The application module's entry point, run once per engine (main window or sub-window).

namespace platform {
class Engine;
}

namespace app {

/// Finds out which kind of window `engine` runs and starts it.
void main(platform::Engine &engine);

}  // namespace app
