#pragma once
// The suggested-posts box: a channel member who may not post sends a text to the channel's
// administrators (the suggest dialog), and one who may post goes through the queue of such
// texts and publishes or rejects each (the review queue). Both are cards over a dimmed window,
// one root overlay entry each; the dimming and the card's "✕" close them. The composer of a
// channel opens them.

#include "models/lookup.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class ChannelPostByline;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

/// Opens the suggest dialog for the channel `chatId` over the window of `context`, on `state`
/// (by default the window's state).
void showSuggestPostDialog(QWidget *context, QString chatId, AppState *state = nullptr);
/// Opens the review queue of the channel `chatId` over the window of `context`, on `state`
/// (by default the window's state).
void showSuggestionReview(QWidget *context, QString chatId, AppState *state = nullptr);

/// The label colour on an accent fill: near-black above relative luminance 0.55, else white.
QColor accentLabelColor(const QColor &accent);

/// A text button filled with the accent colour: full width, or as wide as its label when compact.
/// A faded button (busy) takes no taps.
class AccentButton : public QAbstractButton {
public:
    AccentButton(AppState &state, const char *label, bool compact, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppState &_s;
    const char *_label;
    bool _compact;
    bool _busy = false;
};

/// An outlined text button with its label in the dim colour.
class GhostButton : public QAbstractButton {
public:
    GhostButton(AppState &state, const char *label, QWidget *parent = nullptr);
    void setBusy(bool busy);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppState &_s;
    const char *_label;
    bool _busy = false;
};

/// The suggest dialog's card: a growing text field and "Отправить на модерацию". The send keeps
/// the card open, its button busy, until the server answers; a refusal keeps the text.
class SuggestCompose : public QWidget {
    Q_OBJECT
public:
    SuggestCompose(AppState &state, QString chatId, std::function<void()> close, QWidget *parent = nullptr);
    QPlainTextEdit *field() const { return _field; }
    AccentButton *sendButton() const { return _send; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _submit();
    void _fitField();

    AppState &_s;
    QString _chatId;
    std::function<void()> _close;
    QPlainTextEdit *_field = nullptr;
    AccentButton *_send = nullptr;
};

/// One suggestion in the queue: its author ("Аноним" without one), its text, "Опубликовать" and
/// "Отклонить". Either tap makes the row busy until its call and the queue's reload end.
class SuggestionRow : public QWidget {
    Q_OBJECT
public:
    SuggestionRow(AppState &state, QString chatId, SuggestionPost post, std::function<QCoro::Task<>()> reload,
                  QWidget *parent = nullptr);
    const SuggestionPost &post() const { return _post; }
    QString authorText() const;
    bool busy() const { return _busy; }
    AccentButton *publishButton() const { return _publish; }
    GhostButton *rejectButton() const { return _reject; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> _decide(bool approve);
    void _setBusy(bool busy);

    AppState &_s;
    QString _chatId;
    SuggestionPost _post;
    std::function<QCoro::Task<>()> _reload;
    bool _busy = false;
    QLabel *_author = nullptr;
    QLabel *_text = nullptr;
    AccentButton *_publish = nullptr;
    GhostButton *_reject = nullptr;
};

/// The review queue's card: "Загрузка…" until the first answer, then "Нет предложенных постов"
/// or the byline switch (while the channel signs its posts) and one row per suggestion.
class SuggestReview : public QWidget {
    Q_OBJECT
public:
    SuggestReview(AppState &state, QString chatId, std::function<void()> close, QWidget *parent = nullptr);
    /// The shown status line ("Загрузка…", "Нет предложенных постов"), empty while rows show.
    QString statusText() const;
    QList<SuggestionRow *> rows() const;
    /// The byline switch, or null while it is not shown.
    ChannelPostByline *byline() const;
    /// Fetches the queue again and shows the answer.
    QCoro::Task<> reload();
    /// Shows `items` as the queue's answer, in the order given.
    void applyItems(QList<SuggestionPost> items);

private:
    void _rebuild();

    AppState &_s;
    QString _chatId;
    std::function<void()> _close;
    std::optional<QList<SuggestionPost>> _items;
    QLabel *_status = nullptr;
    ChannelPostByline *_byline = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_rows = nullptr;
};
