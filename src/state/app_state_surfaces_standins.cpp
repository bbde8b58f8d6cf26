// Stand-ins of the close operations of surfaces whose own topics land later (the share picker,
// the media viewer and the stories). Each clears its field,
// notifies only when it changed something and records "name" in `standInCalls`; each goes when
// its real operation lands.

#include "state/app_state.h"

namespace {

void closeFlag(AppState &state, bool &flag, const char *name) {
    state.standInCalls.append(QString::fromLatin1(name));
    if (!flag) return;
    flag = false;
    state.notify();
}

template <class T>
void closeValue(AppState &state, std::optional<T> &value, const char *name) {
    state.standInCalls.append(QString::fromLatin1(name));
    if (!value) return;
    value.reset();
    state.notify();
}

}  // namespace

void AppState::closeSharePicker() { closeFlag(*this, viewer.sharePickerOpen, "closeSharePicker"); }
void AppState::closeStoryCreate() { closeFlag(*this, storyView.storyCreateOpen, "closeStoryCreate"); }
void AppState::closeStory() { closeValue(*this, storyView.storyAuthorId, "closeStory"); }
