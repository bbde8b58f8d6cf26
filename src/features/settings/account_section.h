#pragma once
// The account page of the settings: the own banner and avatar with their photo changes, the
// name, user name and "about" fields with a live check of the user name, the save button, the
// profile music slot, signing out and the way to the account deletion page. Inside
// features/settings only; the section table and the gallery make it.

#include "services/auth_calls.h"
#include "widgets/kit_rows.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

class AppState;
class KitFooter;
class QVBoxLayout;

namespace settings {

/// The footer under the profile fields: the user-name status ("checking", "ok", "taken",
/// "invalid"), else the extra user names after "а также"; empty text hides it. Translated now.
struct AccountFooter {
    enum class Tone { secondary, ok, error, accent };
    QString text;
    Tone tone = Tone::secondary;
    bool operator==(const AccountFooter &) const = default;
};
AccountFooter accountFooter(const QString &status, const QStringList &extraHandles);

/// Whether the fields may be sent: something changed, the name is not blank, and the user name's
/// check is neither running ("checking") nor refusing ("taken", "invalid").
bool accountCanSave(bool dirty, const QString &status, const QString &name);

/// A field controller that also tells its owner of every change of text or cursor (the field
/// that shows it keeps the controller's own hook for itself).
class WatchedTextController : public KitTextController {
public:
    using KitTextController::KitTextController;
    void setValue(const TextValue &value) override;
    std::function<void()> onEdit;
};

class AccountSection : public QWidget {
public:
    explicit AccountSection(AppState &state, QWidget *parent = nullptr);
    ~AccountSection() override;

    WatchedTextController &nameField() { return _name; }
    WatchedTextController &userField() { return _user; }
    WatchedTextController &bioField() { return _bio; }
    /// The bare handle of the user-name field.
    QString handle() const;
    bool canSave() const;
    bool isDirty() const { return _dirty; }
    bool isSaved() const { return _saved; }
    const QString &userStatus() const { return _userStatus; }
    /// The pending user-name check (tests fire it by hand).
    QTimer &debounce() { return _debounce; }
    PillButton *saveButton() const { return _saveButton; }
    KitFooter *footer() const { return _footer; }

    /// Sends the fields; nothing unless canSave().
    void save();
    /// The look after a save: clean, "Сохранено ✓", no status (save() ends with it).
    void markSaved();
    /// The check's answer for `handle` (none: no answer); kept only while the field still shows
    /// that handle.
    void applyCheck(const QString &handle, const std::optional<UsernameCheck> &reply);

private:
    void _recheck();
    QCoro::Task<> _check(QString handle);
    QCoro::Task<> _pickAndSet(bool banner);
    QWidget *_makeHeader();
    void _refresh();
    void _placeSave();

    AppState &_state;
    WatchedTextController _name;
    WatchedTextController _user;
    WatchedTextController _bio;
    bool _dirty = false;
    bool _saved = false;
    QString _userStatus;
    QString _checking;  // the handle the running check is for
    QTimer _debounce;
    QVBoxLayout *_lines = nullptr;
    KitFooter *_footer = nullptr;
    QWidget *_saveSlot = nullptr;
    PillButton *_saveButton = nullptr;
    QVariantAnimation _saveShown;  // 0 hidden .. 1 shown, 200 ms
    bool _saveTarget = false;
};

/// The section body of "account".
QWidget *accountSection(AppState &state);

}  // namespace settings
