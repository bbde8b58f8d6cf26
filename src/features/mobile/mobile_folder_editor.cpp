// MobileFolderEditor: the header over the main view or the add-chats view, rebuilt from the
// window state on every change of the folder, the chat list or the archive.

#include "features/mobile/mobile_folder_editor.h"

#include "app/shell.h"
#include "app/window_media.h"
#include "features/mobile/folder_editor_metrics.h"
#include "features/mobile/folder_editor_parts.h"
#include "features/mobile/mobile_kit.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "util/selectable_editable_text.h"
#include "widgets/glass_surface.h"
#include "widgets/grad_avatar.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QPainter>
#include <QScrollArea>
#include <QTimer>

#include <cmath>

namespace {

// What the editor shows: the folder, the chats it names, the archive, the look and the language.
struct EditorSlice {
    // Empty once the folder no longer exists; _refresh takes that as the sign to hide the editor
    // and ask to be closed.
    std::optional<Folder> folder;
    qint64 chatsVersion = 0;
    QSet<QString> archived;
    // Shared pointers compare by address, so a new tokens object counts as a change even when its
    // colours are the same.
    std::shared_ptr<const ThemeTokens> tokens;
    qint64 localeVersion = 0;
    bool operator==(const EditorSlice &) const = default;
};

// The add-chats view's box: a magnifier and the search field, on the input colour.
class PickSearchBox : public QWidget {
public:
    PickSearchBox(AppState &state, foldered::EditorSearchField *field, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _field(field) {
        setAttribute(Qt::WA_TranslucentBackground);
        // Reparenting hands the field's ownership to this box, and it is also how _layout finds
        // the box later, through the field's parentWidget().
        _field->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        // The text starts after the pad, the glyph and the gap, and stops one pad short of the
        // right edge. Were these 12, 18 and 8, x would be 38 and a box 300 wide would leave the
        // field 250; a box narrower than 50 gives 0, not a negative width.
        const int x = foldered::kNameBoxPadX + int(foldered::kSearchGlyph) + foldered::kSearchGlyphGap;
        _field->setGeometry(x, 0, std::max(0, width() - x - foldered::kNameBoxPadX), height());
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MobileTokens(t).mInputBg);
        p.drawRoundedRect(QRectF(rect()), foldered::kSearchRadius, foldered::kSearchRadius);
        SvgIcon::paint(
            p,
            QRectF(foldered::kNameBoxPadX, (height() - foldered::kSearchGlyph) / 2, foldered::kSearchGlyph,
                   foldered::kSearchGlyph),
            {.path = QString::fromLatin1(foldered::kSearchGlyphPath), .size = foldered::kSearchGlyph, .color = t.dim});
    }

private:
    AppState &_state;
    foldered::EditorSearchField *_field;
};

}  // namespace

const QStringList &MobileFolderEditor::pickerEmoji() {
    // Split once, on the first call, and shared by reference afterwards. The space that ends the
    // first literal matters: without it the last emoji of that line and the first of the next
    // would become one entry. A doubled space would add an empty one.
    static const QStringList emoji =
        QString::fromUtf8(
            "😀 😂 🥹 😊 😍 😘 😎 🤩 🤔 😐 😴 😭 😡 🥳 🤯 😱 🙃 😇 🤗 🤭 "
            "🤤 😋 😛 🤪 🥲 😬 🙄 😤 🥺 😅 👍 👎 👌 🙏 👏 🙌 🤝 💪 🔥 ✨")
            .split(QLatin1Char(' '));
    return emoji;
}

