#pragma once
// The guild settings screen's parts shared by its files and its tests: the section table, the
// field row with its commit rules, the two-tap confirm row, the overview page's save steps, the
// roles pages' table, rows and steps, and the bans and audit lines.

#include "models/chat.h"
#include "models/guild.h"
#include "widgets/kit_form.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AppState;
class AvatarPhotoSource;
class GuildState;
struct GradAvatarArgs;
class KitPressable;
class KitRow;
class KitSwitch;
class QLineEdit;
class QPainter;
class RowPhotos;
struct ThemeTokens;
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

/// What the user's rights in a guild and its roles are read from, held as shared copies: taking
/// and comparing one costs next to nothing while nothing changed, so a view can skip the work
/// behind an unrelated notification.
struct GuildKey {
    bool present = false;  // the guild has a snapshot
    QList<Guild> guildList;
    Guild guild;
    QList<GuildRole> roles;
    QList<Chat> channels;
    bool operator==(const GuildKey &) const = default;
};
GuildKey guildKey(const GuildState &guilds, const QString &guildId);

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

// ---- Roles (guild_settings_roles.cpp) ---------------------------------------------------------

/// One permission switch of the role editor: its Russian label and description (shown through
/// tr; an empty description draws no second line) and the bit it edits.
struct PermissionRow {
    const char *label;
    const char *description;
    qint64 bit;
};
struct PermissionGroup {
    const char *title;
    QList<PermissionRow> rows;
};
/// The editor's five groups of switches in reading order (not in bit order).
const QList<PermissionGroup> &permissionGroups();
/// The colour choices: "" (no colour) first, then eight "#RRGGBB" texts.
const QStringList &rolePalette();
/// A new role's rights: view channels, send messages, connect and speak.
inline constexpr qint64 kNewRolePerms = 49409;

/// The fields an edit replaces; the id, guild and position always stay.
struct RoleEdit {
    std::optional<QString> color = std::nullopt;
    std::optional<bool> hoist = std::nullopt;
    std::optional<bool> mentionable = std::nullopt;
    std::optional<QString> name = std::nullopt;
    std::optional<qint64> perms = std::nullopt;
};
GuildRole copyRole(const GuildRole &role, const RoleEdit &edit);
/// The roles highest position first (equal positions in no defined order).
QList<GuildRole> rolesByPosition(QList<GuildRole> roles);
/// Creates "Новая роль" with kNewRolePerms and, once the guild is reloaded, opens the editor of
/// its lowest role other than @everyone.
QCoro::Task<> createRoleAndOpen(QPointer<AppState> state, QString guildId);
/// The role's name field: an empty name is refused, the rest goes out trimmed.
QCoro::Task<std::optional<QString>> saveRoleName(QPointer<AppState> state, QString guildId, QString roleId,
                                                 QString text);

/// A switch row: label over an optional description, the switch at the end. Enabled, a tap
/// anywhere reports the opposite of the shown value; disabled, it is inert at half opacity.
class SwitchRow : public KitRowBase {
public:
    SwitchRow(TokenSource &tokens, QString label, QString description, bool value, bool enabled,
              std::function<void(bool)> onChanged, QWidget *parent = nullptr);
    void setValue(bool value);
    bool value() const { return _value; }
    bool isEnabledRow() const { return _enabled; }
    KitRow *row() const { return _row; }
    const QString &label() const { return _label; }

    double dividerInset() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _label;
    bool _value;
    bool _enabled;
    std::function<void(bool)> _onChanged;
    KitRow *_row = nullptr;
    KitSwitch *_switch = nullptr;
};

