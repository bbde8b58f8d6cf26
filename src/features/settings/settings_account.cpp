// The account section: the header with the own banner and avatar, the photo pill, the profile
// fields with the user-name check, the profile music slot, the save button, signing out and
// the way to the account deletion page.

#include "app/window_media.h"
#include "features/profile/profile.h"
#include "features/profile/profile_music_bar.h"
#include "features/settings/account_section.h"
#include "features/settings/settings_internal.h"
#include "features/settings/settings_tokens.h"
#include "l10n/l10n.h"
#include "platform/engine/engine.h"
#include "services/media_image.h"
#include "services/presigned_upload.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/auth_controller.h"
#include "state/settings_nav.h"
#include "theme/css.h"
#include "theme/watch_tokens.h"
#include "util/identity.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_form.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include "settings_account_tokens.h"

namespace settings {

namespace {

constexpr double kHeaderHeight = 196;
constexpr double kBannerHeight = 148;
constexpr double kBannerRadius = 18;
constexpr double kBannerMaxDecode = 900;
constexpr double kAvatar = 96;
constexpr double kAvatarRing = 4;
constexpr double kBadge = 28;
constexpr double kBadgeBorder = 2;
constexpr double kBadgeIcon = 14;
constexpr double kChipHeight = 36;
constexpr double kChipPadX = 12;
constexpr double kChipGap = 8;
constexpr double kChipInset = 12;
constexpr double kChipText = 12.5;
constexpr double kChipIconSize = 18;
constexpr double kPillGap = 14;
constexpr double kPillIcon = 16;
constexpr double kPillIconGap = 7;
constexpr double kPillText = 14;
constexpr double kSaveTop = 14;
constexpr int kCheckDelayMs = 400;
constexpr int kSaveSlideMs = 200;
using settings_account_colours::kChipBorder;
using settings_account_colours::kChipFill;
using settings_account_colours::kError;
using settings_account_colours::kOk;
using settings_account_colours::kVeilBottom;
using settings_account_colours::kVeilTop;

constexpr auto kCamera =
    "M23 19a2 2 0 0 1-2 2H3a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h4l2-3h6l2 3h4a2 2 0 0 1 2 2ZM12 17a4 4 0 1 0 0-8 4 4 0 0 0 "
    "0 8Z";
constexpr auto kAddPhoto = "M4 7h3l2-3h6l2 3h3v12H4zM12 10v6M9 13h6";
constexpr auto kLogout = "M15 4h4v16h-4M10 8l-4 4 4 4M6 12h10";
constexpr auto kDeleteForever = "M5 7h14M10 4h4M7 7l1 13h8l1-13M10 11l4 4M14 11l-4 4";

QColor toneColor(AccountFooter::Tone tone, const ThemeTokens &t) {
    switch (tone) {
    case AccountFooter::Tone::ok: return kOk;
    case AccountFooter::Tone::error: return kError;
    case AccountFooter::Tone::accent: return t.accentText;
    case AccountFooter::Tone::secondary: break;
    }
    return kitSoftText(t);
}

// A dark translucent chip on the banner: a text label or a round camera.
class GlassChip : public QWidget {
public:
    GlassChip(const char *label, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _label(label),
          _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        if (!_label) setAccessibleName(l10n::tr("Изменить баннер"));
    }
    QSize sizeHint() const override {
        if (!_label) return {int(kChipHeight), int(kChipHeight)};
        const QFontMetricsF metrics(_style().font());
        return {int(std::ceil(metrics.horizontalAdvance(l10n::tr(QString::fromUtf8(_label))) + 2 * kChipPadX)),
                int(kChipHeight)};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(kChipBorder, 1));
        p.setBrush(kChipFill);
        p.drawRoundedRect(r, kChipHeight / 2, kChipHeight / 2);
        if (!_label) {
            const QRectF icon((width() - kChipIconSize) / 2, (height() - kChipIconSize) / 2, kChipIconSize,
                              kChipIconSize);
            SvgIcon::paint(p, icon,
                           {.path = kCamera,
                            .size = kChipIconSize,
                            .color = settings_account_colours::kWhite,
                            .strokeWidth = 1.8});
            return;
        }
        const TextStyle style = _style();
        p.setFont(style.font());
        p.setPen(style.color);
        p.drawText(rect(), Qt::AlignCenter, l10n::tr(QString::fromUtf8(_label)));
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    static TextStyle _style() { return ts(settings_account_colours::kWhite, {.size = kChipText, .weight = 600}); }

