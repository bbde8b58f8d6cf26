#pragma once
// StoryPeoplePicker: the panel in which the user ticks people for a story audience (the viewers
// of a story for selected people, or the close-friends list). It lists the direct chats with
// people, filters them by name and hands the ticked user ids to its owner, which removes it.

#include "widgets/virtual_list.h"

#include <QLineEdit>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppState;
struct Chat;

namespace story_kit {
class StoryControl;
}

class StoryPeoplePicker : public QWidget {
    Q_OBJECT
public:
    /// `title` is already translated. `onDone` gets the ticked ids ("Готово", in ticking order) or
    /// nothing ("Отмена").
    StoryPeoplePicker(AppState &state, QString title, QStringList initialIds,
                      std::function<void(std::optional<QStringList>)> onDone, QWidget *parent = nullptr);
    ~StoryPeoplePicker() override;

    /// The ticked ids in the order they were ticked.
    const QStringList &picked() const { return _picked; }
    /// The peer ids of the rows shown now.
    QStringList shownIds() const;
    /// Ticks or unticks the person `peerId` (a row's tap).
    void toggle(const QString &peerId);
    QLineEdit *search() const { return _search; }
    VirtualList *list() const { return _list; }
    bool showsEmptyText() const;
    void finish(bool done);

    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    class Rows;
    void _layout();

    AppState &_state;
    QString _title;
    std::function<void(std::optional<QStringList>)> _onDone;
    QStringList _picked;  // an ordered set
    QList<Chat> _candidates;
    std::unique_ptr<Rows> _rows;
    QLineEdit *_search = nullptr;
    VirtualList *_list = nullptr;
    story_kit::StoryControl *_cancel = nullptr;
    story_kit::StoryControl *_done = nullptr;
    bool _finished = false;
};
