#pragma once
// The new-poll dialog: NewPollModalState, the form's model (question, 2 to 12 option texts,
// seven switches, the time limit) with its rules, and NewPollModal, the whole-window view the
// shell shows while the state's new-poll flag is set. The view hands the built poll to
// AppState::sendPoll; a refused send reopens it from AppState::newPollRefill.

#include "models/poll.h"
#include "widgets/dialog_top.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class GlassPanel;
class QScrollArea;
class QVBoxLayout;
class SelectableEditableText;

/// The form's values and rules, without widgets. Invariants: 2..12 options; `_correctIndex` is
/// -1 or a valid index, and -1 whenever `_quiz` is off; while `_quiz` is on, `_multiple`,
/// `_allowAdd` and `_allowRevote` keep their values but show and send as off.
class NewPollModalState {
public:
    static constexpr int kMinOptions = 2;
    static constexpr int kMaxOptions = 12;
    static constexpr int kLimits[4] = {5, 30, 60, 1440};

    NewPollModalState() = default;
    /// A form filled from a poll that was sent and refused: texts, switches, the marked answer,
    /// and the time limit nearest to what was left of it at `nowMs`.
    static NewPollModalState from(const PollData &poll, qint64 nowMs);

    QString _question;
    QStringList _options{QString(), QString()};
    bool _showWhoVoted = true;
    bool _multiple = false;
    bool _allowAdd = false;
    bool _allowRevote = true;
    bool _shuffle = false;
    bool _quiz = false;
    int _correctIndex = -1;
    bool _timeLimit = false;
    int _limitMinutes = 60;

    bool _valid() const;
    /// The option texts trimmed, without the blank ones, in field order.
    QStringList _filledOptions() const;
    /// The poll the form describes, closing `_limitMinutes` after `nowMs` when limited; none
    /// while the form is not valid.
    std::optional<PollData> _create(qint64 nowMs) const;
    /// Appends an empty option; false with 12 already.
    bool _addOption();
    /// Removes option `index` and moves the mark with its option; false with 2 or fewer.
    bool _removeOption(int index);
    void setQuiz(bool on);
    void setOption(int index, const QString &text);

    // What the switches show.
    bool shownMultiple() const { return _multiple && !_quiz; }
    bool shownAllowAdd() const { return _allowAdd && !_quiz; }
    bool shownAllowRevote() const { return _allowRevote && !_quiz; }

    /// A chip's text: "5 мин", "1 ч", "1 дн".
    static QString chipLabel(int minutes);
};

class NewPollModal : public QWidget {
    Q_OBJECT
public:
    /// `send` replaces AppState::sendPoll (tests); unset, the poll goes to the state.
    explicit NewPollModal(AppState &state, QWidget *parent = nullptr,
                          std::function<void(PollData)> send = std::function<void(PollData)>());

    const NewPollModalState &model() const { return _model; }
    /// The question field and the option fields, in order.
    SelectableEditableText *questionField() const { return _question; }
    const QList<SelectableEditableText *> &optionFields() const { return _optionFields; }
    /// Presses "Создать": nothing while the form is not valid.
    void create();
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _build();
    void _rebuildOptions();
    void _rebuildSettings();
    SelectableEditableText *_input(const QString &text, std::function<void(const QString &)> onChanged);
    QWidget *_inputBox(SelectableEditableText *field, const QString &placeholder);
    void _layoutPanel();

    AppState &_state;
    std::function<void(PollData)> _send;
    NewPollModalState _model;
    GlassPanel *_panel = nullptr;
    QWidget *_content = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_body = nullptr;
    QVBoxLayout *_optionsBox = nullptr;
    QVBoxLayout *_settingsBox = nullptr;
    SelectableEditableText *_question = nullptr;
    QList<SelectableEditableText *> _optionFields;
    QWidget *_createButton = nullptr;
    int _builtOptions = -1;
    int _builtShape = -1;  // quiz and time limit of the built settings
    DialogTop _top;        // the panel keeps its top while options come and go
};

/// The shell's factory of the "NewPollModal" slot.
QWidget *makeNewPollModal(AppState &state, QWidget *parent);
