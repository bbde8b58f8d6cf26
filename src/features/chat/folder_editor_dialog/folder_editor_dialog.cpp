#include "features/chat/folder_editor_dialog/folder_editor_dialog.h"

#include "app/root_navigator.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/hover_button.h"
#include "widgets/kit_style.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kDialogWidth = 460;
constexpr int kDialogHeight = 720;
constexpr int kSideRoom = 32;
constexpr int kTopBottomRoom = 48;
constexpr double kDialogRadius = 22;
constexpr double kStandInPad = 20;
constexpr double kStandInTitle = 17;

}  // namespace

QSize folderEditorDialogSize(QSize area) {
    return QSize(std::max(0, std::min(kDialogWidth, area.width() - kSideRoom)),
                 std::max(0, std::min(kDialogHeight, area.height() - kTopBottomRoom)));
}

// ---- The editor's stand-in --------------------------------------------------------------------------

MobileFolderEditorStandIn::MobileFolderEditorStandIn(AppState &state, QString folderId, bool addChats,
                                                     std::function<void()> onClose, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _folderId(std::move(folderId)) {
    setObjectName(QStringLiteral("MobileFolderEditor"));
    state.standInCalls.append(QStringLiteral("MobileFolderEditor:%1|%2")
                                  .arg(_folderId, addChats ? QStringLiteral("true") : QStringLiteral("false")));
    auto *label = new QLabel(QStringLiteral("✕"));
    label->setAlignment(Qt::AlignCenter);
    _close = new HoverButton(
        label, {.onTap = std::move(onClose), .hover = state.tokens()->hover, .radius = 16, .width = 32, .height = 32},
        this);
    _close->setObjectName(QStringLiteral("FolderEditorClose"));
    _close->setAccessibleName(l10n::tr("Закрыть"));
    watchTokens(this, state);
}

void MobileFolderEditorStandIn::resizeEvent(QResizeEvent *) {
    _close->setGeometry(int(width() - kStandInPad - 32), int(kStandInPad - 6), 32, 32);
}

void MobileFolderEditorStandIn::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    const std::optional<Folder> folder = _state.folderById(_folderId);
    QPainter p(this);
    const TextStyle title = ts(t.text, {.size = kStandInTitle, .weight = 700});
    p.setFont(title.font());
    p.setPen(title.color);
    const QRectF box(kStandInPad, kStandInPad - 6, width() - 3 * kStandInPad - 32, 32);
    const QString name = folder ? folder->emoji + QStringLiteral("  ") + folder->name : _folderId;
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(title.font()).elidedText(name, Qt::ElideRight, box.width()));
}

// ---- The dialog -------------------------------------------------------------------------------------

FolderEditorDialog::FolderEditorDialog(AppState &state, QString folderId, bool addChats, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("FolderEditorDialog"));
    const ThemeTokens &t = *state.tokens();
    QPointer<FolderEditorDialog> self(this);
    _editor = new MobileFolderEditorStandIn(state, std::move(folderId), addChats, [self] {
        if (self) self->close();
    });
    _panel = new GlassPanel({.color = t.panelStrong,
                             .radius = kDialogRadius,
                             .borderColor = kitHairline(t),
                             .shadows = t.bigShadow,
                             .clip = true},
                            _editor, this);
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

QCoro::Task<> showFolderEditorDialog(QWidget *context, QString folderId, bool addChats) {
    RootNavigator *navigator = context ? RootNavigator::of(context) : nullptr;
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!navigator || !state) co_return;
    auto *dialog = new FolderEditorDialog(*state, std::move(folderId), addChats);
    co_await navigator->push(dialog, RootNavigator::RouteKind::popup);
}
