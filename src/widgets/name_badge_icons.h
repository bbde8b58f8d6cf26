#pragma once
// The award badges that can follow a name: the fixed catalogue and NameBadgeIcons, the row of a
// user's badges (plain images, or shining BadgeSheens when animated), each with its hover text.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class BadgeSheen;
class SheenClock;
class TokenSource;

struct NameBadge {
    QString id;
    QString hoverText;  // Russian source text, shown through l10n::tr
    QString asset;
    QColor shine;
};

/// The catalogue in its fixed order.
const QList<NameBadge> &nameBadgeCatalogue();
/// The catalogue entry of `id`, or nullptr.
const NameBadge *findNameBadge(const QString &id);

class NameBadgeIcons : public QWidget {
public:
    static constexpr double kIndent = 3;

    /// One badge per known id of `nameBadges`, in order (unknown ids show nothing, repeated ones
    /// repeat). `clock` is for tests; none uses Qt timers.
    NameBadgeIcons(TokenSource &tokens, QStringList nameBadges, double size, bool animated, QWidget *parent = nullptr,
                   SheenClock *clock = nullptr);

    /// Passed on to the shining badges.
    void setMotionReduced(bool reduced);
    int badgeCount() const { return int(_badges.size()); }
    const QList<QWidget *> &badges() const { return _badges; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    double _size;
    QList<QWidget *> _badges;
    QList<BadgeSheen *> _sheens;
};
