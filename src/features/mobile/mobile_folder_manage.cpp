/*
 * Paints the whole folder list page in one widget and handles the pointer itself, with no child
 * widgets. A small set of box functions, stacked from the list's top downwards, serves both
 * painting and hit testing, so a moved box moves its tap area too. A press records its target, and
 * the release acts only if it is still inside that target; a grip press instead starts a drag that
 * ends in a reorder. Changes go to the window state, whose change signal repaints the page, while
 * closing and opening the editor go through callbacks.
 */
#include "features/mobile/mobile_folder_manage.h"

#include "features/mobile/mobile_folder_metrics.h"
#include "features/mobile/mobile_kit.h"
#include "features/mobile/mobile_shell.h"
#include "l10n/l10n.h"
#include "l10n/localizers.h"
#include "state/app_state.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace mobile_folder_manage {

// The texts are UTF-8 literals, so they are read with fromUtf8. The name has two uses:
// untranslated it names the created folder, and passed through l10n::tr it is the text of the row
// and the toast.
struct Rec {
    const char *name;
    const char *description;
    const char *emoji;
    QStringList types;
};

// The list is built on the first call and then kept. The page height, the card behind these rows
// and the press loop each count two rows with a literal 2, so a third entry needs those changed as
// well.
const QList<Rec> &recs() {
    static const QList<Rec> list = {
        {"Непрочитанные",
         "Новые сообщения из всех чатов",
         "✅",
         {QStringLiteral("contacts"), QStringLiteral("nonContacts"), QStringLiteral("groups"),
          QStringLiteral("channels"), QStringLiteral("bots"), QStringLiteral("unreadOnly")}},
        {"Личные", "Только личные переписки", "👤", {QStringLiteral("contacts"), QStringLiteral("nonContacts")}},
    };
    return list;
}

// The icons are bare path data without a colour or line width; both are given at each paintStroked
// call, so they can follow the theme.
const QString kBack = QStringLiteral("M15 18l-6-6 6-6");
const QString kTrash =
    QStringLiteral("M3 6h18M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2M19 6v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6");
// Six strokes of length 0.01 in two columns of three: the visible dots come from the line width,
// not from the path.
const QString kGrip = QStringLiteral("M9 6h.01M9 12h.01M9 18h.01M15 6h.01M15 12h.01M15 18h.01");
const QString kPlus = QStringLiteral("M12 5v14M5 12h14");

// Only the font is taken from the text style, so the colour passed in does not matter; painting
// sets the pen separately.
QFont pageFont(double size, int weight = 400) { return mts(QColor(), {.size = size, .weight = weight}).font(); }

}  // namespace mobile_folder_manage

