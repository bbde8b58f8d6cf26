#pragma once
// "От модерации": the measures taken against the signed-in user, one card per notice, each with
// its appeal part. Cards are keyed by case, so a reload that adds or reorders notices keeps each
// typed appeal with its own case.

#include "features/moderation/moderation_parts.h"
#include "models/moderation.h"

#include <QHash>
#include <QPointer>

namespace moderation {
class AppealForm;
}

/// One notice: the action's plate and label, the end of the measure, the rule, and the appeal
/// part (the answer, "pending", or the form).
class NoticeCard : public QWidget {
public:
    enum class Appeal { open, pending, answered };
    /// The appeal state of a notice: answered when staff replied, pending when the user appealed.
    static Appeal appealOf(const StaffNoticeView &notice);

    NoticeCard(AppState &state, StaffNoticeView notice, QWidget *parent = nullptr);
    void setNotice(const StaffNoticeView &notice);
    const StaffNoticeView &notice() const { return _notice; }
    /// The form while the notice is open to an appeal, else null.
    moderation::AppealForm *form() const { return _form; }
    void applyTokens();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _build();

    AppState &_state;
    StaffNoticeView _notice;
    QWidget *_body = nullptr;
    moderation::AppealForm *_form = nullptr;
};

class StaffNoticesScreen : public moderation::ModerationListScreen {
public:
    explicit StaffNoticesScreen(AppState &state, QWidget *parent = nullptr);
    /// The cards in list order.
    QList<NoticeCard *> cards() const;

protected:
    bool _fill(const ThemeTokens &tokens, QWidget *list, QVBoxLayout *column) override;
    const char *_emptyText() const override { return "Сообщений нет"; }

private:
    QList<StaffNoticeView> _notices;
    QHash<QString, QPointer<NoticeCard>> _cards;
    QList<QPointer<NoticeCard>> _order;
};
