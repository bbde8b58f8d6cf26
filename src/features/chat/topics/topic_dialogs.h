#pragma once
// The topic dialogs: the topics menu of a forum, the action menu of one topic, the topic editor
// and the delete confirmation. Each runs as a popup route of the window's root navigator over a
// rounded panel and acts on the chat that was open when it opened, through TopicsState only.
// A follow-up runs only while the view that opened the dialog is still shown.

#include "models/topics.h"
#include "widgets/dialog_top.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QMarginsF>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class GlassPanel;
class QLabel;
class QScrollArea;
class TokenSource;

/// What the action menu offers for a topic, from the open chat's page (none: no rights).
struct TopicActionRights {
    bool edit = false;      // "Изменить тему" and the close or open row
    bool remove = false;    // "Удалить тему"
    bool footnote = false;  // the general topic's note for managers

    bool operator==(const TopicActionRights &) const = default;
};
TopicActionRights topicActionRights(const std::optional<TopicsPage> &page, const TopicInfo &topic);

/// A title cut to the longest kept length, counted in user-perceived characters.
QString cutTopicTitle(const QString &title);

/// The icon choices of the editor, in order ("#" first for the general topic).
QStringList topicIconChoices(bool general);

/// Lets what lies under `w` show through it: no fill and transparent window and base brushes
/// (a scroll area, its viewport and its content, over a panel that paints the fill).
void clearFill(QWidget *w);

/// The dialog frame: a barrier in the theme's scrim colour and a centred panel with the title
/// over the content, which scrolls when it does not fit. It pops its route with the value the
/// content finishes it with, or with nothing when dismissed (a press outside, Escape).
class TopicDialog : public QWidget {
    Q_OBJECT
public:
    TopicDialog(AppState &state, const QString &title, QMarginsF margins, double width, QWidget *parent = nullptr);

    void setContent(QWidget *content);
    QWidget *content() const { return _content; }
    QString title() const { return _title; }
    QRect panelRect() const;
    void finish(const QVariant &result);
    /// Sizes the panel again for content whose height changed.
    void relayout() { _layout(); }

Q_SIGNALS:
    void finished(const QVariant &result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _layout();

    AppState &_state;
    QString _title;
    QMarginsF _margins;
    double _width;
    QWidget *_avoid = nullptr;  // keeps the panel above an on-screen keyboard
    DialogTop _top;             // the panel keeps its top while its content grows and shrinks
    GlassPanel *_panel = nullptr;
    QWidget *_column = nullptr;
    QLabel *_titleLabel = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_content = nullptr;
    bool _done = false;
};

/// Opens a dialog on the window of `context`; the builder makes its content. Completes with the
/// value it was finished with (invalid when dismissed, or when there is no navigator).
QCoro::Task<QVariant> _topicDialog(QWidget *context, AppState &state, QString title,
                                   std::function<QWidget *(TopicDialog &)> content,
                                   QMarginsF margins = QMarginsF(10, 16, 10, 10), double width = 360);

/// The dialogs' button: 42 px, filled with `color` (the accent by default), a white bold label.
/// It fires on press and never takes the focus, so the editor's field keeps it.
QWidget *_topicButton(AppState &state, const QString &label, std::function<void()> action,
                      std::optional<QColor> color = std::nullopt);

/// The topics menu of the open forum: "Новая тема" (with the right to create), "Информация о
/// группе", "Медиа «Общей»".
QCoro::Task<> showTopicsMenu(QWidget *context);
/// The action menu of `topic` (the page's general record for the general topic).
QCoro::Task<> showTopicActions(QWidget *context, TopicInfo topic);
/// The editor: a new topic without `topic`, the general topic for an empty id. True when saved.
QCoro::Task<bool> showTopicEditor(QWidget *context, std::optional<TopicInfo> topic);
/// The delete confirmation; true when "Удалить" was pressed.
QCoro::Task<bool> confirmTopicDelete(QWidget *context, AppState &state, QString title);
