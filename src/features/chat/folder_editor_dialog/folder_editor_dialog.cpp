#include "features/chat/folder_editor_dialog/folder_editor_dialog.h"

#include "app/root_navigator.h"
#include "features/mobile/mobile_folder_editor.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "widgets/glass_surface.h"
#include "widgets/kit_style.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kDialogWidth = 460;
constexpr int kDialogHeight = 720;
constexpr int kSideRoom = 32;
constexpr int kTopBottomRoom = 48;
constexpr double kDialogRadius = 22;

}  // namespace

QSize folderEditorDialogSize(QSize area) {
    return QSize(std::max(0, std::min(kDialogWidth, area.width() - kSideRoom)),
                 std::max(0, std::min(kDialogHeight, area.height() - kTopBottomRoom)));
}

// ---- The dialog -------------------------------------------------------------------------------------

FolderEditorDialog::FolderEditorDialog(AppState &state, QString folderId, bool addChats, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("FolderEditorDialog"));
    const ThemeTokens &t = *state.tokens();
    QPointer<FolderEditorDialog> self(this);
    _editor = new MobileFolderEditor(state, {.folderId = std::move(folderId),
                                             .addChats = addChats,
                                             .onClose =
                                                 [self] {
                                                     if (self) self->close();
                                                 },
                                             .dialog = true});
    _panel = new GlassPanel({.color = t.panelStrong,
                             .radius = kDialogRadius,
                             .borderColor = kitHairline(t),
                             .shadows = t.bigShadow,
                             .clip = true},
                            _editor, this);
    // The dialog holds the keys while it is open, so that Escape reaches it wherever the
    // focus was when it opened.
    setFocusPolicy(Qt::StrongFocus);
    watchTokens(this, state);
}

void FolderEditorDialog::close() {
    // The editor may call this more than once (a double click on its close, a close after a
    // save): only the first pops, so the page below the dialog is never popped with it.
    if (_closed) return;
    _closed = true;
    ++_closes;
    RootNavigator *navigator = RootNavigator::of(this);
    if (navigator && navigator->routeIndexOf(this) == navigator->depth() - 1 && navigator->routeIndexOf(this) > 0)
        navigator->maybePop();
}

void FolderEditorDialog::resizeEvent(QResizeEvent *) {
    const QSize size = folderEditorDialogSize(this->size());
    const ThemeTokens &t = *_state.tokens();
    GlassPanelArgs args = _panel->args();
    args.color = t.panelStrong;
    args.borderColor = kitHairline(t);
    args.shadows = t.bigShadow;
    args.width = size.width();
    args.height = size.height();
    _panel->setArgs(args);
    const QSize hint = _panel->sizeHint();
    _panel->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height());
}

void FolderEditorDialog::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), _state.tokens()->scrim); }

void FolderEditorDialog::mousePressEvent(QMouseEvent *event) {
    // The barrier takes the press and keeps the dialog open.
    event->accept();
}

void FolderEditorDialog::keyPressEvent(QKeyEvent *event) {
    // Escape steps back as the editor's own back does: out of the chat picker, else closed.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        event->accept();
        _editor->back();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FolderEditorDialog::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus)) setFocus(Qt::PopupFocusReason);
}

QCoro::Task<> showFolderEditorDialog(QWidget *context, QString folderId, bool addChats) {
    RootNavigator *navigator = context ? RootNavigator::of(context) : nullptr;
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!navigator || !state) co_return;
    auto *dialog = new FolderEditorDialog(*state, std::move(folderId), addChats);
    co_await navigator->push(dialog, RootNavigator::RouteKind::popup);
}
