#pragma once
// UsernameList: a user's handle with the user's further handles underneath ("а также @a, @b").

#include "util/text_style.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class TextBlock;

class UsernameList : public QWidget {
public:
    UsernameList(QString user, QStringList others, TextStyle style, TextStyle extraStyle,
                 std::function<void()> onTap = {}, QWidget *parent = nullptr);

    /// "@user", or empty.
    QString mainText() const;
    /// The translated "а также" and the further handles, or empty when there are none.
    QString extraText() const;
    bool isEmpty() const { return mainText().isEmpty() && extraText().isEmpty(); }
    /// Re-reads the translated caption (call when the language changes).
    void refresh();

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _extraHandles() const;

    QString _user;
    QStringList _others;
    std::function<void()> _onTap;
    TextBlock *_main;
    TextBlock *_extra;
};