    const char *_label;  // none: the round camera chip
    std::function<void()> _onTap;
};

// The accent camera badge at the avatar's lower right.
class CamBadge : public QWidget {
public:
    CamBadge(TokenSource &tokens, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _tokens(tokens),
          _onTap(std::move(onTap)) {
        setFixedSize(int(kBadge), int(kBadge));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_TranslucentBackground);
        setAccessibleName(l10n::tr("Изменить фото"));
        watchTokens(this, tokens, [this](const ThemeTokens &) { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.panel, kBadgeBorder));
        p.setBrush(t.accent);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        const QRectF icon((kBadge - kBadgeIcon) / 2, (kBadge - kBadgeIcon) / 2, kBadgeIcon, kBadgeIcon);
        SvgIcon::paint(
            p, icon,
            {.path = kCamera, .size = kBadgeIcon, .color = settings_account_colours::kWhite, .strokeWidth = 1.8});
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && _onTap) _onTap();
    }

private:
    TokenSource &_tokens;
    std::function<void()> _onTap;
};

struct HeaderSlice {
    QString av, initials, avatarUrl, bannerUrl, banner;
    qint64 version = 0;
    qint64 localeVersion = 0;
    bool operator==(const HeaderSlice &) const = default;
};

// The header: the banner with its veil and chips, the avatar in its ring and the badge. A tap on
// the banner changes the banner photo, one on the avatar the avatar photo.
class AccountHeader : public QWidget {
public:
    AccountHeader(AppState &state, std::function<void(bool banner)> pick, QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state),
          _pick(std::move(pick)) {
        setObjectName(QStringLiteral("AccountHeader"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedHeight(int(kHeaderHeight));
        setCursor(Qt::PointingHandCursor);
        _avatar = new GradAvatar({.size = kAvatar}, this);
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        _badge = new CamBadge(
            state, [this] { _pick(false); }, this);
        _badge->setObjectName(QStringLiteral("AccountCamBadge"));
        QPointer<AppState> guard(&state);
        _remove = new GlassChip(
            "Убрать",
            [guard] {
                if (guard) appstate::logged(guard->clearOwnBanner(), "banner removal");
            },
            this);
        _remove->setObjectName(QStringLiteral("AccountBannerRemove"));
        _camera = new GlassChip(
            nullptr, [this] { _pick(true); }, this);
        _camera->setObjectName(QStringLiteral("AccountBannerCamera"));
        observeSlice(
            this, &state,
            [](const AppState &s) {
                const OwnUser &own = s.overlays.own;
                return HeaderSlice{own.av,
                                   own.initials,
                                   own.avatarUrl,
                                   own.bannerUrl,
                                   own.banner,
                                   s.overlays.ownMediaVersion,
                                   s.language.localeVersion};
            },
            [this](const HeaderSlice &) { _refresh(); });
        watchTokens(this, state, [this](const ThemeTokens &) { update(); });
    }

    GlassChip *removeChip() const { return _remove; }
    QRectF bannerRect() const { return {0, 0, double(width()), kBannerHeight}; }
    QRectF avatarRect() const {
        const double ring = kAvatar + 2 * kAvatarRing;
        return {(width() - ring) / 2, kHeaderHeight - ring, ring, ring};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF banner = bannerRect();
        QPainterPath clip;
        clip.addRoundedRect(banner, kBannerRadius, kBannerRadius);
        p.save();
        p.setClipPath(clip);
        const QString gradient = _state.overlays.own.banner;
        if (gradient.startsWith(QLatin1String("linear-gradient"))) {
            p.fillRect(banner, Css::linear(gradient).toQt(banner));
        } else {
            QLinearGradient cover(banner.topLeft(), banner.bottomRight());
            cover.setColorAt(0, t.coverA);
            cover.setColorAt(1, t.coverB);
            p.fillRect(banner, cover);
        }
        if (!_bannerImage.isNull() && !_state.overlays.own.bannerUrl.isEmpty()) {
            const QSizeF scaled = QSizeF(_bannerImage.size()).scaled(banner.size(), Qt::KeepAspectRatioByExpanding);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(banner.center().x() - scaled.width() / 2, banner.center().y() - scaled.height() / 2,
                               scaled.width(), scaled.height()),
                        _bannerImage);
        }
        QLinearGradient veil(banner.topLeft(), banner.bottomLeft());
        veil.setColorAt(0, kVeilTop);
        veil.setColorAt(0.45, settings_account_colours::kBlackA0);
        veil.setColorAt(1, kVeilBottom);
        p.fillRect(banner, veil);
        p.restore();
        p.setPen(Qt::NoPen);
        p.setBrush(t.panel);
        p.drawEllipse(avatarRect());
    }
    void resizeEvent(QResizeEvent *) override {
        _layout();
        _loadBanner();
    }
    void mousePressEvent(QMouseEvent *event) override {
        _pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (!_pressed) return;
        _pressed = false;
        const QPointF at = event->position();
        const QRectF ring = avatarRect();
        if (QLineF(at, ring.center()).length() <= ring.width() / 2) _pick(false);
        else if (bannerRect().contains(at)) _pick(true);
    }

private:
    void _refresh() {
        const OwnUser &own = _state.overlays.own;
        _avatar->setArgs({.av = own.av,
                          .txt = own.initials,
                          .size = kAvatar,
                          .avatarUrl = own.avatarUrl.isEmpty() ? std::nullopt : std::optional(own.avatarUrl),
                          .version = int(_state.overlays.ownMediaVersion),
                          .photos = avatarPhotosFor(this)});
        _remove->setVisible(!own.bannerUrl.isEmpty());
        _layout();
        _loadBanner();
        update();
    }
    void _layout() {
        const QRectF ring = avatarRect();
        _avatar->setGeometry(int(ring.x() + kAvatarRing), int(ring.y() + kAvatarRing), int(kAvatar), int(kAvatar));
        _badge->move(int(ring.right() - kBadge - 2), int(ring.bottom() - kBadge - 2));
        double right = width() - kChipInset;
        const QSize camera = _camera->sizeHint();
        _camera->setGeometry(int(right - camera.width()), int(kChipInset), camera.width(), camera.height());
        right -= camera.width() + kChipGap;
        const QSize remove = _remove->sizeHint();
        _remove->setGeometry(int(right - remove.width()), int(kChipInset), remove.width(), remove.height());
    }
    void _loadBanner() {
        const OwnUser &own = _state.overlays.own;
        if (own.bannerUrl.isEmpty() || width() <= 0) {
            _bannerKey.clear();
            _bannerImage = QImage();
            return;
        }
        const QString address = bannerAddress(absoluteUploadUrl(own.bannerUrl), _state.overlays.ownMediaVersion);
        const SizedMediaImage sized =
            sizedMediaImage(address, std::min<double>(width(), kBannerMaxDecode), devicePixelRatioF());
        const QString key = sized.image.cacheKey() + QLatin1Char('#') + QString::number(sized.widthPx);
        if (key == _bannerKey) return;
        _bannerKey = key;
        platform::Engine *engine = platform::Engine::of(this);
        MediaImages *images = engine ? &windowMediaImages(*engine) : nullptr;
        QPointer<AccountHeader> self(this);
        loadFirstFrame(images, sized.image, this, [self, key](const QImage &image) {
            if (!self || self->_bannerKey != key) return;
            self->_bannerImage = image;
            self->update();
        });
    }

    AppState &_state;
    std::function<void(bool)> _pick;
    GradAvatar *_avatar;
    CamBadge *_badge;
    GlassChip *_remove;
    GlassChip *_camera;
    QImage _bannerImage;
    QString _bannerKey;
    bool _pressed = false;
};

// The pill under the header: an add-photo icon and "Изменить фото и баннер" in the accent text
// colour.
class PhotoPillFace : public QWidget {
public:
    explicit PhotoPillFace(TokenSource &tokens, QWidget *parent = nullptr)
        : QWidget(parent),
          _tokens(tokens) {
        setAttribute(Qt::WA_TranslucentBackground);
        watchTokens(this, tokens, [this](const ThemeTokens &) { update(); });
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(_style(*_tokens.tokens()).font());
        return {int(std::ceil(32 + kPillIcon + kPillIconGap + metrics.horizontalAdvance(_text()))), 36};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_tokens.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kitSurface(t));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        const TextStyle style = _style(t);
        const QFontMetricsF metrics(style.font());
        const double total = kPillIcon + kPillIconGap + metrics.horizontalAdvance(_text());
        const double left = (width() - total) / 2;
        SvgIcon::paint(p, QRectF(left, (height() - kPillIcon) / 2, kPillIcon, kPillIcon),
                       {.path = kAddPhoto, .size = kPillIcon, .color = t.accentText, .strokeWidth = 2});
        p.setFont(style.font());
        p.setPen(style.color);
        p.drawText(QRectF(left + kPillIcon + kPillIconGap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                   _text());
    }

private:
    static QString _text() { return l10n::tr("Изменить фото и баннер"); }
    static TextStyle _style(const ThemeTokens &t) { return ts(t.accentText, {.size = kPillText, .weight = 600}); }
    TokenSource &_tokens;
};

}  // namespace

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

void WatchedTextController::setValue(const TextValue &value) {
    const bool changed = value != KitTextController::value();
    KitTextController::setValue(value);
    if (changed && onEdit) onEdit();
}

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
    connect(&_debounce, &QTimer::timeout, this, [this] { _check(_checking); });
    _name.onEdit = _user.onEdit = _bio.onEdit = [this] { _recheck(); };

