#pragma once
// The chat-folders page of the settings sub-window: the user's folders with their chat counts,
// the create row and the recommended folders not yet added. Inside features/settings only.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class AppState;
class QVBoxLayout;

namespace settings {

/// A recommended folder: its name (the Russian source, which is also the created folder's name),
/// the explanation, the emoji, the colour and the chat types it takes in.
struct RecFolder {
    const char *title;
    const char *subtitle;
    const char *emoji;
    const char *color;
    QStringList types;
};
/// The two recommendations, "Непрочитанные" then "Личные".
const QList<RecFolder> &recommendedFolders();
/// The recommendations whose untranslated title no folder of the user's is named.
QList<RecFolder> recommendedFoldersMissing(const QStringList &folderNames);

/// The page; it rebuilds its form whenever the folders, the chat list, the theme or the language
/// change, and calls `onRebuilt` afterwards (its height may have changed). `context` is the widget
/// the folder editor opens over.
class FoldersSub : public QWidget {
public:
    FoldersSub(AppState &state, QWidget *context, std::function<void()> onRebuilt, QWidget *parent = nullptr);
    int buildCount() const { return _builds; }

private:
    void _rebuild();

    AppState &_state;
    QWidget *_context;
    std::function<void()> _onRebuilt;
    QVBoxLayout *_lines;
    int _builds = 0;
};

}  // namespace settings