MobileFolderEditor::MobileFolderEditor(AppState &state, Args args, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _args(std::move(args)),
      _adding(_args.addChats) {
    setObjectName(QStringLiteral("MobileFolderEditor"));
    // Only the full-screen form gets a backdrop, so _backdrop stays null in a dialog and _layout
    // has to test it.
    if (!_args.dialog) {
        _backdrop = new Wallpaper(state, state.glass(), nullptr, this);
        _backdrop->setObjectName(QStringLiteral("FolderEditorWallpaper"));
    } else {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    _header = new foldered::EditorHeader(
        state, [this] { back(); }, [this] { confirm(); }, this);

    // The column keeps no edits of its own: its callbacks write them to the state, and the changed
    // folder comes back through the observed slice to _refresh. Opening the emoji picker or the
    // add-chats view touches only this editor's flags.
    _main = new foldered::MainColumn(
        state, {.rename = [this](const QString &text) { _state.renameFolder(_args.folderId, text); },
                .toggleEmoji = [this] { toggleEmojiPicker(); },
                .pickEmoji = [this](const QString &emoji) { pickEmoji(emoji); },
                .openAdding = [this](bool excluding) { openAdding(excluding); },
                .removeChat =
                    [this](const QString &chatId, bool excluded) {
                        // Excluded and included chats are separate lists of the folder, so a
                        // removal has to reach the one its row was shown in.
                        if (excluded) _state.removeChatFromFolder(_args.folderId, chatId, true);
                        else _state.setChatInFolder(_args.folderId, chatId, false);
                    }});
    _mainScroll = new QScrollArea(this);
    _mainScroll->setObjectName(QStringLiteral("FolderEditorMainScroll"));
    _mainScroll->setFrameShape(QFrame::NoFrame);
    _mainScroll->setWidgetResizable(true);
    _mainScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _mainScroll->setAttribute(Qt::WA_TranslucentBackground);
    _mainScroll->viewport()->setAutoFillBackground(false);
    _mainScroll->setWidget(_main);
    // This must follow setWidget, which turns the background fill of the widget it receives back
    // on; set earlier, it would be undone and the column would cover the backdrop.
    _main->setAutoFillBackground(false);

    _addView = new QWidget(this);
    _addView->setObjectName(QStringLiteral("FolderEditorAddView"));
    _addView->setAttribute(Qt::WA_TranslucentBackground);
    _search = new foldered::EditorSearchField(state, l10n::tr("Поиск чатов"), [this](const QString &text) {
        // The query lives here and not in the rows, because every _refresh rebuilds them from it,
        // also when the folder changes while a search is typed.
        _query = text;
        _refresh();
    });
    new PickSearchBox(state, _search, _addView);
    // The list holds only a reference to these rows, which this editor owns; that is why the
    // destructor has to delete the list itself.
    _rows = std::make_unique<foldered::PickRows>();
    _rows->photoOf = [this](const QString &url) { return _photo(url); };
    _pickList = new VirtualList(*_rows, state, VirtualList::Mode::Top, _addView);
    _pickList->setObjectName(QStringLiteral("FolderEditorPickList"));
    _pickList->setFrameShape(QFrame::NoFrame);
    _pickList->setAttribute(Qt::WA_TranslucentBackground);
    _pickList->viewport()->setAutoFillBackground(false);
    // Queued: a pick rebuilds the rows, which must not happen inside the list's own mouse handler.
    connect(
        _pickList, &VirtualList::rowActivated, this, [this](int, const QString &key, int) { _onPicked(key); },
        Qt::QueuedConnection);

    // The field shows what the user types from here on, never the stored name again.
    const std::optional<Folder> folder = state.folderById(_args.folderId);
    _main->setName(folder ? folder->name : QString());
    observeSlice(
        this, &state,
        [id = _args.folderId](const AppState &s) {
            // The selector captures the folder's id by value, so it reads nothing but the state it
            // is given.
            return EditorSlice{s.folderById(id), s.chatsVersion, s.chatList.archivedIds, s.tokens(),
                               s.language.localeVersion};
        },
        [this](const EditorSlice &) { _refresh(); });
}

MobileFolderEditor::~MobileFolderEditor() {
    // The list reads its rows until it goes: it goes first.
    delete _pickList;
    // The photo callback tests this pointer before it repaints, so it must not keep the deleted
    // list's address.
    _pickList = nullptr;
}

QString MobileFolderEditor::title() const { return _adding ? l10n::tr("Включить чаты") : l10n::tr("Настройка"); }

SelectableEditableText *MobileFolderEditor::nameField() const { return _main->nameField(); }
SelectableEditableText *MobileFolderEditor::searchField() const { return _search->field(); }
QStringList MobileFolderEditor::offeredChats() const { return _rows->chatIds(); }

QStringList MobileFolderEditor::listedChats(bool excluded) const {
    // Reads what the main column was last given, so the answer is as fresh as the last _refresh.
    QStringList ids;
    for (const foldered::ListedChat &c : _main->listed(excluded)) ids.append(c.id);
    return ids;
}

void MobileFolderEditor::back() {
    // From the add-chats view, back only returns to the main view, even when the editor was opened
    // straight into adding; a second back closes it.
    if (!_adding) {
        _close();
        return;
    }
    _adding = false;
    _query.clear();
    _refresh();
}

void MobileFolderEditor::confirm() {
    // Nothing is stored here: renames, emoji and picks reached the state when they were made, so
    // leaving by back keeps them too.
    _state.showToast(l10n::tr("Папка сохранена"));
    _close();
}

void MobileFolderEditor::openAdding(bool excluding) {
    // The mode, the side and the empty query are set before _refresh, which builds the rows from
    // them. Scrolling comes last so that it applies to the new rows and not to those of the
    // previous visit.
    _adding = true;
    _excluding = excluding;
    _query.clear();
    _search->clear();
    _refresh();
    _pickList->scrollToEdge(VirtualList::Edge::Start);
}

void MobileFolderEditor::toggleEmojiPicker() {
    _emojiOpen = !_emojiOpen;
    // The picker's open flag is not part of the observed slice, so no state change would redraw
    // it.
    _refresh();
}

void MobileFolderEditor::pickEmoji(const QString &emoji) {
    // Cleared before the state is written, so a refresh set off by that write already sees the
    // picker closed. The explicit _refresh is still needed: choosing the emoji the folder already
    // has leaves the slice equal.
    _emojiOpen = false;
    _state.setFolderEmoji(_args.folderId, emoji);
    _refresh();
}

void MobileFolderEditor::_onPicked(const QString &key) {
    // The activation arrives queued, so the user may have left the add-chats view by the time it
    // is handled.
    if (!_adding) return;
    // Both prefixes are five characters long, so mid(5) leaves the bare id: "chat:42" becomes
    // "42". Only chats depend on which side is being filled; a key with neither prefix does
    // nothing.
    if (key.startsWith(QLatin1String("type:"))) _state.toggleFolderType(_args.folderId, key.mid(5));
    else if (key.startsWith(QLatin1String("chat:"))) _state.toggleFolderChat(_args.folderId, key.mid(5), _excluding);
}

void MobileFolderEditor::_close() {
    // Counted before the callback runs, because this object may be gone afterwards; it counts even
    // when no callback was given.
    ++_closes;
    if (_args.onClose) {
        const auto close = _args.onClose;  // closing may delete this editor
        close();
    }
}

QImage MobileFolderEditor::_photo(const QString &url) {
    // The window's photo source is known once the editor is in a window.
    if (!_photoRows.source())
        _photoRows.setSource(avatarPhotosFor(this), this, [this](const QString &) {
            if (_pickList) _pickList->viewport()->update();
        });
    return _photoRows.photo(url, foldered::kPickAvatar);
}

void MobileFolderEditor::_refresh() {
    const std::optional<Folder> folder = _state.folderById(_args.folderId);
    if (!folder) {
        // Deleted meanwhile (a sync from another device): nothing is drawn, and the editor asks to
        // be closed once the current frame is done.
        _header->hide();
        _mainScroll->hide();
        _addView->hide();
        // _refresh can run again before the timer fires; the flag keeps it to a single close
        // request.
        if (!_gone) {
            _gone = true;
            QPointer<MobileFolderEditor> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self) self->_close();
            });
        }
        return;
    }
    // Undoes the hide of the branch above. The inset and title are set before _layout, which reads
    // the header's size hint.
    _header->show();
    _header->setTopInset(mobileTopInset(this));
    _header->setTitle(title());
    _main->refresh(*folder, _emojiOpen);
    // The rows are rebuilt only while they are on show, so offeredChats() otherwise answers with
    // those of the last visit. The list must hear of the change right after the rebuild, before it
    // reads the rows again.
    if (_adding) {
        _rows->rebuild(_state, *folder, _excluding, _query);
        _pickList->rowsChanged();
        _pickList->viewport()->update();
    }
    _mainScroll->setVisible(!_adding);
    _addView->setVisible(_adding);
    _layout();
}

