#pragma once
// ComposeModal: the new-message dialog, shown over the whole window while the state's modal is
// "compose". The user types a name or a tag to find a person, or pastes an invite link of a group
// or channel and opens or joins it from its card. ComposeModalState is its state machine: search
// mode follows the text through a 300 ms search delay, link mode checks the slug found in the text
// after the same delay and keeps only the answer for the slug that is current.

#include "models/lookup.h"
#include "widgets/dialog_top.h"

#include <QCoro/QCoroTask>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class SelectableEditableText;
class TextBlock;
class VirtualList;

namespace compose {

class CloseCross;
class InviteCard;
class UserRows;

class ComposeModalState : public QObject {
public:
    enum class Body { invite, searching, hint, results, notFound };
    enum class Card { invalid, checking, ready };

    /// `text` reads the field now; `rebuild` redraws the modal.
    ComposeModalState(AppState &state, std::function<QString()> text, std::function<void()> rebuild,
                      QObject *parent = nullptr);

    /// The field's text or selection changed.
    void onChanged();
    /// What the body shows for the field's text now.
    Body body() const;
    Card card() const;

    const QString &slug() const { return _slug; }
    const std::optional<InvitePreview> &preview() const { return _preview; }
    bool invalid() const { return _invalid; }
    bool joining() const { return _joining; }
    /// The delay of the search, or of the link's check; tests fire it by hand.
    QTimer &debounce() { return _debounce; }
    /// Runs the waiting search or link check now; nothing when none waits.
    void searchNow();

    /// The card's button: opens the chat for a member, else joins once until the join ends.
    void openOrJoin();
    /// Starts over (the modal opened or closed): no slug, no preview, no search waiting; answers
    /// and joins of the earlier opening are dropped.
    void reset();

private:
    QCoro::Task<> _fetchInvite(QString slug);
    QCoro::Task<> _join(QString slug);
    /// The search for the field's text, or the check of the current slug.
    void _runWaiting();

    AppState &_state;
    std::function<QString()> _text;
    std::function<void()> _rebuild;
    QTimer _debounce;
    QString _slug;
    std::optional<InvitePreview> _preview;
    bool _invalid = false;
    bool _joining = false;
    quint64 _opening = 0;  // bumped by every reset
};

class ComposeModal : public QWidget {
public:
    explicit ComposeModal(AppState &state, QWidget *parent = nullptr);

    ComposeModalState &model() { return *_model; }
    SelectableEditableText *field() const { return _field; }
    VirtualList *list() const { return _list; }
    UserRows &rows() const { return *_rows; }
    TextBlock *status() const { return _status; }
    InviteCard *card() const { return _card; }
    CloseCross *closeButton() const { return _close; }
    /// The card's box in this widget's coordinates.
    QRectF cardRect() const { return _cardRect; }

    void refresh();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layout();
    /// Takes the window's photo source once the modal is in its window (the shell makes it
    /// before placing it).
    void _attachPhotos();
    void _focusFieldSoon();
    void _onOpenChanged(bool open);
    void _onRowActivated(int row);
    double _bodyHeight() const;

    AppState &_state;
    ComposeModalState *_model = nullptr;
    std::unique_ptr<UserRows> _rows;
    CloseCross *_close = nullptr;
    SelectableEditableText *_field = nullptr;
    VirtualList *_list = nullptr;
    TextBlock *_status = nullptr;
    InviteCard *_card = nullptr;
    QRectF _cardRect;
    QRectF _searchBox;
    // The scrim, the card, its title and the search box, drawn once per size, card box and
    // language: a keystroke repaints the field's area from it.
    QPixmap _backdrop;
    QRectF _backdropCard;
    int _backdropLocale = -1;
    ComposeModalState::Body _shown = ComposeModalState::Body::hint;
    const void *_shownResults = nullptr;
    DialogTop _top;  // the card keeps its top while the results come and go
};

/// The shell's factory of the "ComposeModal" slot.
QWidget *makeComposeModal(AppState &state, QWidget *parent);

}  // namespace compose
