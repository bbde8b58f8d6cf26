/*
 * Builds the list of entries once, when the menu is made, and then paints and hit-tests it as a
 * panel over a layer that fills the widget. The entry boxes are worked out from the anchor and the
 * widget's size each time they are needed, and painting and the pointer share them. A press
 * remembers an entry or the outside, and the release runs the entry's effect or closes the menu.
 * Effects may end the menu while they run, so they work from copies.
 */
#include "features/mobile/mobile_folder_menu.h"

#include "features/mobile/mobile_folder_metrics.h"
#include "features/mobile/mobile_kit.h"
#include "features/mobile/mobile_shell.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "util/text_style.h"
#include "widgets/curves.h"
#include "widgets/svg_icon.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace mobile_folder_menu {

const QString kEditIcon = QStringLiteral("M17 3a2.85 2.85 0 1 1 4 4L7.5 20.5 2 22l1.5-5.5L17 3Z");
const QString kAddIcon = QStringLiteral("M12 5v14M5 12h14");
const QString kBellIcon = QStringLiteral("M18 8A6 6 0 0 0 6 8c0 7-3 9-3 9h18s-3-2-3-9M13.73 21a2 2 0 0 1-3.46 0");
const QString kLinkIcon =
    QStringLiteral("M10 13a5 5 0 0 0 7 0l3-3a5 5 0 0 0-7-7l-1 1M14 11a5 5 0 0 0-7 0l-3 3a5 5 0 0 0 7 7l1-1");
const QString kTrashIcon =
    QStringLiteral("M3 6h18M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2M19 6v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6");
const QString kArrangeIcon = QStringLiteral("M4 6h16M4 12h10M4 18h7M18 14v6M21 17h-6");

// Measuring the row height and painting the labels both use this font; they must agree for the
// text to fit its row.
QFont rowFont() { return mts(QColor(), {.size = folderm::kRowText, .weight = folderm::kRowWeight}).font(); }

}  // namespace mobile_folder_menu

