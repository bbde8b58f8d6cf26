#pragma once
// MobileFolderEditor: the editor of one chat folder (name, emoji, the chats it includes and
// excludes, and the chat types it takes in). The phone layout shows it full screen over the
// wallpaper; the desktop hosts the same view in its folder dialog with `dialog` set. Every change
// goes to the folder at once through the window state; there is no working copy to save.

#include "widgets/grad_avatar.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class AppState;
class QScrollArea;
class SelectableEditableText;
class VirtualList;

namespace foldered {
class EditorHeader;
class MainColumn;
class PickRows;
class EditorSearchField;
}  // namespace foldered

class MobileFolderEditor : public QWidget {
public:
    struct Args {
        QString folderId;
        bool addChats = false;  // start in the add-chats view on the included list
        std::function<void()> onClose = {};
        bool dialog = false;  // inside the desktop dialog: the panel colour instead of the wallpaper
    };

    MobileFolderEditor(AppState &state, Args args, QWidget *parent = nullptr);
    ~MobileFolderEditor() override;

    const QString &folderId() const { return _args.folderId; }
    bool isDialog() const { return _args.dialog; }
    bool isAdding() const { return _adding; }
    bool isExcluding() const { return _excluding; }
    bool isEmojiOpen() const { return _emojiOpen; }
    const QString &query() const { return _query; }
    /// The header's title as shown: "Включить чаты" in the add-chats view, else "Настройка".
    QString title() const;

    /// The header's close: back to the main view from the add-chats view, else closes.
    void back();
    /// The header's check: the toast "Папка сохранена", then closes.
    void confirm();
    /// Opens the add-chats view on the excluded (`excluding`) or the included list, search empty.
    void openAdding(bool excluding);
    void toggleEmojiPicker();
    /// What a tap on an emoji of the picker does: sets it and closes the picker.
    void pickEmoji(const QString &emoji);

    SelectableEditableText *nameField() const;
    SelectableEditableText *searchField() const;
    VirtualList *pickList() const { return _pickList; }
    const foldered::PickRows &pickRows() const { return *_rows; }
    foldered::MainColumn *mainColumn() const { return _main; }
    /// The ids of the chats the add-chats view offers now, in order.
    QStringList offeredChats() const;
    /// The ids the main view lists under its included (or `excluded`) card, in order.
    QStringList listedChats(bool excluded) const;
    /// How many times onClose was called.
    int closeCount() const { return _closes; }

    /// The 40 emoji of the picker, in order.
    static const QStringList &pickerEmoji();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _refresh();
    void _layout();
    void _close();
    void _onPicked(const QString &key);
    /// The photo of an avatar address for the add-chats list, loaded once and kept.
    QImage _photo(const QString &url);

    AppState &_state;
    Args _args;
    bool _adding;
    bool _excluding = false;
    bool _emojiOpen = false;
    QString _query;
    bool _gone = false;  // the folder disappeared: a close is on its way
    int _closes = 0;

    QWidget *_backdrop = nullptr;  // the wallpaper of the full-screen form
    foldered::EditorHeader *_header;
    QScrollArea *_mainScroll;
    foldered::MainColumn *_main;
    QWidget *_addView;
    foldered::EditorSearchField *_search;
    std::unique_ptr<foldered::PickRows> _rows;
    VirtualList *_pickList;
    RowPhotos _photoRows;
};
