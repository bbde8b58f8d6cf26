#pragma once
// The action strip and the safety card of another user's profile: "Написать", "Позвонить",
// "Видео" (and "Обмен" while gifts are available) over the state's profile operations; report,
// block and unblock rows. Both are rebuilt with the card, so a block shows at once.

class AppState;
class QWidget;
struct ProfileFace;

QWidget *buildProfileActions(AppState &state, const ProfileFace &face, QWidget *parent);
/// Nothing (nullptr) when neither row can be shown.
QWidget *buildProfileSafety(AppState &state, const ProfileFace &face, QWidget *parent);
