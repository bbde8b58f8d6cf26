#pragma once
// The limited-account screen: covers the window while the account's ban lies in the future. It
// explains the limit, offers an appeal of the first notice not yet appealed, a re-check of the
// account and the sign-out. It has no close control.

#include "models/moderation.h"

#include <QPointer>
#include <QWidget>

class AppState;
class KitForm;
class QLabel;
class QScrollArea;
class QVBoxLayout;

#include "features/moderation/appeal_form.h"

class AccountLimitedScreen : public QWidget {
public:
    explicit AccountLimitedScreen(AppState &state, QWidget *parent = nullptr);

    /// The explanation: the first notice's rule, else the default text.
    static QString explanation(const QList<StaffNoticeView> &notices);
    /// The notice the form appeals: the first one without an appeal, or null.
    static const StaffNoticeView *appealTarget(const QList<StaffNoticeView> &notices);

    QLabel *explanationLabel() const { return _explanation; }
    /// The appeal form, or null when every notice has an appeal.
    moderation::AppealForm *form() const { return _form; }
    KitForm *rows() const { return _rows; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Slice {
        QList<StaffNoticeView> notices;
        int localeVersion = 0;
        bool operator==(const Slice &) const = default;
    };
    static Slice _select(const AppState &state);
    void _build();
    void _placeContent();

    AppState &_state;
    QList<StaffNoticeView> _notices;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_column = nullptr;
    QPointer<QWidget> _content;
    QLabel *_explanation = nullptr;
    QPointer<moderation::AppealForm> _form;
    KitForm *_rows = nullptr;
};