/// A 32 circle of a palette colour (the card surface for none, with a cross), ringed when
/// selected; without an action it is inert at half opacity.
class Swatch : public QWidget {
public:
    Swatch(TokenSource &tokens, QString color, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    const QString &color() const { return _color; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    bool isTappable() const { return bool(_onTap); }
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TokenSource &_tokens;
    QString _color;
    bool _selected;
    std::function<void()> _onTap;
};

/// One role of the list: its colour dot, its name in its colour, a chevron; a tap opens it.
class RoleLine : public KitRowBase {
public:
    RoleLine(TokenSource &tokens, GuildRole role, bool isEveryone, std::function<void()> onTap,
             QWidget *parent = nullptr);
    const GuildRole &role() const { return _role; }
    /// The name as drawn: "@everyone" for the guild's own role.
    QString shownName() const;
    /// The dot's fill and the name's colour: the role's colour, or none (faint dot, text colour).
    std::optional<QColor> roleColor() const;
    void tap();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    GuildRole _role;
    bool _isEveryone;
    std::function<void()> _onTap;
    KitPressable *_press = nullptr;
};

/// The roles section: the list, or the editor of GuildState::selectedRoleId when it names one of
/// the guild's roles. Each state change re-applies values in place; a new list or editor is made
/// only when the roles listed, the role opened or the right to edit change.
QWidget *makeRolesPage(AppState &state, const QString &guildId, QWidget *parent = nullptr);

// ---- Bans and audit log (guild_settings_logs.cpp) -----------------------------------------------

/// A centred soft line in a group: the pages' loading and empty states.
KitRowBase *makeNote(TokenSource &tokens, const QString &text);
/// A ban's second line: the reason, "забанил(а)" and who, the time, those not empty joined with
/// " · "; "" when all are empty.
QString banDetail(const GuildBan &ban);

/// One audit action: its phrase between actor and target, its icon and plate colour.
struct AuditAction {
    const char *phrase;
    const char *icon;
    QRgb rgb;
};
/// The action of `key`, or none for a key the table does not know.
std::optional<AuditAction> auditAction(const QString &key);
/// An entry as read: the phrase (translated, or the raw key), the plate's icon and colour, the
/// main line with the bold spans of actor and target, and the line under it.
struct AuditText {
    QString main;
    QList<std::pair<int, int>> bold;  // start, length
    QString below;
    QString icon;
    QColor color;
};
AuditText auditText(const AuditEntry &entry);

/// The lines of a long list drawn in one widget inside a group: every line is laid out once per
/// width (so the widget knows its height), only the lines in the exposed area are painted, and
/// hairlines part them as the group's own dividers would.
class PaintedLines : public KitRowBase {
public:
    using KitRowBase::KitRowBase;
    int count() const { return _lineCount(); }
    /// Line `index`'s box at the current width (widget coordinates).
    QRectF lineRect(int index) const;
    /// The line under `y`, or -1.
    int lineAt(double y) const;
    /// How many lines the last paint drew.
    int paintedLines() const { return _painted; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    virtual int _lineCount() const = 0;
    /// Line `index`'s height at `width`; cheap, as the layout asks at several widths.
    virtual double _height(int index, int width) const = 0;
    /// Shapes line `index` for painting at `width` (kept until `_forgetShapes`).
    virtual void _prepare(int index, int width) const = 0;
    /// The width line `index` is shaped for now, -1 for none.
    virtual int _shapedWidth(int index) const = 0;
    virtual void _forgetShapes() const = 0;
    virtual void _paintLine(QPainter &p, int index, const QRectF &box) const = 0;
    virtual double _lineDividerInset() const = 0;
    virtual const ThemeTokens &_theme() const = 0;
    /// Drops every height and shape (a new theme).
    void _reshape();

    void paintEvent(QPaintEvent *event) override;

private:
    const QList<double> &_tops(int width) const;

    static constexpr qsizetype kWidthsKept = 4;
    // Per width asked, the latest last: each line's top, then the bottom.
    mutable QList<std::pair<int, QList<double>>> _topsAt;
    int _painted = 0;
};

/// The banned users: avatar, name, the details under it and "Разбанить" on the right, each line
/// at least 60 high.
class BanList : public PaintedLines {
public:
    BanList(TokenSource &tokens, QList<GuildBan> bans, std::function<void(const QString &userId)> onUnban,
            QWidget *parent = nullptr);
    ~BanList() override;
    const GuildBan &ban(int index) const;
    /// The name as drawn: "—" for an empty one.
    QString shownName(int index) const;
    QString detail(int index) const;
    /// Where line `index`'s "Разбанить" is drawn and pressed (widget coordinates).
    QRectF unbanRect(int index) const;

protected:
    int _lineCount() const override;
    double _height(int index, int width) const override;
    void _prepare(int index, int width) const override;
    int _shapedWidth(int index) const override;
    void _forgetShapes() const override;
    void _paintLine(QPainter &p, int index, const QRectF &box) const override;
    double _lineDividerInset() const override { return 62; }
    const ThemeTokens &_theme() const override;

    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Line;
    struct Look;
    void _restyle();
    TokenSource &_tokens;
    std::unique_ptr<Look> _look;
    std::vector<std::unique_ptr<Line>> _lines;
    std::function<void(const QString &)> _onUnban;
    int _pressed = -1;
    std::unique_ptr<RowPhotos> _photos;
};

/// The audit entries: the action's plate, the line of actor, phrase and target (one paragraph,
/// actor and target semibold), and under it the detail and the time.
class AuditList : public PaintedLines {
public:
    AuditList(TokenSource &tokens, const QList<AuditEntry> &entries, QWidget *parent = nullptr);
    ~AuditList() override;
    const AuditText &text(int index) const;

protected:
    int _lineCount() const override;
    double _height(int index, int width) const override;
    void _prepare(int index, int width) const override;
    int _shapedWidth(int index) const override;
    void _forgetShapes() const override;
    void _paintLine(QPainter &p, int index, const QRectF &box) const override;
    double _lineDividerInset() const override { return 60; }
    const ThemeTokens &_theme() const override;

private:
    struct Line;
    struct Look;
    void _restyle();
    TokenSource &_tokens;
    std::unique_ptr<Look> _look;
    std::vector<std::unique_ptr<Line>> _lines;
};

/// The bans and audit sections: each loads its list once when made, shows "Загрузка…" until it
/// arrives and drops an answer that comes after the page is gone.
QWidget *makeBansPage(AppState &state, const QString &guildId, QWidget *parent = nullptr);
QWidget *makeAuditPage(AppState &state, const QString &guildId, QWidget *parent = nullptr);
/// The page of a section id ("roles" and unknown ids: the roles page).
QWidget *makePage(AppState &state, const QString &sectionId, const QString &guildId, QWidget *parent = nullptr);

}  // namespace guildsettings
