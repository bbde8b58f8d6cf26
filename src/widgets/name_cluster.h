#pragma once
// NameCluster: a name with its marks on one centred line: the verified mark, the award badges
// and an optional emoji status, each centred on the text line. Headers, profiles and chat info
// show names through it.

#include "util/text_style.h"

#include <QStringList>
#include <QWidget>

class NameBadgeIcons;
class TokenSource;
class VerifiedBadge;

struct NameClusterArgs {
    QString name = {};
    TextStyle style = {};  // a style without a line height gets 1.25
    bool verified = false;
    QStringList nameBadges = {};
    bool community = false;
    double badgeSize = 16;
    QWidget *emojiStatus = nullptr;  // a ready view or none; the cluster takes it over
    bool animated = false;
    bool interactive = false;
};

class NameCluster : public QWidget {
public:
    static constexpr double kVerifiedIndent = 5;
    static constexpr double kStatusIndent = 6;
    static constexpr double kDefaultLineHeight = 1.25;

    NameCluster(TokenSource &tokens, NameClusterArgs args, QWidget *parent = nullptr);

    const QString &name() const { return _args.name; }
    /// Replaces the name and its style in place; the marks stay.
    void setName(const QString &name, const TextStyle &style);
    /// The marks shown, or nullptr when the cluster has none of that kind.
    VerifiedBadge *verifiedBadge() const { return _verified; }
    NameBadgeIcons *badgeIcons() const { return _badges; }
    QWidget *emojiStatus() const { return _args.emojiStatus; }
    /// Where the name is drawn, and the name as drawn (elided when the line is too narrow).
    QRectF nameRect() const { return _nameRect; }
    QString shownName() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double _lineHeight() const;
    double _marksWidth() const;
    void _layout();

    NameClusterArgs _args;
    VerifiedBadge *_verified = nullptr;
    NameBadgeIcons *_badges = nullptr;
    QRectF _nameRect;
};
