#pragma once
// InChatSearchBar: the in-chat search under the chat header: the search field, the status (a
// spinner text, the retry, "3 из 12+" or "no matches"), the chevrons stepping through matches,
// the close cross, and under it a preview of the selected match when it lies beyond the loaded
// history. Everything it shows is read from AppState on each change.

#include <QString>
#include <QWidget>

#include <optional>

class AppState;
class QLineEdit;
class QLabel;
class QScrollArea;

class InChatSearchBar : public QWidget {
    Q_OBJECT
public:
    explicit InChatSearchBar(AppState &state, QWidget *parent = nullptr);

    /// What the bar shows, selected from the state.
    struct Shown {
        QString status;
        bool retry = false;     // the status is the retry action
        bool stepping = false;  // the chevrons act
        std::optional<QString> previewId;
        QString previewHeader;
        QString previewText;
        int localeVersion = 0;
        const void *tokens = nullptr;
        bool operator==(const Shown &) const = default;
    };
    static Shown select(AppState &state);

    QSize sizeHint() const override;
    QLineEdit *field() const { return _field; }
    const Shown &shown() const { return _shown; }
    // Hit areas, for tests.
    QRectF prevRect() const { return _prev; }
    QRectF nextRect() const { return _next; }
    QRectF closeRect() const { return _closeIcon; }
    QRectF statusRect() const { return _status; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _refresh(const Shown &shown);
    void _layout();
    void _closeSearch();

    AppState &_state;
    Shown _shown;
    QLineEdit *_field = nullptr;
    QWidget *_closeHit = nullptr;
    QScrollArea *_preview = nullptr;
    QLabel *_previewHeader = nullptr;
    QLabel *_previewText = nullptr;
    QRectF _plate, _icon, _status, _prev, _next, _closeIcon;
};
