#pragma once
// The staff screens' top bar and its text action, as the release-notes screen uses them. The
// moderation screens grow this kit; until then it holds these two.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

struct ThemeTokens;

/// The top bar of a staff screen. Wide: the title (24, 700) taking the free width, then
/// `actions`; `onBack` is not shown. Compact: a 40-high bar with the title (17, 600) centred and
/// 96 kept free on each side, a back chevron at the left when `onBack` is given, the actions at the
/// right. Both: the header background with a bottom hairline of 0.5.
QWidget *staffNavBar(QWidget *context, const ThemeTokens &tokens, const QString &title, QList<QWidget *> actions,
                     std::function<void()> onBack, bool wide);

/// A text action of the bar: 15, weight 500, one line, in the accent text colour or, when `quiet`,
/// in the soft colour; the tap area reaches 10 beyond the text on every side.
QWidget *staffBarAction(const ThemeTokens &tokens, const QString &text, std::function<void()> onTap,
                        bool quiet = false);
