#pragma once
// The report sheet: over the whole window while the state holds a report draft, the user picks a
// reason, may add a comment, and files the report through the account controller. The root's
// layer makes it (moderation.h); tests drive it directly.

#include "models/moderation.h"
#include "state/app_state_records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class AppState;
class QLabel;
class QScrollArea;
class StaffTextArea;
struct ThemeTokens;

namespace moderation {
class ModerationButton;
}

class ReportSheet : public QWidget {
public:
    explicit ReportSheet(AppState &state, QWidget *parent = nullptr);

    /// The chosen reason code, or none.
    const std::optional<QString> &reason() const { return _reason; }
    bool isSending() const { return _sending; }
    StaffTextArea *comment() const { return _comment; }
    moderation::ModerationButton *sendButton() const { return _sendButton; }
    /// The panel the content sits in (at most 440 wide and 86 % of the window high).
    QWidget *panel() const { return _panel; }
    /// The chip of a reason code, or null.
    QWidget *chip(const QString &code) const { return _chips.value(code); }
    /// The snapshot box, or null while the draft has no snapshot to show.
    QWidget *snapshotBox() const;
    QLabel *titleLabel() const { return _title; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Slice {
        std::optional<ReportDraft> draft;
        int localeVersion = 0;
        bool operator==(const Slice &) const = default;
    };
    static Slice _select(const AppState &state);
    void _build();
    void _refresh();
    void _choose(const QString &code);
    void _placePanel();
    QCoro::Task<> _send();

    AppState &_state;
    std::optional<ReportDraft> _draft;
    std::optional<QString> _reason;
    bool _sending = false;

    QWidget *_panel = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_content = nullptr;
    QLabel *_heading = nullptr;
    QLabel *_title = nullptr;
    QLabel *_notice = nullptr;
    QScrollArea *_snapshot = nullptr;
    QLabel *_snapshotText = nullptr;
    QWidget *_chipRow = nullptr;
    QHash<QString, QWidget *> _chips;
    StaffTextArea *_comment = nullptr;
    moderation::ModerationButton *_sendButton = nullptr;
};
