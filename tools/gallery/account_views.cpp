// Gallery views of the account section, the profile editor and the photo crop dialog in both
// themes: the section clean, edited, checking a name, with a taken name and just saved; the
// editor with chosen gradients and with a name being checked, taken or free; the crop dialog for
// the avatar, for the banner and after a picture that did not decode.

#include "gallery.h"

#include "src/features/profile/edit_profile_overlay.h"
#include "src/features/profile/photo_crop.h"
#include "src/features/settings/account_section.h"
#include "src/features/settings/settings.h"
#include "src/state/app_state.h"
#include "src/util/selectable_editable_text.h"
#include "src/widgets/kit_rows.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QThread>
#include <QTimer>

namespace account_views {

namespace {

// Builds ready-made widgets for the gallery, one for each pairing of look and theme. A host widget
// owns an AppState, fills it and lays a real screen or dialog over its whole area. The functions
// account() and editor() then type into the fields with made-up key events, stop the pending check
// and hand in its answer themselves, while crop() waits for its picture to be decoded. The lambda
// at the end registers the builders during static initialisation; a widget comes into being once
// its builder is called.
const QSize kAccountWindow(1280, 860);
const QSize kCropWindow(760, 720);
const QSize kEditorWindow(900, 900);

// Runs the event loop until done() holds or five seconds have passed. The condition is tested
// first, so one that already holds returns without handling an event. A timeout is not reported:
// the caller goes on with whatever has been reached.
void settle(const std::function<bool()> &done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

// Fills the state and opens the account section before the screen is created, so the screen is
// built from finished data. The state is a child of the host and is deleted with it.
class AccountHost : public QWidget {
public:
    explicit AccountHost(AppTheme theme) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        OwnUser &own = state->overlays.own;
        own.name = QStringLiteral("Ада Лавлейс");
        own.user = own.username = QStringLiteral("@ada");
        own.initials = QStringLiteral("АЛ");
        own.bio = QStringLiteral("Пишу программы для машин, которых ещё нет");
        own.banner = QStringLiteral("linear-gradient(135deg,#7C5CFF,#5B3BE8)");
        own.av = QStringLiteral("linear-gradient(135deg,#FF8A5C,#FF5C7A)");
        own.usernames = {QStringLiteral("ada"), QStringLiteral("countess")};
        state->openSettings();
        state->setSettingsSection(QStringLiteral("account"));
        // Has to come before rect() is used below: there is no layout here, so the screen keeps
        // the size it is given once.
        resize(kAccountWindow);
        auto *screen = new SettingsScreen(*state, this);
        screen->setGeometry(rect());
    }
    // Returns the first match, or null when there is no account section below the host; account()
    // then hands back the host as it is.
    settings::AccountSection *section() const {
        // The section has no meta-object of its own: findChild would match any widget.
        for (QObject *child : findChildren<QObject *>())
            if (auto *s = dynamic_cast<settings::AccountSection *>(child)) return s;
        return nullptr;
    }
    AppState *state;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panel);
    }
};

// Sends one key press for each UTF-16 unit straight to the editor, so the real keyboard focus does
// not matter. The key code is unknown and the character travels as the event's text: "_b" becomes
// two presses, "_" and "b". sendEvent is synchronous, so the presses have been handled when the
// function returns.
void typeInto(QWidget *editor, const QString &text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(editor, &press);
    }
}

enum class Look { clean, dirty, checking, taken, saved };

QWidget *account(AppTheme theme, Look look) {
    auto *host = new AccountHost(theme);
    host->show();
    QCoreApplication::processEvents();
    settings::AccountSection *section = host->section();
    if (!section || look == Look::clean) return host;
    QList<KitField *> fields;
    for (QObject *child : section->findChildren<QObject *>())
        if (auto *field = dynamic_cast<KitField *>(child)) fields.append(field);
    // Fields are picked by their position in findChildren order, so a KitField placed ahead of
    // these two in the section would get the typing instead.
    if (look == Look::dirty || look == Look::saved) typeInto(fields.at(0)->input()->editor(), QStringLiteral(" Кинг"));
    if (look == Look::checking || look == Look::taken) typeInto(fields.at(1)->input()->editor(), QStringLiteral("_b"));
    if (look == Look::taken) {
        // The timer is stopped before the answer goes in, so that a check started by the typing
        // cannot follow and replace it. The answer is given for the section's own handle(), read
        // after the typing.
        section->debounce().stop();
        section->applyCheck(section->handle(), UsernameCheck{.available = false, .valid = true});
    }
    if (look == Look::saved) {
        // The look a save leaves, without a server to send to.
        section->markSaved();
    }
    // For checking, this holds the look while the answer is still outstanding. Stopping an idle
    // timer does nothing, so the second stop for taken has no effect.
    section->debounce().stop();
    if (look == Look::dirty || look == Look::saved) {
        // The save button lies below the fold: scroll the page down to it.
        QCoreApplication::processEvents();
        for (QWidget *w = section->parentWidget(); w; w = w->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                // No margin sideways and 120 pixels vertically, so the button does not end up at
                // the very edge of the view. The loop stops at the nearest enclosing scroll area.
                scroll->ensureWidgetVisible(section->saveButton(), 0, 120);
                break;
            }
    }
    return host;
}

