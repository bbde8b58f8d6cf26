#pragma once
// The painted parts of the user multi-picker: the chips of the picked users and the rows of the
// search hits with their check circles (or the one status line while there are none).

#include "features/modals/chat_admin/admin_rules.h"
#include "widgets/virtual_list.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class TokenSource;

namespace chatadmin {

inline constexpr int kHitElement = 1;

class HitRows : public RowSource {
public:
    /// Takes the hits on show, the picked users and the status line shown while there is no hit;
    /// the hits and their users must stay while the rows are read.
    void setData(const std::vector<const UserResult *> *hits, const PickedUsers *picked, QString status);
    const UserResult *hitAt(int row) const;
    double contentHeight() const;

    int rowCount() const override;
    QString rowKey(int row) const override;
    quint64 rowVersion(int row) const override;
    double estimateHeight(int row, double width) const override;
    RowLayout layoutRow(int row, double width) override;
    void paintRow(QPainter &painter, int row, const QRectF &rect, const RowLayout &layout,
                  const RowPaintState &state) override;
    QString rowAccessibleName(int row) const override;

private:
    const std::vector<const UserResult *> *_hits = nullptr;
    const PickedUsers *_picked = nullptr;
    QString _status;
};

/// The picked users as wrapped pills in picking order; a tap on one calls `onTap` with its id.
class ChipFlow : public QWidget {
public:
    ChipFlow(TokenSource &tokens, std::function<void(const QString &id)> onTap, QWidget *parent = nullptr);
    void setUsers(const QList<UserResult> &users);
    /// The chips' boxes at the current width, in picking order.
    QList<QRectF> chipRects(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    /// The chips laid out for one width: their boxes and their names as shown.
    struct Layout {
        QList<QRectF> rects;
        QStringList names;  // elided to their boxes
    };
    /// The layout at `width`, kept until the users or the font scale change: the page asks for
    /// the height on every change of its rows, and shaping fifty names each time cost more than
    /// painting the rows. Names keep their measured widths across changes of the users.
    const Layout &_layoutFor(int width) const;
    int _chipAt(QPointF pos) const;

    TokenSource &_tokens;
    std::function<void(const QString &)> _onTap;
    QList<UserResult> _users;
    mutable QHash<int, Layout> _layouts;       // by width, at _scale
    mutable QHash<QString, double> _advances;  // name -> its width at _scale
    mutable double _scale = 0;
    int _pressed = -1;
};

}  // namespace chatadmin
