#pragma once
// The guild settings screen's parts shared by its files and its tests: the section table, the
// field row with its commit rules, the two-tap confirm row and the overview page's save steps.

#include "widgets/kit_form.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class AvatarPhotoSource;
class GuildState;
struct Guild;
struct GradAvatarArgs;
class KitRow;
class QLineEdit;
class QPlainTextEdit;
class TokenSource;
class TextBlock;

namespace guildsettings {

/// One section of the screen: its id, its Russian label (shown through tr), icon and plate colour.
struct Section {
    const char *id;
    const char *label;
    const char *icon;
    unsigned rgb;
};

/// The four sections in their order, whatever the user may do.
const QList<Section> &allSections();
/// The sections the user may see in the guild, in table order: "overview" with the manage-server
/// right, "roles" always, "bans" with the ban right, "audit" with the audit-log right.
QList<Section> sectionsFor(const GuildState &guilds, const QString &guildId);
/// The section drawn for the stored `current`: itself when listed; otherwise the first listed one
/// on the desktop, or "" (the phone's root list). Never written back.
QString shownSection(const QList<Section> &sections, const QString &current, bool desktop);
/// The translated label of section `id`, or "" for an unknown id.
QString sectionLabel(const QString &id);

/// The guild's avatar: the name's identity (of "?" for no name), initials at 0.34 x size, the
/// icon as its photo.
GradAvatarArgs guildIconArgs(const Guild &guild, double size, AvatarPhotoSource *photos);

/// The commit rules of a field row, apart from its widgets.
struct FieldCommit {
    QString value = {};  // the stored value
    bool enabled = true;
    bool saving = false;
    std::optional<QString> error = std::nullopt;

    /// A commit of `text`: whether onSave must run. Equal to the stored value after trimming only
    /// clears the error.
    bool begin(const QString &text);
    /// The answer of onSave: whether the field's text goes back to the stored value (an error
    /// while the field has no focus).
    bool finish(std::optional<QString> result, bool focused);
    /// A refreshed stored value: whether the field's text should become it (only while the field
    /// has no focus and shows something else).
    bool adopt(const QString &fresh, const QString &text, bool focused);
};

using FieldSave = std::function<QCoro::Task<std::optional<QString>>(QString)>;

struct FieldArgs {
    QString key = {};  // prefix + the edited object's id: another object never reuses the state
    QString label = {};
    QString value = {};
    bool enabled = true;
    QString prefix = {};
    int maxLines = 1;
    int maxLength = 0;  // below 1: no limit
    FieldSave onSave = {};
};

/// A labelled borderless field that saves on focus loss and on Enter, with its error under it.
class FieldRow : public KitRowBase {
public:
    FieldRow(TokenSource &tokens, FieldArgs args, QWidget *parent = nullptr);

    const QString &key() const { return _args.key; }
    /// A refresh: a new stored value and enabled flag (the typed text is kept while focused).
    void apply(const QString &value, bool enabled);
    QString text() const;
    void setText(const QString &text);
    bool hasInputFocus() const;
    /// The editor widget: a QLineEdit for one line, a QPlainTextEdit otherwise.
    QWidget *editor() const;
    const std::optional<QString> &errorText() const { return _commit.error; }
    const FieldCommit &commitState() const { return _commit; }
    /// Runs a commit as focus loss and Enter do.
    void commit();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _commitAsync(QString text);
    void _enforceLength();
    void _restyle();
    void _layout();

    TokenSource &_tokens;
    FieldArgs _args;
    FieldCommit _commit;
    TextBlock *_label = nullptr;
    TextBlock *_prefix = nullptr;
    QLineEdit *_line = nullptr;
    QPlainTextEdit *_multi = nullptr;
    TextBlock *_error = nullptr;
};

/// A red row that asks for a second tap within 3 s before it runs its action.
class ConfirmRow : public KitRowBase {
public:
    ConfirmRow(TokenSource &tokens, QString label, QString confirmLabel, std::function<void()> onConfirm,
               QWidget *parent = nullptr);
    bool armed() const { return _armed; }
    const QTimer &timer() const { return _timer; }
    KitRow *row() const { return _row; }
    void tap();
    /// The timer's end: back to the first label.
    void expire();

    double dividerInset() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _label;
    QString _confirmLabel;
    std::function<void()> _onConfirm;
    KitRow *_row = nullptr;
    QTimer _timer;  // a child: stops with the row
    bool _armed = false;
};

// ---- The overview page's steps ---------------------------------------------------------------

/// The stored tag as the field shows it: without its first "@".
QString shownTag(const QString &username);
/// The field error for a setUsername answer ("taken", "invalid", "error"), else none.
std::optional<QString> tagError(const std::optional<QString> &answer);
QCoro::Task<std::optional<QString>> saveName(QPointer<AppState> state, QString guildId, QString text);
QCoro::Task<std::optional<QString>> saveDescription(QPointer<AppState> state, QString guildId, QString text);
QCoro::Task<std::optional<QString>> saveTag(QPointer<AppState> state, QString guildId, QString text);
/// A new invite's link to the clipboard, with "Ссылка скопирована" or "Не удалось создать
/// приглашение".
QCoro::Task<> copyInvite(QPointer<AppState> state, QString guildId);
/// Deletes the guild on the window's state, which outlives the screen; a refusal shows
/// "Не удалось удалить сервер".
QCoro::Task<> deleteGuildReporting(QPointer<AppState> state, QString guildId);

/// The overview page: icon, name, description, tag, invite link and the owner's deletion.
QWidget *makeOverviewPage(AppState &state, const QString &guildId, QWidget *parent = nullptr);
/// The roles, bans and audit pages: only their titles for now (guild_settings_standins.cpp).
QWidget *makeRolesPage(AppState &state, const QString &guildId, QWidget *parent = nullptr);
QWidget *makeBansPage(AppState &state, const QString &guildId, QWidget *parent = nullptr);
QWidget *makeAuditPage(AppState &state, const QString &guildId, QWidget *parent = nullptr);
/// The page of a section id ("roles" and unknown ids: the roles page).
QWidget *makePage(AppState &state, const QString &sectionId, const QString &guildId, QWidget *parent = nullptr);

}  // namespace guildsettings