// Draws a sky, a sun and a strip of ground in proportion to the size, then encodes them as JPEG.
// For 1600 x 1000 the sun is centred at (960, 400) with a radius of 160, and the ground covers the
// lowest 280 rows from 720 down.
QByteArray photoBytes(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(0x5C, 0x8C, 0xFF));
    sky.setColorAt(1, QColor(0xFF, 0x8A, 0x5C));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xE0, 0x7A));
    p.drawEllipse(QPointF(w * 0.6, h * 0.4), h * 0.16, h * 0.16);
    p.setBrush(QColor(0x2A, 0x24, 0x40));
    p.drawRect(QRectF(0, h * 0.72, w, h * 0.28));
    // Painting has to end before the image is read for encoding.
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return out;
}

class CropHost : public QWidget {
public:
    CropHost(AppTheme theme, QByteArray bytes, bool round, double aspect) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        resize(kCropWindow);
        dialog = new photocrop::PhotoCrop(*state, std::move(bytes), round, aspect, this);
        dialog->setGeometry(rect());
    }
    AppState *state;
    photocrop::PhotoCrop *dialog;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panel);
    }
};

// Look 0 is the round crop with aspect 1, look 1 the crop that is not round with aspect 3, and
// look 2 gets bytes that are no image, which drives the dialog into its failed state.
QWidget *crop(AppTheme theme, int look) {
    auto *host = look == 2 ? new CropHost(theme, QByteArray("no picture"), true, 1)
                           : new CropHost(theme, photoBytes(1600, 1000), look == 0, look == 0 ? 1.0 : 3.0);
    host->show();
    photocrop::PhotoCrop *dialog = host->dialog;
    // Success shows as a source width above zero, failure as hasFailed(). Waiting for either keeps
    // the view from being returned while the dialog still has no result.
    settle([dialog] { return dialog->geometry().srcW > 0 || dialog->hasFailed(); });
    if (look == 0) dialog->setScale(1.6, QPointF(-40, 20));
    return host;
}

class EditorHost : public QWidget {
public:
    explicit EditorHost(AppTheme theme) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        OwnUser &own = state->overlays.own;
        own.name = QStringLiteral("Ада Лавлейс");
        own.user = own.username = QStringLiteral("@ada");
        own.initials = QStringLiteral("АЛ");
        own.bio = QStringLiteral("Пишу программы для машин, которых ещё нет");
        own.usernames = {QStringLiteral("ada"), QStringLiteral("countess")};
        resize(kEditorWindow);
        overlay = new editprofile::EditProfileOverlay(*state, this);
        overlay->setGeometry(rect());
        // Opened last, when the overlay already exists and the own user is filled in.
        state->openEditProfile();
    }
    AppState *state;
    editprofile::EditProfileOverlay *overlay;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panel);
    }
};

enum class EditorLook { swatches, checking, taken, free };

// The swatches look changes the draft through the state; the other three type into the user name
// field. If that field is missing, the editor is returned as it opened.
QWidget *editor(AppTheme theme, EditorLook look) {
    auto *host = new EditorHost(theme);
    host->show();
    QCoreApplication::processEvents();
    editprofile::EditProfileOverlay *overlay = host->overlay;
    if (look == EditorLook::swatches) {
        host->state->patchEditProfile({.av = QString::fromLatin1(editprofile::kAvatarSwatches[3]),
                                       .banner = QString::fromLatin1(editprofile::kBannerSwatches[2])});
    } else if (overlay->userField()) {
        typeInto(overlay->userField()->editor(), QStringLiteral("_b"));
        // With the timer stopped no check follows the typing. Checking stays like that, while
        // taken and free get their answer below for the trimmed text now in the field.
        if (QTimer *timer = overlay->debounce()) timer->stop();
        // The answer a server would give, without one.
        const QString typed = overlay->userField()->text().trimmed();
        if (look == EditorLook::taken) overlay->applyCheck(typed, UsernameCheck{.available = false, .valid = true});
        if (look == EditorLook::free) overlay->applyCheck(typed, UsernameCheck{.available = true, .valid = true});
    }
    QCoreApplication::processEvents();
    return host;
}

// The constant exists so that its initialiser runs before main. Each theme adds five account, four
// editor and three crop views, which makes 24 in total.
const bool kAccountViewsRegistered = [] {
    for (const auto &[suffix, theme] : {std::pair{"dark", AppTheme::dark}, std::pair{"light", AppTheme::light}}) {
        // Copied so that the builders can hold it by value and still be called after the loop has
        // ended.
        const AppTheme t = theme;
        for (const auto &[name, look] :
             {std::pair{"clean", Look::clean}, std::pair{"dirty", Look::dirty}, std::pair{"checking", Look::checking},
              std::pair{"taken", Look::taken}, std::pair{"saved", Look::saved}}) {
            const Look one = look;
            Gallery::add({QStringLiteral("account_%1_%2").arg(QLatin1String(name), QLatin1String(suffix)),
                          kAccountWindow, [t, one] { return account(t, one); }});
        }
        for (const auto &[name, look] :
             {std::pair{"swatches", EditorLook::swatches}, std::pair{"checking", EditorLook::checking},
              std::pair{"taken", EditorLook::taken}, std::pair{"free", EditorLook::free}}) {
            const EditorLook one = look;
            Gallery::add({QStringLiteral("edit_profile_%1_%2").arg(QLatin1String(name), QLatin1String(suffix)),
                          kEditorWindow, [t, one] { return editor(t, one); }});
        }
        // These numbers are the look values that crop() tells apart.
        for (const auto &[name, look] : {std::pair{"round", 0}, std::pair{"banner", 1}, std::pair{"failed", 2}}) {
            const int one = look;
            Gallery::add({QStringLiteral("photo_crop_%1_%2").arg(QLatin1String(name), QLatin1String(suffix)),
                          kCropWindow, [t, one] { return crop(t, one); }});
        }
    }
    return true;
}();

}  // namespace

}  // namespace account_views
