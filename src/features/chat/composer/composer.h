#pragma once
// Composer: the desktop message input at the bottom of the conversation pane. It is a join
// button for a previewed chat, the writing area when the user may post, the role status while a
// sub-window checks a channel's posting right, or a card saying why the user cannot write. The
// writing area edits the open chat's draft through AppState and sends with AppState::send.
// Parts: composer.cpp (modes, layout, focus), composer_input.cpp (field, keys, paste, mentions,
// send), composer_record.cpp (hold to record).

#include "models/message_media.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <memory>

class AppState;
class QKeyEvent;
class QLabel;
class QTimer;
class SelectableEditableText;
class CompBar;
class ForwardBar;
class ChannelPostByline;
class ChannelRoleStatus;
class MentionSuggestions;
class StickerSuggestions;
class RoundBtn;
class ComposerRecording;
struct Chat;
struct ThemeTokens;

enum class ComposerMode { preview, writing, roleStatus, blocked };

/// The mode for the open chat, first match wins; `blockedText` is the card's text (Russian
/// source) in blocked mode.
struct ComposerModeChoice {
    ComposerMode mode = ComposerMode::writing;
    QString blockedText;
    bool suggestPost = false;  // the card offers "Предложить пост"
    bool operator==(const ComposerModeChoice &) const = default;
};
ComposerModeChoice composerModeFor(AppState &state);

/// The field's most visible lines for a window `windowHeight` high at text scale `textScale`.
int composerMaxLines(double windowHeight, double textScale);

/// The query and range of a mention typed just before `caret`: an at sign at the start or after a
/// character that is neither an ASCII word character nor an at sign, then up to 32 word or
/// Cyrillic characters.
struct MentionQuery {
    QString query;
    qint64 start = 0;
    qint64 end = 0;
    bool operator==(const MentionQuery &) const = default;
};
std::optional<MentionQuery> mentionQueryAt(const QString &text, int caret);

class Composer : public QWidget {
    Q_OBJECT
public:
    Composer(AppState &state, QWidget *parent = nullptr);
    ~Composer() override;

    /// Applies the state: mode, bars, suggestions, buttons, focus rules.
    void refresh();

    ComposerMode mode() const { return _mode.mode; }
    /// The plate's corner radius now.
    double plateRadius() const;
    /// The draft is not blank, or a forward into this chat is prepared.
    bool hasContent() const;
    /// A reply or an edit is pending.
    bool barShown() const;
    SelectableEditableText *field() const { return _field; }
    /// The record button's gesture, the recording rows and the voice recorder.
    ComposerRecording *recording() const { return _recording; }
    /// How long a switch of the composer's views runs now: 0 under reduced motion.
    int switchDurationMs() const;

    /// Picks files for the attach button instead of the file intake's picker (tests set it).
    std::function<QList<MediaFile>(QWidget *parent)> pickFiles;

    // The send step and its delayed clear, reachable for tests.
    void _sendNow();
    bool delayedClearPending() const;
    /// Runs the check that the delayed clear would run after 1200 ms.
    void fireDelayedClear();
    /// The mention suggestions show: ↓ and ↑ move through them, Tab and Enter pick, Escape and a
    /// press outside the field and the list close them.
    bool mentionsOpen() const;

Q_SIGNALS:
    /// The composer's preferred height changed; the pane lays out again.
    void heightChanged();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class Plate;
    void _build();
    void _sync();
    void _onFieldChanged(const QString &text);
    bool _handleKey(QKeyEvent &event);
    bool _handleMentionKey(QKeyEvent &event);
    void _watchPressesOutside(bool watch);
    void _pasteImage();
    void _detectMention(const QString &text);
    QCoro::Task<> _pickFilesDirect();
    void _takeFocus();
    void _applyFocusRules();
    void _registerFocusSlot();
    void _onMentionPicked(int index);
    void _onStickerPicked(int index);
    void _updateActionButton();
    void _updateLineLimit();
    void _openFormatMenu(QPoint windowPos);

    AppState &_s;
    ComposerModeChoice _mode;
    bool _sending = false;
    bool _hadContent = false;

    QWidget *_joinButton = nullptr;
    ChannelRoleStatus *_roleStatus = nullptr;
    QWidget *_blockedCard = nullptr;
    QLabel *_blockedLabel = nullptr;
    QWidget *_suggestPostButton = nullptr;
    QWidget *_writing = nullptr;
    ChannelPostByline *_byline = nullptr;
    QWidget *_reviewButton = nullptr;
    MentionSuggestions *_mentions = nullptr;
    StickerSuggestions *_stickers = nullptr;
    Plate *_plate = nullptr;
    ForwardBar *_forwardBar = nullptr;
    QWidget *_forwardDivider = nullptr;
    CompBar *_compBar = nullptr;
    QWidget *_compDivider = nullptr;
    RoundBtn *_attach = nullptr;
    RoundBtn *_emoji = nullptr;
    RoundBtn *_send = nullptr;
    RoundBtn *_record = nullptr;
    ComposerRecording *_recording = nullptr;
    SelectableEditableText *_field = nullptr;
    QVariantAnimation _actionSwitch;

    QTimer *_clearTimer = nullptr;
    QString _clearText;
    QString _clearChat;
    QPointer<QWidget> _slotWindow;
    int _lastHeight = -1;
    // What the plate was last painted with: its tokens and corner radius. Most changes of the
    // state leave both, and a repaint of the plate would repaint the window strip under it.
    std::shared_ptr<const ThemeTokens> _plateTokens;
    double _plateRadius = -1;
    bool _watchingPresses = false;
};
