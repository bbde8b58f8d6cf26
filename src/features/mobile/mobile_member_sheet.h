#pragma once
// MobileMemberSheet: the phone layout's guild member sheet, a panel over the whole window with a
// back chevron (closes the sheet) and the title "Участники" above the guild's member list.

#include <QWidget>

class AppState;
class QLabel;

class MobileMemberSheet : public QWidget {
public:
    explicit MobileMemberSheet(AppState &state, QWidget *parent = nullptr);
    QWidget *list() const { return _list; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AppState &_state;
    QWidget *_back;
    QLabel *_title;
    QWidget *_list;
};
