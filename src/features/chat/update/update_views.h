#pragma once
// The update views, the update feature's one public header: the banner at the top of the chat
// list, the gate that covers the window below the signed minimum version, and the cover shown
// while the program updates itself. Each follows the update service's notifiers directly (the
// process's, unless a test or the gallery passes another) and the window's theme.

#include <QPointer>
#include <QWidget>

class AppState;
class QAbstractButton;
class QLabel;
class UpdateService;

/// Text of the install action's failure toast.
QString updateFailedToastText();

/// Announces a newer release with its install button and close mark, then shows the download.
/// Hidden while no release is offered; its height follows what it shows (heightForWidth), and
/// it asks its parent to lay out again when that changes.
class UpdateBanner : public QWidget {
public:
    explicit UpdateBanner(AppState &state, QWidget *parent = nullptr);
    UpdateBanner(AppState &state, UpdateService &updates, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    void refresh();
    /// Stays hidden while no release is offered, whatever its parent shows.
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layout();

    AppState &_state;
    QPointer<UpdateService> _updates;
    QLabel *_title;
    QLabel *_subtitle;
    QAbstractButton *_button;
    QAbstractButton *_close;
    QWidget *_progress;  // the progress block (the file's own type)
    bool _offered = false;
    int _shownHeight = -1;
};

/// Covers the whole window while `forced` is set: the title, the text with the release's
/// version, the install button (inert while an installation runs) and the download page's link.
/// Hidden otherwise; nothing dismisses it.
class ForcedUpdateGate : public QWidget {
public:
    explicit ForcedUpdateGate(AppState &state, QWidget *parent = nullptr);
    ForcedUpdateGate(AppState &state, UpdateService &updates, QWidget *parent = nullptr);

    void refresh();
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layout();

    AppState &_state;
    QPointer<UpdateService> _updates;
    QLabel *_title;
    QLabel *_text;
    QAbstractButton *_button;
    QAbstractButton *_link;
    bool _shown = false;
};

/// The dark cover while the program updates itself: during the installer's start always, and
/// during the download while nobody is signed in (the banner shows it otherwise).
class UpdateProgressOverlay : public QWidget {
public:
    explicit UpdateProgressOverlay(AppState &state, QWidget *parent = nullptr);
    UpdateProgressOverlay(AppState &state, UpdateService &updates, QWidget *parent = nullptr);

    void refresh();
    void setVisible(bool visible) override;
    /// The bar's filled share, 0..1.
    double barFraction() const { return _fraction; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layout();

    AppState &_state;
    QPointer<UpdateService> _updates;
    QLabel *_title;
    QLabel *_text;
    QLabel *_label;
    QRectF _bar;
    double _fraction = 0;
    bool _shown = false;
};

namespace views {
/// The view table's factories of the gate and the cover.
QWidget *makeForcedUpdateGate(AppState &state, QWidget *parent);
QWidget *makeUpdateProgressOverlay(AppState &state, QWidget *parent);
}  // namespace views
