#pragma once
// StoryMenu: the story card's menu, a sheet along the card's bottom over a dimming backdrop.
// Own stories offer pin or unpin and, for the user's own (not a channel's), the archive; other
// people's offer a report, which asks for a reason first. Every row but "Пожаловаться" runs the
// close action before its operation; the close action hides the menu and resumes the story.

#include "models/story.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class AppState;

struct StoryMenuArgs {
    bool mine = false;
    StorySlide slide{};
    bool archive = false;  // the open author is the signed-in user
    std::function<void()> close{};
};

namespace story_menu {
struct Reason {
    QString code;   // sent to the server
    QString label;  // translated
};
/// The report reasons, in their order.
QList<Reason> reasons();
}  // namespace story_menu

class StoryMenuRow : public QWidget {
public:
    StoryMenuRow(QString label, bool danger, bool heading, std::function<void()> onTap, QWidget *parent);
    const QString &label() const { return _label; }
    bool danger() const { return _danger; }
    bool heading() const { return _heading; }
    void tap();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _label;
    bool _danger;
    bool _heading;
    std::function<void()> _onTap;
    bool _hovered = false;
    bool _pressed = false;
};

class StoryMenu : public QWidget {
public:
    StoryMenu(AppState &state, StoryMenuArgs args, QWidget *parent);
    QList<StoryMenuRow *> rows() const { return _rows; }
    /// The rows' labels, headings included, top to bottom.
    QStringList labels() const;
    bool reporting() const { return _reporting; }
    QRectF sheetRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _build();
    void _row(const QString &label, std::function<void()> onTap, bool danger = false, bool heading = false);
    void _layout();

    AppState &_state;
    StoryMenuArgs _args;
    bool _reporting = false;
    bool _pressedOutside = false;
    QList<StoryMenuRow *> _rows;
};
