#pragma once
// The appeal form of one notice's case, shared by the notice cards and the limited-account
// screen: a text area and "Отправить апелляцию". The form belongs to its case: a screen whose
// target case changes makes a new form, so words written for one case never go to another.

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class AppState;
class StaffTextArea;
struct ThemeTokens;

namespace moderation {

class ModerationButton;

class AppealForm : public QWidget {
public:
    struct Args {
        const char *hint = "";  // Russian source text
        int minLines = 2;
        int maxLines = 4;
        bool onSurface = false;  // the field on the kit surface instead of the field fill
    };
    AppealForm(AppState &state, QString caseId, Args args, QWidget *parent = nullptr);

    const QString &caseId() const { return _caseId; }
    bool isSending() const { return _sending; }
    StaffTextArea *field() const { return _field; }
    ModerationButton *button() const { return _button; }
    /// Re-applies the colours of `tokens`.
    void applyTokens(const ThemeTokens &tokens);

private:
    QCoro::Task<> _send();

    AppState &_state;
    QString _caseId;
    Args _args;
    bool _sending = false;
    StaffTextArea *_field = nullptr;
    ModerationButton *_button = nullptr;
};

}  // namespace moderation
