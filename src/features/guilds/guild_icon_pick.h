#pragma once
// pickGuildIcon: the guild menu's "Сменить иконку" (and the settings screen's icon button): a still
// picture from the user, cropped round, sent as the guild's new icon.

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

/// Picks a picture, lets the user crop it (round, aspect 1) and sends it; a cancel at either step
/// does nothing, a refused upload or update shows "Не удалось обновить". Nothing after the view
/// of `context` is gone.
QCoro::Task<> pickGuildIcon(QWidget *context, QString guildId);
