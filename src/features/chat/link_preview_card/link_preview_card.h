#pragma once
// LinkPreviewCard: what the server found at a message's first link, drawn under the message
// text as a block of the painted row. A general card shows the site, title, description and a
// picture from the service's own media storage; a link to one of the app's public chats shows a
// compact card with the chat's picture (or its first letter) and "Открыть в Hadrel Chat ›".
// The card lays itself out once for a width and paints from that layout; pictures come from the
// row's loader, so an arriving picture repaints without a new layout.

#include "models/lookup.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;
struct ThemeTokens;

class LinkPreviewCard {
public:
    /// Lays `preview` out at most `maxWidth` wide (never over 320) on the user's own bubble when
    /// `mine`, with text sizes scaled by `fontScale`.
    LinkPreviewCard(LinkPreview preview, bool mine, double maxWidth, double fontScale = 1.0);

    QSizeF size() const { return _size; }
    const LinkPreview &preview() const { return _preview; }
    /// The picture address the card shows (empty without one) and the width it is decoded at.
    const QString &pictureUrl() const { return _pictureUrl; }
    double pictureWidth() const;
    /// What a tap opens: the join preview of `slug` when it is set, else the confirmation of `url`.
    struct Tap {
        QString slug, url;
    };
    Tap tap() const;

    /// The drawn texts top to bottom (site, title lines, description lines, the open line).
    QStringList lines() const;
    QRectF pictureRect() const { return _picture; }
    QRectF avatarRect() const { return _avatar; }

    /// Paints at `at`. `picture` is the decoded picture (null while it loads or when it failed);
    /// `failed` says it failed, which an own-chat card shows as its letter square.
    void paint(QPainter &p, QPointF at, const ThemeTokens &tokens, const QImage &picture, bool failed) const;

    /// The picture address to load: a path on the service's own media storage ("/…", not "//…")
    /// made absolute; anything else, outside addresses included, gives none.
    static QString _imageUrl(const LinkPreview &preview);
    /// The letter of the own-chat square: the title's first user-perceived character in upper
    /// case, "?" for an empty title.
    static QString _fallbackLetter(const QString &title);
    /// The 42 × 42 letter square in the theme's accent colour.
    static void _fallbackAvatar(QPainter &p, const QRectF &box, const ThemeTokens &tokens, const QString &title);

private:
    struct Line {
        QString text;
        QPointF at;
        double size;
        int weight;
        int role;  // 0 site, 1 title, 2 description, 3 open line
    };

    LinkPreview _preview;
    bool _mine;
    double _fontScale;
    QString _pictureUrl;
    QSizeF _size;
    QRectF _picture;
    QRectF _avatar;
    QList<Line> _lines;
};
