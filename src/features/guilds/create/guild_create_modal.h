#pragma once
// GuildCreateModal: the layer in which the user creates a guild from a template or joins one by
// an invite link or code. Shown while GuildState.createOpen; its state starts fresh at each
// opening, reading the page once from GuildState.createJoin.

#include "models/guild.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AppState;
class GlassPanel;
class GradAvatar;
class KitSegmentedBase;
class KitTextController;
class QLabel;
class QVBoxLayout;

namespace guild_dialog_parts {
class ActionButton;
}

namespace guildcreate {

struct Template {
    const char *id;
    const char *title;     // shown through tr
    const char *subtitle;  // shown through tr
};

/// The four templates in their order; the ids go to the server.
const QList<Template> &templates();
/// The panel's width in a window `windowWidth` wide.
double panelWidth(double windowWidth);

class TemplateCard;

}  // namespace guildcreate

class GuildCreateModal : public QWidget {
public:
    explicit GuildCreateModal(AppState &state, QWidget *parent = nullptr);
    ~GuildCreateModal() override;

    KitTextController &nameField() const { return *_nameField; }
    KitTextController &inviteField() const { return *_inviteField; }
    const QString &templateId() const { return _template; }
    bool busy() const { return _busy; }
    bool joinPage() const { return _joinPage; }
    const std::optional<GuildInvitePreview> &preview() const { return _preview; }
    bool invalid() const { return _invalid; }
    GlassPanel *panel() const { return _panel; }
    guild_dialog_parts::ActionButton *actionButton() const { return _button; }

    void setJoinPage(bool join);
    void setTemplate(const QString &id);
    /// The action button's press: create, look up or join.
    void pressAction();

    /// The invite field's slug: trimmed; the slug of an own link in it, else without one leading "@".
    QString _slugText() const;
    QCoro::Task<> _lookup();
    QCoro::Task<> _join();
    QCoro::Task<> _create();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _apply();
    void _layoutPanel();
    /// Still the modal the user sees: not deleted and GuildState still has it open.
    bool _stillShown() const;

    AppState &_state;
    std::unique_ptr<KitTextController> _nameField, _inviteField;
    QString _template = QStringLiteral("scratch");
    bool _busy = false;
    bool _joinPage = false;
    std::optional<GuildInvitePreview> _preview;
    bool _invalid = false;

    GlassPanel *_panel = nullptr;
    QWidget *_content = nullptr;
    KitSegmentedBase *_pages = nullptr;
    QWidget *_createPage = nullptr;
    QWidget *_joinPageView = nullptr;
    QWidget *_nameView = nullptr;
    QWidget *_inviteView = nullptr;
    QList<guildcreate::TemplateCard *> _cards;
    QLabel *_invalidLine = nullptr;
    QWidget *_previewCard = nullptr;
    GradAvatar *_previewAvatar = nullptr;
    QLabel *_previewName = nullptr;
    QLabel *_previewMeta = nullptr;
    guild_dialog_parts::ActionButton *_button = nullptr;
};