    _lines = new QVBoxLayout(this);
    _lines->setContentsMargins(0, 0, 0, 0);
    _lines->setSpacing(0);
    auto *title = new KitTitle(state, settingsnav::titleFor(QStringLiteral("account")));
    _lines->addWidget(title);
    _lines->addWidget(new AccountHeader(state, [this](bool banner) { _pickAndSet(banner); }));
    _lines->addSpacing(int(kPillGap));
    auto *pill = new KitPressable(
        state, [this] { _pickAndSet(false); }, new PhotoPillFace(state));
    pill->setObjectName(QStringLiteral("AccountPhotoPill"));
    _lines->addWidget(pill, 0, Qt::AlignHCenter);

    _footer = new KitFooter(state, QString());
    _footer->setObjectName(QStringLiteral("AccountFooter"));
    auto *music = makeOwnProfileMusicBar(state, true);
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
    _refresh();
}

AccountSection::~AccountSection() {
    _debounce.stop();
    _name.onEdit = _user.onEdit = _bio.onEdit = nullptr;
}

QString AccountSection::handle() const { return bareHandle(_user.text()); }

bool AccountSection::canSave() const {
    if (!_dirty || _name.text().trimmed().isEmpty()) return false;
    return _userStatus != QLatin1String("taken") && _userStatus != QLatin1String("invalid") &&
           _userStatus != QLatin1String("checking");
}