MobileFolderMenu::MobileFolderMenu(AppState &state, Args args, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _args(std::move(args)) {
    setObjectName(QStringLiteral("MobileFolderMenu"));
    using namespace mobile_folder_menu;
    const QString id = _args.folder.id;
    // Every effect copies what it needs first: closing the menu ends it.
    _entries.append({l10n::tr("Настроить"), kEditIcon, _args.onEdit});
    _entries.append({l10n::tr("Добавить чаты"), kAddIcon, _args.onAddChats});
    // Read once, so the label shows the setting as it was when the menu opened; the menu does not
    // listen for later changes.
    const bool muted = _state.folderMuted(id);
    _entries.append({muted ? l10n::tr("Включить уведомления") : l10n::tr("Отключить уведомления"), kBellIcon,
                     [st = &_state, id, close = _args.onClose] {
                         if (close) close();
                         st->toggleFolderMute(id);
                     }});
    // This effect needs the menu itself, unlike the others, so _share has to take what it needs
    // before it closes the menu.
    _entries.append({l10n::tr("Поделиться"), kLinkIcon, [this] { _share(); }});
    // Without the delete entry the one after it moves up: arranging the tabs is entry 5 for a
    // folder that can be deleted and entry 4 otherwise.
    if (!_args.folder.builtIn && id != QLatin1String("all")) {
        _entries.append({l10n::tr("Удалить"), kTrashIcon,
                         [st = &_state, id, close = _args.onClose] {
                             if (close) close();
                             st->deleteFolder(id);
                             st->showToast(l10n::tr("Папка удалена"));
                         },
                         true});
    }
    // The last two values are `danger` and `divider`: an ordinary colour, with a line above the
    // row.
    _entries.append({l10n::tr("Упорядочить вкладки"), kArrangeIcon, _args.onManage, false, true});
    _in.setDuration(folderm::kMenuMs);
    _in.setStartValue(0.0);
    _in.setEndValue(1.0);
    connect(&_in, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Each menu is made when it opens, so its entrance starts with it.
    _in.start();
}

// The folder is copied into the arguments, so the menu keeps its name and id even if the state's
// own list changes.
QWidget *MobileFolderMenu::makeForShell(AppState &state, QWidget *parent) {
    MobileShellHost *host = MobileShellHost::of(parent);
    const std::optional<QString> id = host ? host->folderMenuId() : std::nullopt;
    const std::optional<Folder> folder = id ? state.folderById(*id) : std::nullopt;
    // The caller gets a plain widget with no entries instead of a null pointer.
    if (!folder) return new QWidget(parent);
    MobileShell *shell = &host->shell();
    // The host is looked up from the shell when an entry is tapped, not kept from now.
    const auto of = [shell] { return MobileShellHost::of(shell); };
    Args args{.folder = *folder,
              .anchor = host->folderMenuAnchor(),
              .onClose = [of] { of()->closeFolderMenu(); },
              .onEdit = [of, fid = *id] { of()->editFolder(fid); },
              .onAddChats = [of, fid = *id] { of()->editFolder(fid, true); },
              .onManage = [of] { of()->openFolderManage(); }};
    return new MobileFolderMenu(state, std::move(args), parent);
}

// The room reserved below is a fixed height, not the real panel height, so the place does not
// depend on how many entries the folder has.
QPoint MobileFolderMenu::placeFor(QPoint anchor, QSize screen) {
    const int left = std::max(folderm::kMenuEdge, std::min(anchor.x() - folderm::kMenuLeftShift,
                                                           screen.width() - folderm::kMenuWidth - folderm::kMenuEdge));
    const int top = std::max(folderm::kMenuEdge,
                             std::min(anchor.y() + folderm::kMenuTopShift, screen.height() - folderm::kMenuHeightRoom));
    return {left, top};
}

// The taller of the icon and the text line decides, so a larger font makes the rows grow instead
// of cutting the label.
int MobileFolderMenu::_rowHeight() const {
    return std::max(int(folderm::kRowIcon), QFontMetrics(mobile_folder_menu::rowFont()).height()) +
           2 * folderm::kRowPadV;
}

// This sum must match the steps entryRect takes, divider space included, or the last row would not
// end at the panel's padding.
int MobileFolderMenu::_panelHeight() const {
    int h = 2 * folderm::kMenuPad;
    for (const Entry &e : _entries) h += _rowHeight() + (e.divider ? 2 * folderm::kDividerGap + 1 : 0);
    return h;
}

QRect MobileFolderMenu::panelRect() const {
    // The anchor is a global position and is mapped on each call, so the panel adapts when the
    // widget is moved or resized.
    return QRect(placeFor(mapFromGlobal(_args.anchor), size()), QSize(folderm::kMenuWidth, _panelHeight()));
}

QRect MobileFolderMenu::entryRect(int index) const {
    const QRect panel = panelRect();
    int y = panel.top() + folderm::kMenuPad;
    for (int i = 0; i < _entries.size(); ++i) {
        // The divider's space is added before the row's box is made, so it belongs to no entry. An
        // index out of range ends in an empty box, which contains no point.
        if (_entries[i].divider) y += 2 * folderm::kDividerGap + 1;
        const QRect row(panel.left() + folderm::kMenuPad, y, panel.width() - 2 * folderm::kMenuPad, _rowHeight());
        if (i == index) return row;
        y += _rowHeight();
    }
    return {};
}

// Gives -1 for the panel's padding and the space around a divider as well as for points outside
// the panel.
int MobileFolderMenu::_entryAt(QPoint at) const {
    for (int i = 0; i < _entries.size(); ++i)
        if (entryRect(i).contains(at)) return i;
    return -1;
}

void MobileFolderMenu::activate(int index) {
    if (index < 0 || index >= _entries.size()) return;
    // The function is copied because running it may destroy the menu, and the entries with it.
    const std::function<void()> tap = _entries[index].onTap;
    if (tap) tap();
}

void MobileFolderMenu::_share() {
    // The state, id and name are taken into locals because nothing of the menu may be touched
    // after onClose.
    AppState &state = _state;
    const QString id = _args.folder.id;
    const QString name = _args.folder.name;
    if (_args.onClose) _args.onClose();
    const QString text = state.folderShareText(id);
    // With no links to share the clipboard keeps what it had, and only the toast appears.
    if (text.isEmpty()) {
        state.showToast(l10n::tr("В папке нет публичных чатов со ссылкой"));
        return;
    }
    QGuiApplication::clipboard()->setText(name + QLatin1Char('\n') + text);
    state.showToast(l10n::tr("Ссылки на чаты папки скопированы"));
}

void MobileFolderMenu::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    const MobileTokens m(t);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Once the entrance has ended the panel is drawn at full size and opacity, whatever value the
    // animation last held.
    const double v = _in.state() == QAbstractAnimation::Running ? _in.currentValue().toDouble() : 1.0;
    const QRect panel = panelRect();
    // Fades in linearly and grows from its top-left corner, overshooting a little.
    p.setOpacity(std::clamp(v, 0.0, 1.0));
    const double scale = curves::kEaseOutBack.at(v);
    // Moving the corner to the origin, scaling and moving back keeps that corner fixed: at scale
    // 0.5 a point 100 to its right is drawn 50 to its right.
    p.translate(panel.topLeft());
    p.scale(scale, scale);
    p.translate(-panel.topLeft());
    p.setPen(QPen(t.borderHi, 1));
    p.setBrush(t.panelStrong);
    // The half-pixel inset puts the one-pixel border inside the panel's box, on whole pixels.
    p.drawRoundedRect(QRectF(panel).adjusted(0.5, 0.5, -0.5, -0.5), folderm::kMenuRadius, folderm::kMenuRadius);
    const QFont font = mobile_folder_menu::rowFont();
    p.setFont(font);
    for (int i = 0; i < _entries.size(); ++i) {
        const Entry &e = _entries[i];
        const QRect row = entryRect(i);
        if (e.divider) {
            // The line lies in the middle of the divider's space. With a gap of 5 that space is 11
            // high: 5 free, the line, 5 free.
            const int y = row.top() - folderm::kDividerGap - 1;
            p.fillRect(QRect(panel.left() + folderm::kDividerInset, y, panel.width() - 2 * folderm::kDividerInset, 1),
                       t.border);
        }
        if (i == _pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(m.mHover);
            p.drawRoundedRect(QRectF(row), folderm::kRowRadius, folderm::kRowRadius);
        }
        const QColor color = e.danger ? folderm::kDanger : t.text;
        const QRectF icon(row.left() + folderm::kRowPadH, row.center().y() - folderm::kRowIcon / 2 + 0.5,
                          folderm::kRowIcon, folderm::kRowIcon);
        SvgIcon::paintStroked(p, icon, e.icon, color, folderm::kRowIconStroke);
        p.setPen(color);
        const QRectF text(icon.right() + folderm::kRowGap, row.top(), row.right() - icon.right() - folderm::kRowGap - 4,
                          row.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font).elidedText(e.label, Qt::ElideRight, int(text.width())));
    }
}

void MobileFolderMenu::mousePressEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    // A press on the panel's padding is neither outside nor on an entry, so its release does
    // nothing.
    _pressOutside = !panelRect().contains(at);
    _pressed = _entryAt(at);
    update();
}

void MobileFolderMenu::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    // Both values are copied and cleared before anything runs, because closing or activating may
    // end this widget.
    const int pressed = _pressed;
    const bool outside = _pressOutside;
    _pressed = -1;
    _pressOutside = false;
    update();
    if (outside) {
        // A tap on the layer beside the panel closes the menu and does nothing else.
        if (!panelRect().contains(at) && _args.onClose) _args.onClose();
        return;
    }
    // Sliding to another entry before letting go cancels the tap.
    if (pressed >= 0 && _entryAt(at) == pressed) activate(pressed);
}
