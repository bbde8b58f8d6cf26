#pragma once
// The guild views' shared kit: a guild's accent colour and its tints, and GuildDialog, the
// frame of the guild dialogs (the member menu, the role picker and the guild dialogs built on it).

#include "models/guild.h"

#include <QColor>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class AppState;
class GlassPanel;
class QGraphicsOpacityEffect;
class QScrollArea;
class QVBoxLayout;
struct ThemeTokens;

/// The guild's own "#RRGGBB" accent, else the theme's accent.
QColor guildAccent(const Guild &guild, const ThemeTokens &tokens);
/// The accent for text: mixed towards white by 0.3 in the dark theme, towards black by 0.12 in
/// the light one.
QColor guildAccentText(const Guild &guild, const ThemeTokens &tokens);
/// The accent at opacity 0.16 (dark) or 0.12 (light), for selected fills.
QColor guildAccentSoft(const Guild &guild, const ThemeTokens &tokens);

/// The text of a guild counter pill: with `at`, "@" below 2 and "@" + count otherwise; without,
/// the count below 100 and "99+" otherwise.
QString guildBadgeText(qint64 count, bool at);

/// A popup route of the window's root navigator: a barrier in the scrim colour (closing the
/// dialog when pressed, read by assistive technology under `barrierLabel`) with a centred glass
/// panel of min(width, window - 32) wide holding the content, which scrolls when the panel would
/// pass `maxHeightFraction` of the window's height. Fades in over 200 ms.
class GuildDialog : public QWidget {
public:
    GuildDialog(AppState &state, QString barrierLabel, double width, double maxHeightFraction = 1.0,
                QWidget *parent = nullptr);

    /// Takes `content` over; its height for the panel's inner width sizes the panel.
    void setContent(QWidget *content);
    QWidget *content() const { return _content; }
    const QString &barrierLabel() const { return _barrierLabel; }
    QRect panelRect() const;
    GlassPanel *panel() const { return _panel; }
    /// Pops the dialog's route the first time; later calls do nothing.
    void close();
    bool isClosed() const { return _closed; }
    /// Sizes the panel again after the content's height changed.
    void relayout() { _layout(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _layout();

    AppState &_state;
    QString _barrierLabel;
    double _width;
    double _maxHeightFraction;
    GlassPanel *_panel = nullptr;
    QScrollArea *_scroll = nullptr;
    QPointer<QWidget> _content;
    QGraphicsOpacityEffect *_panelOpacity = nullptr;
    QVariantAnimation _fade;
    bool _closed = false;
};

/// The content column of a guild dialog: widgets stacked `spacing` apart, with the column's
/// height for width (the frame sizes its panel by it).
class GuildDialogColumn : public QWidget {
public:
    explicit GuildDialogColumn(int spacing = 8, QWidget *parent = nullptr);
    void add(QWidget *w);
    void addSpacing(int size);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QVBoxLayout *_layout = nullptr;
};

/// Pushes `dialog` (taken over) as a popup over the window of `context`; false (and the dialog
/// deleted) when there is no navigator.
bool openGuildDialog(QWidget *context, GuildDialog *dialog);
