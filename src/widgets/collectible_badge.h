#pragma once
// CollectibleBadge: the chip of a collectible handle: a blue-to-violet pill with a star and,
// when the handle is not empty, "@" and the bare handle.

#include <QWidget>

class CollectibleBadge : public QWidget {
public:
    explicit CollectibleBadge(QString handle, QWidget *parent = nullptr);

    /// What the chip says: "✦", or "✦" and "@handle".
    QString label() const;
    const QString &bare() const { return _bare; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _bare;
};
