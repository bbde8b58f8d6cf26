#pragma once
// The public header of the stories feature: the layers a story is drawn with (background,
// strokes, placed text), story video and the duration probe, and the factories of the story
// viewer, the story archive panel and the story creator that the window's layers show.

#include "features/stories/creator/story_creator.h"
#include "features/stories/media/story_background.h"
#include "features/stories/media/story_clip.h"
#include "features/stories/media/story_drawing_painter.h"
#include "features/stories/media/story_video.h"
#include "features/stories/media/story_video_probe.h"
#include "features/stories/text/story_text_overlay.h"
#include "features/stories/text/story_text_placement.h"
#include "models/story_payload.h"

class AppState;
class QWidget;

/// The story viewer over the whole window, shown while the state has an open story author.
QWidget *makeStoryViewer(AppState &state, QWidget *parent);
/// The own story archive over the whole window, shown while the state has it open.
QWidget *makeStoryArchivePanel(AppState &state, QWidget *parent);
