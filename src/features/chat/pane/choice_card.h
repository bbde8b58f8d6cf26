#pragma once
// The pane's small question card: a title over a column of full-width choices, on a dimmed
// backdrop over the window's root overlay. The delete choice of messages and the confirmation of
// a chat's deletion ask with it.

#include "features/chat/pane/dialog_button.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class AppState;

struct CardChoice {
    QString label;       // shown as it stands
    QString objectName;  // of the button, for tests
    DialogButton::Look look = DialogButton::Look::plain;
    std::function<void()> run;  // none: the choice only closes the card
};

/// Shows the card `title` with `choices` top to bottom over the window of `context`, drawn with
/// the tokens of `state` (null: the state found from `context`). A choice closes the card first
/// and then runs; a tap on the backdrop only closes it. Returns the entry.
QWidget *showChoiceCard(QWidget *context, AppState *state, const QString &title, QList<CardChoice> choices);