// The state is held by reference and must outlive the widget. The widget is also the context of
// the connection, so Qt drops the connection when the widget is destroyed.
MobileFolderManage::MobileFolderManage(AppState &state, Args args, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _args(std::move(args)) {
    setObjectName(QStringLiteral("MobileFolderManage"));
    // No state of its own: every change of the window state shows at once.
    connect(&state, &AppState::changed, this, [this] { update(); });
}

QWidget *MobileFolderManage::makeForShell(AppState &state, QWidget *parent) {
    // The slide-in host makes the screen before placing it: the shell is found when a call is
    // made, not now.
    auto *screen = new MobileFolderManage(state, {}, parent);
    // The callbacks capture the screen's own pointer, which exists only after construction, so the
    // arguments are filled in afterwards.
    screen->_args = {.onClose =
                         [screen] {
                             // Outside a phone shell no host is found and the tap does nothing.
                             if (MobileShellHost *host = MobileShellHost::of(screen)) host->closeFolderManage();
                         },
                     .onOpen =
                         [screen](const QString &id) {
                             if (MobileShellHost *host = MobileShellHost::of(screen)) host->editFolder(id);
                         }};
    return screen;
}

// The three words are the forms Russian uses after 1, 2 and 5: 1 чат, 2 чата, 5 чатов.
QString MobileFolderManage::countLabel(qint64 n) {
    return AppState::_plural(n, QStringLiteral("чат"), QStringLiteral("чата"), QStringLiteral("чатов"));
}

// The result is a fresh copy on each call. Its indices are the row indices that the box functions,
// the drag and the press use, and they skip the all-chats folder.
QList<Folder> MobileFolderManage::listed() const {
    QList<Folder> out;
    for (const Folder &f : _state.folders)
        if (f.id != QLatin1String("all")) out << f;
    return out;
}

// The scroll offset enters the row boxes here. The create row and the recommended rows build on
// this value, so they scroll along without subtracting it again.
int MobileFolderManage::_listTop() const {
    return int(mobileTopInset(this)) + folderm::kManageBar + folderm::kManageIntroHeight + folderm::kManageLabel -
           int(_scroll);
}
// The create row follows the last folder directly; with no folders it takes the first place on the
// card.
int MobileFolderManage::_createTop() const { return _listTop() + int(listed().size()) * folderm::kManageRow; }
int MobileFolderManage::_recTop() const {
    return _createTop() + folderm::kManageRow + folderm::kManageGap + folderm::kManageLabel;
}
// Adding the scroll back cancels the one subtracted in _listTop, so the height stays the same
// wherever the page is scrolled. The wheel's limit depends on that.
int MobileFolderManage::_contentHeight() const {
    return _recTop() + int(_scroll) + 2 * folderm::kManageRow + folderm::kManageGap;
}

// The index is not checked against the list. An index equal to the folder count gives the place of
// the create row.
QRect MobileFolderManage::rowRect(int index) const {
    return QRect(folderm::kManageSide, _listTop() + index * folderm::kManageRow, width() - 2 * folderm::kManageSide,
                 folderm::kManageRow);
}
QRect MobileFolderManage::gripRect(int index) const {
    const QRect r = rowRect(index);
    return QRect(r.right() - folderm::kManageButton, r.top(), folderm::kManageButton, r.height());
}
// Moving the grip box left by exactly its own width puts the two side by side with no overlap, so
// a point belongs to one of them at most.
QRect MobileFolderManage::trashRect(int index) const { return gripRect(index).translated(-folderm::kManageButton, 0); }
QRect MobileFolderManage::createRect() const {
    return QRect(folderm::kManageSide, _createTop(), width() - 2 * folderm::kManageSide, folderm::kManageRow);
}
// The width is measured from the translated label in the font it is painted with, plus 14 on each
// side, so the button and its tap area fit the label in each language.
QRect MobileFolderManage::addRect(int rec) const {
    const int top = _recTop() + rec * folderm::kManageRow;
    const int w = QFontMetrics(mobile_folder_manage::pageFont(13, 600)).horizontalAdvance(l10n::tr("Добавить")) + 28;
    return QRect(width() - folderm::kManageSide - 12 - w, top + (folderm::kManageRow - 30) / 2, w, 30);
}
// The scroll is left out on purpose: the header bar stays in place while the page moves under it.
QRect MobileFolderManage::backRect() const {
    return QRect(6, int(mobileTopInset(this)) + (folderm::kManageBar - 40) / 2, 40, 40);
}

// Valid only during a drag, since it reads _drag and _dragDy. With three folders, row 0 dragged
// down by 1.2 row heights has its middle about 1.7 rows below the list's top, which rounds down to
// index 1.
int MobileFolderManage::_dropIndex() const {
    // The row lands where its middle is now.
    const double mid = rowRect(_drag).center().y() + _dragDy;
    const int n = int(listed().size());
    // The inner max keeps the upper bound from falling to -1 on an empty list, because std::clamp
    // needs a lower bound that is not above the upper one.
    return std::clamp(int(std::floor((mid - _listTop()) / folderm::kManageRow)), 0, std::max(0, n - 1));
}

// The index goes straight into the list of recommended folders, so it must be one of its
// positions, 0 or 1.
void MobileFolderManage::_add(int rec) {
    const mobile_folder_manage::Rec &r = mobile_folder_manage::recs()[rec];
    const QString name = QString::fromUtf8(r.name);
    _state.createFolder(
        name,
        {.color = QString::fromLatin1(folderm::kRecColor), .emoji = QString::fromUtf8(r.emoji), .types = r.types});
    _state.showToast(l10n::tr("Папка добавлена") + QStringLiteral(": ") + l10n::tr(name));
}

// The order of painting is the stacking order: the cards and resting rows first, then the dragged
// row, and the header bar last so that it covers whatever has scrolled under it.
void MobileFolderManage::paintEvent(QPaintEvent *) {
    using namespace mobile_folder_manage;
    const ThemeTokens &t = *_state.tokens();
    const MobileTokens m(t);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), mobileBackground(t));
    const QList<Folder> folders = listed();
    const int side = folderm::kManageSide;
    // The intro.
    const int introTop = int(mobileTopInset(this)) + folderm::kManageBar - int(_scroll);
    p.setPen(t.text);
    p.setFont(pageFont(folderm::kManageIntroEmoji));
    p.drawText(QRect(0, introTop + 8, width(), 70), Qt::AlignCenter, QStringLiteral("🗂️"));
    p.setPen(t.dim);
    p.setFont(pageFont(14));
    p.drawText(QRect(side + 12, introTop + 80, width() - 2 * side - 24, 60), Qt::AlignHCenter | Qt::TextWordWrap,
               l10n::tr("Создавайте папки для разных групп чатов и быстро переключайтесь между ними."));
    // `bottom` is the top edge of the card below. The text sits at the lower end of the band above
    // it and stops 6 pixels short of the card.
    const auto label = [&](int bottom, const QString &text) {
        p.setPen(t.accent);
        p.setFont(pageFont(12.5, 700));
        p.drawText(QRect(side + 4, bottom - folderm::kManageLabel, width(), folderm::kManageLabel - 6),
                   Qt::AlignLeft | Qt::AlignBottom, text.toUpper());
    };
    // My folders: the list and the create row on one card.
    label(_listTop(), l10n::tr("Мои папки"));
    // The extra row is the create row, which shares this card.
    const QRect card1(side, _listTop(), width() - 2 * side, int(folders.size() + 1) * folderm::kManageRow);
    p.setPen(Qt::NoPen);
    p.setBrush(m.mCardBg);
    p.drawRoundedRect(card1, folderm::kManageCardRadius, folderm::kManageCardRadius);
    // `dy` shifts the row from its resting place, and each part drawn must take the shift. A
    // shifted row goes without its divider, as does the first row, which has nothing above it.
    const auto drawRow = [&](int i, const Folder &f, double dy) {
        const QRect r = rowRect(i).translated(0, int(dy));
        if (i > 0 && dy == 0) p.fillRect(QRect(r.left() + 14, r.top(), r.width() - 14, 1), t.border);
        QColor tile(f.color);
        tile.setAlphaF(folderm::kManageTileAlpha);
        const QRect box(r.left() + 12, r.center().y() - folderm::kManageTile / 2, folderm::kManageTile,
                        folderm::kManageTile);
        p.setPen(Qt::NoPen);
        p.setBrush(tile);
        p.drawRoundedRect(box, folderm::kManageTileRadius, folderm::kManageTileRadius);
        p.setPen(t.text);
        p.setFont(pageFont(18));
        p.drawText(box, Qt::AlignCenter, f.emoji);
        const int textLeft = box.right() + 12;
        // Only the horizontal position of the trash box is used here, so it needs no shift by
        // `dy`.
        const int textW = trashRect(i).left() - textLeft - 4;
        p.setFont(pageFont(15, 600));
        p.drawText(QRect(textLeft, r.top() + 9, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(l10n::folderLabel(f.name), Qt::ElideRight, textW));
        p.setPen(t.dim);
        p.setFont(pageFont(13));
        p.drawText(QRect(textLeft, r.top() + 30, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   countLabel(_state.chatsForFolder(f.id).size()));
        const auto icon = [&](const QRect &area, const QString &path, const QColor &color) {
            const QRectF i(area.center().x() - 10 + 0.5, area.center().y() - 10 + 0.5, 20, 20);
            SvgIcon::paintStroked(p, i, path, color, 1.9);
        };
        icon(trashRect(i).translated(0, int(dy)), kTrash, folderm::kDanger);
        icon(gripRect(i).translated(0, int(dy)), kGrip, t.faint);
    };
    // The dragged row is left out and its place stays empty, because the other rows do not move
    // aside during a drag.
    for (int i = 0; i < folders.size(); ++i)
        if (i != _drag) drawRow(i, folders[i], 0);
    // The create row.
    const QRect create = createRect();
    // The line separates the create row from the last folder, so an empty list needs none.
    if (!folders.isEmpty()) p.fillRect(QRect(create.left() + 14, create.top(), create.width() - 14, 1), t.border);
    const QRectF dot(create.left() + 12 + 7, create.center().y() - 12, 24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(t.accent);
    p.drawEllipse(dot);
    SvgIcon::paintStroked(p, dot.adjusted(5, 5, -5, -5), kPlus, folderm::kPlusInk, 2.4);
    p.setPen(t.accentText);
    p.setFont(pageFont(15, 600));
    p.drawText(QRect(create.left() + 62, create.top(), create.width() - 70, create.height()),
               Qt::AlignLeft | Qt::AlignVCenter, l10n::tr("Создать новую папку"));
    // Drawn after the create row so that it floats above the whole card. The upper bound matters
    // because the folder list can shrink during a drag, and nothing resets _drag when it does.
    if (_drag >= 0 && _drag < folders.size()) drawRow(_drag, folders[_drag], _dragDy);
    // Recommended.
    label(_recTop(), l10n::tr("Рекомендуемые"));
    const QRect card2(side, _recTop(), width() - 2 * side, 2 * folderm::kManageRow);
    p.setPen(Qt::NoPen);
    p.setBrush(m.mCardBg);
    p.drawRoundedRect(card2, folderm::kManageCardRadius, folderm::kManageCardRadius);
    for (int i = 0; i < recs().size(); ++i) {
        const Rec &r = recs()[i];
        const int top = _recTop() + i * folderm::kManageRow;
        if (i > 0) p.fillRect(QRect(side + 14, top, card2.width() - 14, 1), t.border);
        const QRect add = addRect(i);
        // The 24 is the text's inset of 14 plus a gap of 10 before the button.
        const int textW = add.left() - side - 24;
        p.setPen(t.text);
        p.setFont(pageFont(15, 600));
        p.drawText(QRect(side + 14, top + 9, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   l10n::tr(QString::fromUtf8(r.name)));
        p.setPen(t.dim);
        p.setFont(pageFont(13));
        p.drawText(
            QRect(side + 14, top + 30, textW, 18), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(p.font()).elidedText(l10n::tr(QString::fromUtf8(r.description)), Qt::ElideRight, textW));
        p.setPen(Qt::NoPen);
        p.setBrush(m.mAccentSoft);
        p.drawRoundedRect(add, 15, 15);
        p.setPen(t.accentText);
        p.setFont(pageFont(13, 600));
        p.drawText(add, Qt::AlignCenter, l10n::tr("Добавить"));
    }
    // The header bar over the page.
    const int barTop = int(mobileTopInset(this));
    p.fillRect(QRect(0, 0, width(), barTop + folderm::kManageBar), mobileBackground(t));
    p.fillRect(QRect(0, barTop + folderm::kManageBar - 1, width(), 1), t.border);
    const QRect back = backRect();
    SvgIcon::paintStroked(p, QRectF(back.center().x() - 11, back.center().y() - 11, 22, 22), kBack, t.accentText, 2.2);
    p.setPen(t.text);
    p.setFont(pageFont(17, 700));
    // The same margin is taken on both sides to keep the title centred on the screen: the back box
    // ends at 45, so 49 pixels are left free left and right.
    p.drawText(QRect(back.right() + 4, barTop, width() - 2 * (back.right() + 4), folderm::kManageBar), Qt::AlignCenter,
               l10n::tr("Папки с чатами"));
}

// Everything from an earlier press is cleared first. The grip and the trash are tested before the
// row because both lie inside its box, and the row would otherwise take their taps.
void MobileFolderManage::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    _pressAt = at;
    _press = Press::none;
    _pressIndex = -1;
    _drag = -1;
    _dragDy = 0;
    if (backRect().contains(at)) {
        _press = Press::back;
        return;
    }
    // Rows that have scrolled under the header bar still have boxes there, so presses on the bar
    // must stop here.
    if (at.y() < int(mobileTopInset(this)) + folderm::kManageBar) return;
    const int n = int(listed().size());
    for (int i = 0; i < n; ++i) {
        // A drag starts at once from the grip, and only there.
        if (gripRect(i).contains(at)) {
            _drag = i;
            update();
            return;
        }
        if (trashRect(i).contains(at)) {
            _press = Press::trash;
            _pressIndex = i;
            return;
        }
        if (rowRect(i).contains(at)) {
            _press = Press::row;
            _pressIndex = i;
            return;
        }
    }
    if (createRect().contains(at)) _press = Press::create;
    for (int i = 0; i < 2; ++i)
        if (addRect(i).contains(at)) {
            _press = Press::add;
            _pressIndex = i;
        }
}

void MobileFolderManage::mouseMoveEvent(QMouseEvent *event) {
    // Without a drag a move changes nothing; the other targets are checked again on release.
    if (_drag < 0) return;
    _dragDy = event->position().y() - _pressAt.y();
    update();
}

void MobileFolderManage::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    if (_drag >= 0) {
        _dragDy = event->position().y() - _pressAt.y();
        const int from = _drag;
        // This must come before the reset below, because _dropIndex works from _drag and _dragDy.
        const int to = _dropIndex();
        _drag = -1;
        _dragDy = 0;
        update();
        // The list holds the all-chats folder first: both places move one down.
        if (to != from) _state.reorderFolders(from + 1, to + 1);
        return;
    }
    // The press is copied and cleared before any action runs, since a callback may close this
    // screen.
    const Press press = _press;
    const int index = _pressIndex;
    _press = Press::none;
    // The list is read afresh because it may have changed since the press, which is why the row
    // and trash cases check the index against its size.
    const QList<Folder> folders = listed();
    switch (press) {
    case Press::back:
        if (backRect().contains(at) && _args.onClose) _args.onClose();
        break;
    case Press::row:
        if (index < folders.size() && rowRect(index).contains(at) && _args.onOpen) _args.onOpen(folders[index].id);
        break;
    case Press::trash:
        if (index < folders.size() && trashRect(index).contains(at)) {
            // The copy keeps the name for the toast once the folder is deleted.
            const Folder f = folders[index];
            _state.deleteFolder(f.id);
            _state.showToast(l10n::tr("Папка удалена") + QStringLiteral(": ") + l10n::folderLabel(f.name));
        }
        break;
    case Press::create:
        if (createRect().contains(at)) {
            // The new folder's id comes from the returned value, so the editor can open on it at
            // once.
            const Folder f = _state.createFolder(l10n::tr("Новая папка"));
            if (_args.onOpen) _args.onOpen(f.id);
        }
        break;
    case Press::add:
        if (addRect(index).contains(at)) _add(index);
        break;
    case Press::none: break;
    }
}

void MobileFolderManage::wheelEvent(QWheelEvent *event) {
    // A standard wheel notch reports 120, so it scrolls 60 pixels. A page shorter than the widget
    // has a limit of 0 and stays at the top.
    _scroll =
        std::clamp(_scroll - event->angleDelta().y() / 2.0, 0.0, std::max(0.0, double(_contentHeight() - height())));
    update();
}
