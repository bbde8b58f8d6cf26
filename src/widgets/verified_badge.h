#pragma once
// VerifiedBadge: the mark after a verified user's name (a check in an accent circle) or an
// official community's (the community badge image). An interactive badge shows its title on
// hover and opens an info popup on click; a window holds at most one such popup.

#include <QWidget>

class HoverTip;
class QPainter;
class TokenSource;

class VerifiedBadge : public QWidget {
public:
    static constexpr auto kCommunityAsset = "assets/badges/mirel_chat.png";
    static constexpr auto kCheckPath = "M20 6 9 17l-5-5";

    VerifiedBadge(TokenSource &tokens, double size, bool community, bool interactive, QWidget *parent = nullptr);

    bool isCommunity() const { return _community; }
    /// The title: "Официальное сообщество" or "Верифицированный пользователь", translated.
    QString title() const;
    /// The popup's body text, translated.
    QString body() const;

    /// Opens this badge's info popup in its window, replacing any popup open there.
    void openInfo();
    /// The info popup open in `window`, or nullptr.
    static QWidget *openInfoIn(const QWidget *window);

    QSize sizeHint() const override;
    /// The side of a badge of `size`: the community form is drawn a little larger.
    static double sideFor(double size, bool community);
    /// Paints the badge with its top-left corner at `topLeft`, for views that paint their rows.
    static void paint(QPainter &painter, QPointF topLeft, double size, bool community, const QColor &accent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TokenSource &_tokens;
    double _size;
    bool _community;
    bool _interactive;
};
