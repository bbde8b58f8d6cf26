#pragma once
// The public header of the stories feature: the layers a story is drawn with (background,
// strokes, placed text), story video and the duration probe, and the story creator. The
// viewer and the archive build on the layers too.

#include "features/stories/creator/story_creator.h"
#include "features/stories/media/story_background.h"
#include "features/stories/media/story_clip.h"
#include "features/stories/media/story_drawing_painter.h"
#include "features/stories/media/story_video.h"
#include "features/stories/media/story_video_probe.h"
#include "features/stories/text/story_text_overlay.h"
#include "features/stories/text/story_text_placement.h"
#include "models/story_payload.h"
