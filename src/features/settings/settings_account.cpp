// The account section: the header with the own banner and avatar, the photo pill, the profile
// fields with the user-name check, the profile music slot, the save button, signing out and
// the way to the account deletion page.

#include "features/profile/profile.h"
#include "features/profile/profile_music_bar.h"
#include "features/settings/account_section.h"
#include "features/settings/settings_internal.h"
#include "features/settings/settings_tokens.h"
#include "l10n/l10n.h"
#include "services/presigned_upload.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/auth_controller.h"
#include "state/settings_nav.h"
#include "theme/watch_tokens.h"
#include "util/identity.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_form.h"
#include "widgets/slice_builder.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include "settings_account_tokens.h"

namespace settings {

namespace {

// The header: banner 148 high in a header of 196, the avatar 96 in a 4 wide ring of the panel
// colour, the badge 28 with a 2 wide border; the banner decodes for at most 900.
constexpr ProfileCoverMetrics kAccountCover{.height = 196,
                                            .bannerHeight = 148,
                                            .avatar = 96,
                                            .ring = 4,
                                            .badge = 28,
                                            .badgeBorder = 2,
                                            .badgeIcon = 14,
                                            .badgeRight = 2,
                                            .strongPanel = false,
                                            .bannerDecodeCap = 900};
// kPillGap is the space between the header and the photo pill. kSaveTop is used twice: as the top
// margin inside the save slot and as the space above the links. It is therefore also part of the
// slot's full height in _placeSave, which must count the same margin.
constexpr double kPillGap = 14;
constexpr double kSaveTop = 14;
// The user-name check goes out once typing has rested this long, since _recheck restarts the timer
// on each edit that leaves a changed name. Three edits 100 ms apart lead to one check, 400 ms
// after the third.
constexpr int kCheckDelayMs = 400;
constexpr int kSaveSlideMs = 200;

constexpr auto kLogout = "M15 4h4v16h-4M10 8l-4 4 4 4M6 12h10";
constexpr auto kDeleteForever = "M5 7h14M10 4h4M7 7l1 13h8l1-13M10 11l4 4M14 11l-4 4";

// The secondary tone leaves the switch and takes the soft text colour below, which also gives the
// function a result after the switch. The ok and error colours are the same in both themes; the
// other two come from the tokens, so _refresh must run again after a theme change.
QColor toneColor(AccountFooter::Tone tone, const ThemeTokens &t) {
    switch (tone) {
    case AccountFooter::Tone::ok: return settings_account_colours::kOk;
    case AccountFooter::Tone::error: return settings_account_colours::kError;
    case AccountFooter::Tone::accent: return t.accentText;
    case AccountFooter::Tone::secondary: break;
    }
    return kitSoftText(t);
}

}  // namespace

// The status of the check goes before the account's other names: while one of the four known
// statuses is set, the names are not shown. With an empty status the names appear, and without
// names the result has empty text, which _refresh takes as the sign to hide the footer.
AccountFooter accountFooter(const QString &status, const QStringList &extraHandles) {
    if (status == QLatin1String("checking")) return {l10n::tr("Проверка…"), AccountFooter::Tone::secondary};
    if (status == QLatin1String("ok")) return {l10n::tr("Имя свободно"), AccountFooter::Tone::ok};
    if (status == QLatin1String("taken")) return {l10n::tr("Имя уже занято"), AccountFooter::Tone::error};
    if (status == QLatin1String("invalid"))
        return {l10n::tr("От 3 символов: латиница, цифры и подчёркивания"), AccountFooter::Tone::error};
    const QString extra = extraHandlesCaption(extraHandles);
    if (extra.isEmpty()) return {};
    return {l10n::tr("а также") + QLatin1Char(' ') + extra, AccountFooter::Tone::accent};
}

// The comparison has to come before the base class stores the new value, otherwise old and new
// would be equal at that point. Setting an equal value calls nothing, and a controller whose
// onEdit is empty just stores the value.
void WatchedTextController::setValue(const TextValue &value) {
    const bool changed = value != KitTextController::value();
    KitTextController::setValue(value);
    if (changed && onEdit) onEdit();
}

// An edit in one of the three fields runs _recheck, which updates the flags and may start the
// timer; the timer starts _check, whose reply reaches applyCheck. These steps end in _refresh,
// which derives the footer, the button and the slot from _dirty, _saved and _userStatus. New state
// should be shown through _refresh too, not by changing the widgets from elsewhere.
AccountSection::AccountSection(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _name(state.overlays.own.name),
      _user(bareHandle(state.overlays.own.username).isEmpty() ? QString() : atHandle(state.overlays.own.username)),
      _bio(state.overlays.own.bio) {
    setObjectName(QStringLiteral("AccountSection"));
    setAttribute(Qt::WA_TranslucentBackground);
    _debounce.setSingleShot(true);
    _debounce.setInterval(kCheckDelayMs);
    // The handle is read from _checking when the timer fires. _recheck sets it just before each
    // start, so it is the name of the latest edit.
    connect(&_debounce, &QTimer::timeout, this, [this] { _check(_checking); });
    // Connected after the controllers got their starting texts, so filling the fields from the own
    // profile does not count as an edit.
    _name.onEdit = _user.onEdit = _bio.onEdit = [this] { _recheck(); };

    _lines = new QVBoxLayout(this);
    _lines->setContentsMargins(0, 0, 0, 0);
    _lines->setSpacing(0);
    auto *title = new KitTitle(state, settingsnav::titleFor(QStringLiteral("account")));
    _lines->addWidget(title);
    _lines->addWidget(_makeHeader());
    _lines->addSpacing(int(kPillGap));
    auto *pill = new KitPressable(
        state, [this] { _pickAndSet(false); }, new ProfilePhotoPillFace(state));
    pill->setObjectName(QStringLiteral("AccountPhotoPill"));
    _lines->addWidget(pill, 0, Qt::AlignHCenter);

    _footer = new KitFooter(state, QString());
    _footer->setObjectName(QStringLiteral("AccountFooter"));
    auto *music = makeOwnProfileMusicBar(state, true);
    // The form shows the fields through the controllers that this section holds as members, so the
    // typed texts can be read here without asking the field widgets.
    auto *profile = new KitForm(
        state,
        {new KitCaption(state, l10n::tr("Профиль")), new KitField(state, l10n::tr("Имя"), _name, 1),
         new KitField(state, l10n::tr("Имя пользователя"), _user, 1), new KitField(state, l10n::tr("О себе"), _bio, 4),
         _footer, new KitCaption(state, l10n::tr("Музыка профиля")), new KitFlushRow(QMarginsF(16, 0, 14, 12), music)});
    _lines->addWidget(profile);

    // The button's slot grows from nothing to its full height while it slides in.
    _saveSlot = new QWidget;
    _saveSlot->setAttribute(Qt::WA_TranslucentBackground);
    _saveSlot->setFixedHeight(0);
    auto *slotLines = new QVBoxLayout(_saveSlot);
    slotLines->setContentsMargins(0, int(kSaveTop), 0, 0);
    _saveButton = new PillButton(l10n::tr("Сохранить"), state.tokens()->accent, settings_account_colours::kWhite, {});
    _saveButton->setObjectName(QStringLiteral("AccountSave"));
    slotLines->addWidget(_saveButton);
    slotLines->addStretch(1);
    _lines->addWidget(_saveSlot);
    _saveShown.setDuration(kSaveSlideMs);
    _saveShown.setEasingCurve(QEasingCurve::OutCubic);
    // The animation's value is the share of the full slot height, from 0 (no button) to 1.
    // _placeSave turns it into pixels at each change.
    _saveShown.setStartValue(0.0);
    _saveShown.setEndValue(1.0);
    connect(&_saveShown, &QVariantAnimation::valueChanged, this, [this] { _placeSave(); });

    QPointer<AppState> guard(&state);
    auto *links = new KitForm(state, {new KitLinkRow(
                                          state, l10n::tr("Выйти из аккаунта"),
                                          [guard] {
                                              // Closing the settings deletes this row and this
                                              // callback with it: keep the state on the stack.
                                              const QPointer<AppState> app = guard;
                                              if (!app) return;
                                              app->closeSettings();
                                              // Sign-out starts after the settings are closed and
                                              // goes through the local pointer, because the
                                              // captured one may be gone by then.
                                              appstate::logged(app->auth().logout(), "sign-out");
                                          },
                                          kLogout, settingsm::kPlateRed, true),
                                      new KitLinkRow(
                                          state, l10n::tr("Удалить аккаунт"),
                                          [guard] {
                                              if (guard) guard->setSettingsSection(QStringLiteral("delete"));
                                          },
                                          kDeleteForever, settingsm::kPlateGrey)});
    _lines->addSpacing(int(kSaveTop));
    _lines->addWidget(links);

    watchTokens(this, state, [this](const ThemeTokens &) { _refresh(); });
    observeSlice(
        this, &state, [](const AppState &s) { return s.language.localeVersion; },
        [this, title](qint64) {
            title->setTitle(settingsnav::titleFor(QStringLiteral("account")));
            _refresh();
        });
    // The footer lists the account's other names: it follows them (a saved new name changes them).
    observeSlice(
        this, &state, [](const AppState &s) { return QStringList{s.overlays.own.user} + s.overlays.own.usernames; },
        [this](const QStringList &) { _refresh(); });
    _refresh();
}

// The timer and the callbacks lead back to this object. Both are cut off first, so a value that
// changes during teardown cannot run _recheck on a section that is being destroyed.
AccountSection::~AccountSection() {
    _debounce.stop();
    _name.onEdit = _user.onEdit = _bio.onEdit = nullptr;
}

// The field starts with the atHandle form while the comparisons use the bare one. Going through
// bareHandle here and for the own name in _recheck keeps both sides in one form, so a difference
// in form alone is not an edit.
QString AccountSection::handle() const { return bareHandle(_user.text()); }

// An empty status does not block saving. That covers a name that was not changed as well as a
// check that brought no reply: applyCheck clears the status then, so a failed request does not
// lock the button. A display name of spaces alone does block it.
bool accountCanSave(bool dirty, const QString &status, const QString &name) {
    if (!dirty || name.trimmed().isEmpty()) return false;
    return status != QLatin1String("taken") && status != QLatin1String("invalid") &&
           status != QLatin1String("checking");
}

bool AccountSection::canSave() const { return accountCanSave(_dirty, _userStatus, _name.text()); }

void AccountSection::_recheck() {
    const OwnUser &own = _state.overlays.own;
    const QString ownHandle = bareHandle(own.username);
    const QString fieldHandle = handle();
    // Name and bio are compared trimmed, so adding a space at the end of an unchanged name leaves
    // the section clean. Typing the old text back also makes it clean again, because the
    // comparison is with the stored profile and not with the previous edit.
    const bool dirty =
        _name.text().trimmed() != own.name || fieldHandle != ownHandle || _bio.text().trimmed() != own.bio;
    // A name check is needed just for a non-empty handle that differs from the own one. An emptied
    // field is dirty but is not checked.
    const bool changed = fieldHandle != ownHandle && !fieldHandle.isEmpty();
    _dirty = dirty;
    // The first real edit after a save takes back the "saved" look, so the button offers saving
    // again.
    if (dirty) _saved = false;
    // Going back to the own name, or emptying the field, drops the verdict on the earlier text; a
    // leftover "taken" would otherwise keep blocking the button.
    if (!changed) _userStatus.clear();
    _debounce.stop();
    if (changed) {
        // The status turns to "checking" at once, before the delay has passed, so the button is
        // blocked from the first changed letter until the reply arrives.
        _userStatus = QStringLiteral("checking");
        _checking = fieldHandle;
        _debounce.start();
    }
    _refresh();
}

// The handle is taken by value because the coroutine outlives the caller's argument, and _checking
// may change while the request is under way.
QCoro::Task<> AccountSection::_check(QString handle) {
    // The section can be deleted during the wait, for example when settings close. After the
    // co_await the members are reached through this pointer alone.
    QPointer self(this);
    try {
        const std::optional<UsernameCheck> reply = co_await _state.auth().checkUsername(handle);
        if (self) self->applyCheck(handle, reply);
    } catch (...) {
        // An exception is treated like a missing reply: applyCheck clears the status and saving
        // becomes possible again.
        if (self) self->applyCheck(handle, std::nullopt);
    }
}

void AccountSection::applyCheck(const QString &handle, const std::optional<UsernameCheck> &reply) {
    // Only for the handle the field still shows.
    if (this->handle() != handle) return;
    // The order matters: validity is looked at before availability, so a reply that is not valid
    // shows the rule for names even if it also says the name is not available.
    if (!reply) _userStatus.clear();
    else if (!reply->valid) _userStatus = QStringLiteral("invalid");
    else _userStatus = reply->available ? QStringLiteral("ok") : QStringLiteral("taken");
    _refresh();
}

// Does nothing while canSave is false, so a call that does not come from the button obeys the same
// conditions. Mind the argument order of editOwnProfile here: bio, name, user name.
void AccountSection::save() {
    if (!canSave()) return;
    _state.editOwnProfile(_bio.text(), _name.text(), _user.text());
    markSaved();
}

// With _dirty off and _saved on, canSave is false, so _refresh gives the button its "saved" look
// without a tap, and the slot stays open until a later edit.
void AccountSection::markSaved() {
    _dirty = false;
    _saved = true;
    _userStatus.clear();
    _refresh();
}

QWidget *AccountSection::_makeHeader() {
    QPointer<AppState> guard(&_state);
    auto *cover = new ProfileCover(
        _state, kAccountCover, [this](bool banner) { _pickAndSet(banner); },
        [guard] {
            if (guard) appstate::logged(guard->clearOwnBanner(), "banner removal");
        });
    cover->setObjectName(QStringLiteral("AccountHeader"));
    observeSlice(
        cover, &_state,
        [](const AppState &s) {
            const OwnUser &own = s.overlays.own;
            // An account without a banner yields an empty address, and the look then carries just
            // the gradient. The media version goes into the banner address and into the look
            // itself, so a new version makes a different look even when the stored URLs stay the
            // same.
            const QString banner = own.bannerUrl.isEmpty()
                                       ? QString()
                                       : bannerAddress(absoluteUploadUrl(own.bannerUrl), s.overlays.ownMediaVersion);
            return ProfileCoverLook{.bannerGradient = own.banner,
                                    .bannerAddress = banner,
                                    .av = own.av,
                                    .initials = own.initials,
                                    .avatarUrl = own.avatarUrl,
                                    .version = int(s.overlays.ownMediaVersion)};
        },
        [cover](const ProfileCoverLook &look) { cover->setLook(look); });
    return cover;
}

QCoro::Task<> AccountSection::_pickAndSet(bool banner) {
    // Pick, frame with the avatar's circle or the banner's aspect 3, then store.
    co_await pickOwnPhoto(this, banner);
}

void AccountSection::_refresh() {
    const ThemeTokens &t = *_state.tokens();
    // The own main name is left out, because the caption lists additional names. With the main
    // name "anna" and the names "anna" and "anna_art", just "anna_art" remains.
    QStringList extra;
    for (const QString &h : _state.overlays.own.usernames)
        if (!sameHandle(h, _state.overlays.own.user)) extra.append(h);
    const AccountFooter footer = accountFooter(_userStatus, extra);
    _footer->setText(footer.text);
    _footer->setStyle(ts(toneColor(footer.tone, t), {.size = 13}));
    _footer->setVisible(!footer.text.isEmpty());
    const bool can = canSave();
    // In both looks the tap is an empty function while saving is not possible, so the button can
    // be visible and still do nothing, as during a check.
    if (_saved)
        _saveButton->setLook(l10n::tr("Сохранено ✓"), kitSurface(t), kitSoftText(t),
                             can ? [this] { save(); } : std::function<void()>());
    else
        _saveButton->setLook(l10n::tr("Сохранить"), t.accent, settings_account_colours::kWhite,
                             can ? [this] { save(); } : std::function<void()>());
    // The slide starts only when the wanted visibility flips. Without _saveTarget, each typed
    // letter would start the animation anew.
    const bool shown = _dirty || _saved;
    if (shown != _saveTarget) {
        _saveTarget = shown;
        kitRunTowards(_saveShown, shown, _state);
    }
    _placeSave();
}

// The slot height is the button's own height plus the top margin, times the animation value. With
// a button 44 high the full height is 44 + 14 = 58, and at 0.5 the slot is 29. When the button is
// not wanted and nothing runs, the share is taken as 0 whatever value the animation holds, and the
// button is hidden.
void AccountSection::_placeSave() {
    const double shown =
        _saveTarget || _saveShown.state() == QAbstractAnimation::Running ? _saveShown.currentValue().toDouble() : 0.0;
    const int full = _saveButton->sizeHint().height() + int(kSaveTop);
    _saveSlot->setFixedHeight(int(std::round(full * shown)));
    _saveButton->setVisible(shown > 0);
}

QWidget *accountSection(AppState &state) { return new AccountSection(state); }

}  // namespace settings
