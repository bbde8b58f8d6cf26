#pragma once
// GroupChannelModal: creates a group or a channel, shown over the whole window while the state's
// modal is "group" or "channel" (the modal's kind decides which). The user names it, may describe
// it and picks the first members; "Создать" is busy until the server answers, so one press sends
// one request.

#include "models/lookup.h"
#include "widgets/dialog_top.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class AppState;
class GlassPanel;
class QScrollArea;
class SelectableEditableText;
class TextBlock;
class TokenSource;

namespace chatadmin {
class UserMultiPicker;
}

namespace compose {

class CloseCross;
class GradientButton;

/// An editable text with a placeholder drawn over it while it is empty (the placeholder takes no
/// pointer input). One line when `minLines` is 1 or less, else it grows from `minLines` up to 6
/// lines and then scrolls.
class GroupPlaceholderField : public QWidget {
public:
    GroupPlaceholderField(TokenSource &tokens, QString placeholder, int minLines, QWidget *parent = nullptr);

    SelectableEditableText *input() const { return _input; }
    QWidget *editor() const;
    QString text() const;
    void setPlaceholder(const QString &placeholder);
    bool placeholderShown() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TokenSource &_tokens;
    QString _placeholder;
    SelectableEditableText *_input = nullptr;
};

/// The frame of one input: the theme's input fill, an accent border 1.5 wide while `focusTracked`
/// holds the focus, else the bright border 1.0 wide.
class GroupFieldFrame : public QWidget {
public:
    GroupFieldFrame(TokenSource &tokens, GroupPlaceholderField *field, QWidget *focusTracked,
                    QWidget *parent = nullptr);
    bool showsFocus() const;
    GroupPlaceholderField *field() const { return _field; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TokenSource &_tokens;
    GroupPlaceholderField *_field;
    QWidget *_focusTracked;
};

class GroupChannelModal : public QWidget {
public:
    explicit GroupChannelModal(AppState &state, QWidget *parent = nullptr);

    bool isChannel() const { return _channel; }
    bool busy() const { return _busy; }
    GroupFieldFrame *nameFrame() const { return _nameFrame; }
    GroupFieldFrame *descriptionFrame() const { return _descriptionFrame; }
    GradientButton *createButton() const { return _createBtn; }
    chatadmin::UserMultiPicker *picker() const { return _picker; }
    const QList<UserResult> &picked() const { return _picked; }
    GlassPanel *panel() const { return _panel; }
    QScrollArea *body() const { return _scroll; }

    void refresh();
    /// The create button's action.
    QCoro::Task<> _create(bool isChannel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layoutPanel();
    void _applyTexts();
    /// A new opening: empty fields, nobody picked, not busy.
    void _startOver();
    void _makePicker();

    AppState &_state;
    bool _channel = false;
    bool _busy = false;
    bool _open = false;
    quint64 _opening = 0;  // bumped by every opening
    QList<UserResult> _picked;
    DialogTop _top;  // the panel keeps its top while it grows with the people picked
    GlassPanel *_panel = nullptr;
    QWidget *_column = nullptr;
    QWidget *_content = nullptr;
    QScrollArea *_scroll = nullptr;
    CloseCross *_close = nullptr;
    TextBlock *_title = nullptr;
    GradientButton *_createBtn = nullptr;
    QWidget *_circle = nullptr;
    GroupFieldFrame *_nameFrame = nullptr;
    GroupFieldFrame *_descriptionFrame = nullptr;
    TextBlock *_pickLabel = nullptr;
    chatadmin::UserMultiPicker *_picker = nullptr;
    QWidget *_info = nullptr;
    TextBlock *_infoText = nullptr;
};

/// The shell's factory of the "GroupChannelModal" slot.
QWidget *makeGroupChannelModal(AppState &state, QWidget *parent);

}  // namespace compose