void MobileFolderEditor::resizeEvent(QResizeEvent *) { _layout(); }

void MobileFolderEditor::_layout() {
    if (_backdrop) _backdrop->setGeometry(rect());
    const int header = _header->sizeHint().height();
    _header->setGeometry(0, 0, width(), header);
    // Both views share the area under the header, as only one is visible at a time. With a header
    // of 56 in a 400 by 700 window the body is 400 by 644 at y 56.
    const QRect body(0, header, width(), std::max(0, height() - header));
    _mainScroll->setGeometry(body);
    _addView->setGeometry(body);
    const int boxWidth = std::max(0, width() - 2 * foldered::kSideMargin);
    if (QWidget *box = _search->parentWidget())
        box->setGeometry(foldered::kSideMargin, foldered::kSearchTop, boxWidth, foldered::kSearchHeight);
    // Relative to _addView, whose own top is already below the header, so the header's height is
    // not added again.
    const int listTop = foldered::kSearchTop + foldered::kSearchHeight;
    _pickList->setGeometry(0, listTop, width(), std::max(0, body.height() - listTop));
}

void MobileFolderEditor::paintEvent(QPaintEvent *) {
    // The full-screen form has its wallpaper; a dialog's panel shows the panel colour, and a
    // bare dialog-form editor (no panel round it) fills it itself.
    if (!_args.dialog || dynamic_cast<GlassPanel *>(parentWidget())) return;
    // Only the direct parent counts as a panel; under any other parent the dialog form paints its
    // own ground.
    QPainter(this).fillRect(rect(), _state.tokens()->panelStrong);
}
