#pragma once
// "Администрирование": the overlay meant to host the service's administration panel. The panel
// opens in the browser instead, and nothing opens this overlay with an address, so its frame is
// an empty placeholder that only keeps the address; without one the overlay says so.

#include "features/moderation/moderation_parts.h"

#include <QPointer>
#include <QString>

/// The frame for the administration panel at `address`; it shows nothing of its own.
class StaffAdminFrame : public QWidget {
public:
    explicit StaffAdminFrame(QString address, QWidget *parent = nullptr);
    QString address() const { return _address; }

private:
    QString _address;
};

class StaffAdminScreen : public moderation::ModerationListScreen {
public:
    explicit StaffAdminScreen(AppState &state, QWidget *parent = nullptr);

protected:
    bool _fill(const ThemeTokens &tokens, QWidget *list, QVBoxLayout *column) override;
    const char *_emptyText() const override { return "Не удалось открыть админ-панель"; }

private:
    QString _address;
    QPointer<StaffAdminFrame> _frame;
};
