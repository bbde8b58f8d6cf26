#pragma once
// The dialog for adding people to a running call: the direct chats whose peers are not in the
// call, each picked or unpicked by a tap, and the add button that invites the picked ones. The
// shells place it while the state's invite flag is up; the picked set lives while it is open.

#include "models/call_records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class AppState;
class QScrollArea;

class CallInvitePicker : public QWidget {
public:
    explicit CallInvitePicker(AppState &state, QWidget *parent = nullptr);

    /// The picked chat ids, in the order of the candidates.
    QStringList selected() const;
    /// "Добавить", or "Добавить (N)" with N picked.
    QString addLabel() const;
    bool canAdd() const { return !_selected.isEmpty(); }
    /// The panel's rectangle (taps outside it close the picker).
    QRect panelRect() const;

    void _toggle(const QString &chatId);
    void _add();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refresh();
    void _rebuildRows();
    void _layout();

    AppState &_state;
    QList<Person> _people;
    QSet<QString> _selected;
    QWidget *_header;
    QWidget *_close;
    QScrollArea *_scroll;
    QWidget *_column;
    QWidget *_empty;
    QList<QWidget *> _rows;
    QWidget *_cancel;
    QWidget *_addButton;
};