void AccountSection::_recheck() {
    const OwnUser &own = _state.overlays.own;
    const QString ownHandle = bareHandle(own.username);
    const QString fieldHandle = handle();
    const bool dirty =
        _name.text().trimmed() != own.name || fieldHandle != ownHandle || _bio.text().trimmed() != own.bio;
    const bool changed = fieldHandle != ownHandle && !fieldHandle.isEmpty();
    _dirty = dirty;
    if (dirty) _saved = false;
    if (!changed) _userStatus.clear();
    _debounce.stop();
    if (changed) {
        _userStatus = QStringLiteral("checking");
        _checking = fieldHandle;
        _debounce.start();
    }
    _refresh();
}

QCoro::Task<> AccountSection::_check(QString handle) {
    QPointer self(this);
    try {
        const std::optional<UsernameCheck> reply = co_await _state.auth().checkUsername(handle);
        if (self) self->applyCheck(handle, reply);
    } catch (...) {
        if (self) self->applyCheck(handle, std::nullopt);
    }
}

void AccountSection::applyCheck(const QString &handle, const std::optional<UsernameCheck> &reply) {
    // Only for the handle the field still shows.
    if (this->handle() != handle) return;
    if (!reply) _userStatus.clear();
    else if (!reply->valid) _userStatus = QStringLiteral("invalid");
    else _userStatus = reply->available ? QStringLiteral("ok") : QStringLiteral("taken");
    _refresh();
}

void AccountSection::save() {
    if (!canSave()) return;
    _state.editOwnProfile(_bio.text(), _name.text(), _user.text());
    markSaved();
}

void AccountSection::markSaved() {
    _dirty = false;
    _saved = true;
    _userStatus.clear();
    _refresh();
}

QCoro::Task<> AccountSection::_pickAndSet(bool banner) {
    // Pick, frame with the avatar's circle or the banner's aspect 3, then store.
    co_await pickOwnPhoto(this, banner);
}

void AccountSection::_refresh() {
    const ThemeTokens &t = *_state.tokens();
    QStringList extra;
    for (const QString &h : _state.overlays.own.usernames)
        if (!sameHandle(h, _state.overlays.own.user)) extra.append(h);
    const AccountFooter footer = accountFooter(_userStatus, extra);
    _footer->setText(footer.text);
    _footer->setStyle(ts(toneColor(footer.tone, t), {.size = 13}));
    _footer->setVisible(!footer.text.isEmpty());
    const bool can = canSave();
    if (_saved)
        _saveButton->setLook(l10n::tr("Сохранено ✓"), kitSurface(t), kitSoftText(t),
                             can ? [this] { save(); } : std::function<void()>());
    else
        _saveButton->setLook(l10n::tr("Сохранить"), t.accent, settings_account_colours::kWhite,
                             can ? [this] { save(); } : std::function<void()>());
    const bool shown = _dirty || _saved;
    if (shown != _saveTarget) {
        _saveTarget = shown;
        kitRunTowards(_saveShown, shown, _state);
    }
    _placeSave();
}

void AccountSection::_placeSave() {
    const double shown =
        _saveTarget || _saveShown.state() == QAbstractAnimation::Running ? _saveShown.currentValue().toDouble() : 0.0;
    const int full = _saveButton->sizeHint().height() + int(kSaveTop);
    _saveSlot->setFixedHeight(int(std::round(full * shown)));
    _saveButton->setVisible(shown > 0);
}

QWidget *accountSection(AppState &state) { return new AccountSection(state); }

}  // namespace settings
