#pragma once
// JoinPreviewModal: what an invite link or a public name leads to, shown over the whole window
// while the state's modal is "joinPreview". It asks once per opening: the chat service's invite
// first, the guild service's second; it shows the card of what it found with one button that
// joins it (busy until the join ends) or opens it for a member, or "Ссылка недействительна".

#include "models/guild.h"
#include "models/lookup.h"
#include "widgets/dialog_top.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class AppState;
class GlassPanel;
class TextBlock;

namespace compose {

class CloseCross;
class InviteCard;

class JoinPreviewModal : public QWidget {
public:
    explicit JoinPreviewModal(AppState &state, QWidget *parent = nullptr);

    enum class Shown { loading, chat, guild, failed };
    Shown shown() const;
    bool busy() const { return _busy; }
    const std::optional<InvitePreview> &invite() const { return _invite; }
    const std::optional<GuildInvitePreview> &guild() const { return _guild; }
    InviteCard *card() const { return _card; }
    TextBlock *failedText() const { return _failedText; }
    QWidget *skeleton() const { return _skeleton; }
    GlassPanel *panel() const { return _panel; }
    CloseCross *closeButton() const { return _close; }

    void refresh();
    /// The button of a chat invite, and of a guild invite.
    QCoro::Task<> _join();
    QCoro::Task<> _joinGuild();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _load();
    /// The modal opened (or its slug changed): loads again; closed: drops what is under way.
    void _onOpenChanged(bool open);
    void _onButton();
    void _layoutPanel();

    AppState &_state;
    std::optional<InvitePreview> _invite;
    std::optional<GuildInvitePreview> _guild;
    bool _failed = false;
    bool _busy = false;
    quint64 _opening = 0;  // bumped at every opening and closing
    GlassPanel *_panel = nullptr;
    QWidget *_column = nullptr;
    CloseCross *_close = nullptr;
    TextBlock *_failedText = nullptr;
    QWidget *_skeleton = nullptr;
    InviteCard *_card = nullptr;
    DialogTop _top;  // the panel keeps its top while the preview loads
};

/// The shell's factory of the "JoinPreviewModal" slot.
QWidget *makeJoinPreviewModal(AppState &state, QWidget *parent);

}  // namespace compose
