#pragma once
// "Мои жалобы": what became of the reports and support requests the user filed, one card per
// report with its status pill and the staff answer. The screen only reads.

#include "features/moderation/moderation_parts.h"
#include "models/moderation.h"

#include <QColor>

class MyReportsScreen : public moderation::ModerationListScreen {
public:
    explicit MyReportsScreen(AppState &state, QWidget *parent = nullptr);

    /// The pill of a status: its label and colour ("open" the accent text, "action" orange, any
    /// other green with "clear" labelled and other texts shown raw).
    struct Status {
        QString label;
        QColor colour;
        bool operator==(const Status &) const = default;
    };
    static Status statusOf(const QString &status, const ThemeTokens &tokens);

protected:
    bool _fill(const ThemeTokens &tokens, QWidget *list, QVBoxLayout *column) override;
    const char *_emptyText() const override { return "Жалоб пока нет"; }

private:
    QList<MyReport> _reports;
};
