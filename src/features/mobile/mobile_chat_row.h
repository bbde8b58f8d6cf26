#pragma once
// MobileChatRow: one row of the phone chat list as a pure layout and paint step, so that the
// list paints thousands of rows without a widget each: avatar with the online dot, name with the
// verified badge, mute bell, checks and time, then the typing, draft or preview line with the
// mention mark and the unread badge or pin mark. The home's row source calls it.

#include "features/chat/sidebar/chat_row_face.h"
#include "models/chat.h"
#include "widgets/virtual_list.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <memory>

class RowTextCache;
struct ThemeTokens;

class MobileChatRow {
public:
    /// The row's size preset: avatar, top padding and initials size.
    struct Variant {
        double avatar = 50;
        double topPad = 8;
        double initials = 18;
        bool operator==(const Variant &) const = default;
    };
    /// 0, 1 or 2 (the appearance style preset); any other value counts as 1.
    static Variant variantOf(qint64 variant);

    struct Input {
        Chat chat;
        ChatRowFacts facts;  // saved, typing, draftPreview, previewLine (or the stored preview), checks
        qint64 variant = 1;
        bool showPin = true;  // false inside the pinned card
        bool divider = true;  // false for the last row of a card
        bool operator==(const Input &) const = default;
    };

    /// What paint reads, made once per (version, width).
    struct Layout : RowPaintData {
        ChatRowFace face;
        Variant variant;
        double height = 0;
        QRectF avatar;
        QString avatarAv, avatarTxt;
        QRectF dot;    // empty: offline
        QString name;  // elided
        QRectF nameRect;
        QRectF verifiedRect;  // empty: not verified
        bool community = false;
        QRectF bellRect;  // empty: not muted
        QRectF checkRect;
        QRectF timeRect;
        QString preview;  // elided, the draft mark left out
        QRectF previewRect;
        QRectF mentionRect;
        QRectF badgeRect;  // empty: no unread messages
        QRectF pinRect;    // empty: no pin mark
        bool divider = true;
        QRectF dividerLine;
    };

    static double heightFor(qint64 variant);
    /// Changes with everything the row shows.
    static quint64 version(const Input &input);
    static std::shared_ptr<const Layout> layout(const Input &input, double width, RowTextCache &texts);
    /// Paints the row at `origin` (its top-left), its press fill when `pressed`, and `photo` in place
    /// of the gradient avatar when it is there.
    static void paint(QPainter &painter, QPointF origin, const Layout &layout, const ThemeTokens &tokens, bool pressed,
                      const QImage &photo = QImage());

    // The row's colours: fixed white alphas in the dark theme, the theme's own in the light one.
    static QColor dim(const ThemeTokens &tokens);
    static QColor faint(const ThemeTokens &tokens);
    static QColor line(const ThemeTokens &tokens);
    /// The unread badge's fill and text.
    static std::pair<QColor, QColor> badgeColors(const ThemeTokens &tokens, bool muted);
};
