/*
 * Builds the rows of the page that files a chat into folders, and paints one of its folder rows.
 * The builder turns the state's folders into row records whose actions read and write the state
 * when tapped, so the page keeps nothing of its own. The painter works only from the values handed
 * to it. folderNameRoom repeats the painter's horizontal arithmetic, so the two have to change
 * together.
 */
#include "features/chat/menus/folder_picker.h"

#include "features/chat/menus/chat_menu_metrics.h"
#include "features/chat/menus/menus_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/css.h"
#include "theme/theme_tokens.h"
#include "widgets/emoji_picture.h"
#include "widgets/svg_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace chat_menu {

namespace {

const char *const kBackIcon = "M15 6l-6 6 6 6";
const char *const kPlusIcon = "M12 5v14M5 12h14";
const char *const kTickIcon = "M6 12.5l4 4 8-9";

}  // namespace

QList<Row> _folderPickerPage(AppState &state, const QString &chatId, std::function<void()> back) {
    QList<Row> rows;
    rows.append({.kind = Row::Kind::back,
                 .icon = QString::fromLatin1(kBackIcon),
                 .label = QStringLiteral("Добавить в папку"),
                 .act = std::move(back),
                 .keepsOpen = true});
    rows.append({.kind = Row::Kind::divider});
    // The actions hold this bare pointer, so the state has to outlive the rows.
    AppState *s = &state;
    bool any = false;
    for (const Folder &folder : state.folders) {
        // Skipped before `any` is set, so a list that holds nothing but "all" still gets the hint.
        if (folder.id == QLatin1String("all")) continue;
        any = true;
        // Copies for the action, which runs long after the loop's reference is gone.
        const QString folderId = folder.id, name = folder.name;
        rows.append({.kind = Row::Kind::folder,
                     .label = folder.name,
                     // The membership as it is at the tap, not as it was when the page was built.
                     .act =
                         [s, folderId, chatId, name] {
                             // The wanted membership, not the present one: a chat already in the
                             // folder gives false, is taken out, and the toast says "Убрано из".
                             const bool in = !s->folderContainsChat(folderId, chatId);
                             s->setChatInFolder(folderId, chatId, in);
                             s->showToast((in ? l10n::tr("Добавлено в") : l10n::tr("Убрано из")) +
                                          QStringLiteral(" «") + name + QStringLiteral("»"));
                         },
                     .keepsOpen = true,
                     .folder = folder,
                     .ticked = state.folderContainsChat(folder.id, chatId)});
    }
    if (!any)
        rows.append({.kind = Row::Kind::hint, .label = QStringLiteral("Нет папок. Создайте папку в настройках.")});
    rows.append({.kind = Row::Kind::divider});
    rows.append({.icon = QString::fromLatin1(kPlusIcon), .label = QStringLiteral("Управление папками"), .act = [s] {
                     s->closeCtx();
                     s->openSettingsSub();
                 }});
    return rows;
}

double folderNameRoom(double width) {
    // Two gaps, one after the tile and one before the check. At a width of 240 the paddings leave
    // 220, from which the tile, both gaps and the check are taken.
    return width - 2 * menus::kItemPadX - kFolderTile - 2 * kFolderGap - kFolderCheck;
}

void paintFolderPickRow(QPainter &p, const QRectF &box, const Folder &folder, const QString &name, bool ticked,
                        const ThemeTokens &t) {
    const QRectF tile(box.left() + menus::kItemPadX, box.center().y() - kFolderTile / 2, kFolderTile, kFolderTile);
    QColor tint = Css::color(folder.color);
    // Scales the alpha the colour already has, so a half-transparent folder colour gives a tile
    // half as strong.
    tint.setAlphaF(tint.alphaF() * kFolderTint);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(tile, kFolderTileRadius, kFolderTileRadius);
    QFont emoji = p.font();
    emoji.setPixelSize(int(kFolderEmoji * t.fontScale));
    EmojiPicture::drawCentred(p, tile, folder.emoji, emoji, t.text);

    const QRectF check(box.right() - menus::kItemPadX - kFolderCheck, box.center().y() - kFolderCheck / 2, kFolderCheck,
                       kFolderCheck);
    if (ticked) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawEllipse(check);
        SvgIcon::paint(
            p, check.adjusted(3, 3, -3, -3),
            SvgIconArgs{
                .path = QString::fromLatin1(kTickIcon), .size = kFolderCheck - 6, .color = kTick, .strokeWidth = 2.2});
    } else {
        p.setPen(QPen(t.faint, kFolderCheckRing));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so drawing half its width inside keeps the ring's outer
        // edge where the filled disc's edge would be.
        const double inset = kFolderCheckRing / 2;
        p.drawEllipse(check.adjusted(inset, inset, -inset, -inset));
    }

    QFont label = p.font();
    label.setPixelSize(int(kFolderName * t.fontScale));
    p.setFont(label);
    p.setPen(t.text);
    const double x = tile.right() + kFolderGap;
    // The same span that folderNameRoom computes, from one gap after the tile to one gap before
    // the check.
    p.drawText(QRectF(x, box.top(), check.left() - kFolderGap - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               name);
}

}  // namespace chat_menu
