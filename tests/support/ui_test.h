#pragma once
// Helpers for tests that drive views offscreen: wait for a condition while the event loop runs,
// and save a widget's picture for a person to look at.

#include <QString>

#include <chrono>
#include <functional>

class QWidget;

namespace testing_support {

/// Runs the event loop a whole turn at a time (see pump) until `condition` holds or `timeout`
/// passes; returns whether it held.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));

/// Runs the event loop for about `duration`; each turn handles everything waiting, and what that
/// posts in turn, however long it takes (pump() alone: one such turn).
void pump(std::chrono::milliseconds duration = std::chrono::milliseconds(0));

/// Saves `widget`'s picture as <name>.png in the build's test-pictures folder; returns the path.
QString savePicture(QWidget &widget, const QString &name);

/// A path inside the source tree.
QString sourcePath(const QString &relative);

/// The shared folder next to the source tree (published test vectors); HADREL_SHARED_DIR overrides it.
QString sharedDir();

}  // namespace testing_support
