// Gallery views of the data section in both themes, over a media store of their own: collapsed,
// expanded with four kinds, and expanded over an empty store.

#include "gallery.h"

#include "src/features/settings/data_section.h"
#include "src/features/settings/settings.h"
#include "src/features/settings/storage_usage.h"
#include "platform/files/app_folders.h"
#include "src/services/media_store_io.h"
#include "src/state/app_state.h"
#include "src/widgets/kit_choice.h"
#include "src/widgets/kit_rows.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

namespace data_views {

namespace {

// Shows the data section of the settings over a throwaway media store. dataSection redirects the
// app's support folder with a StoreSeed, builds a DataHost on that section, waits until the
// storage listing is there and, unless the collapsed look is wanted, taps the first pressable row
// to expand it. The redirection ends when dataSection returns, so everything read from disk must
// be read before then.
const QSize kDesktop(1280, 800);

enum class Look { collapsed, fourKinds, empty };

class DataHost : public QWidget {
public:
    // Settings are opened and the section chosen before the screen is built, so it starts on the
    // data section.
    DataHost(AppTheme theme) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->overlays.own.name = QStringLiteral("Ада Лавлейс");
        state->overlays.own.user = QStringLiteral("@ada");
        state->overlays.own.initials = QStringLiteral("АЛ");
        state->openSettings();
        state->setSettingsSection(QStringLiteral("data"));
        resize(kDesktop);
        screen = new SettingsScreen(*state, this);
        screen->setGeometry(rect());
    }
    AppState *state;
    SettingsScreen *screen;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), state->tokens()->panel); }
};

// Seeds the store of a folder of the gallery's own, then points the folders back where they were.
struct StoreSeed {
    // The old path is saved before the override replaces it.
    explicit StoreSeed(Look look)
        : _previous(platform::AppFolders::applicationSupportDir()) {
        platform::AppFolders::setApplicationSupportDirOverride(_folder.filePath(QStringLiteral("support")));
        // The override is already active, so the empty look lists an empty folder and not the real
        // store.
        if (look == Look::empty) return;
        // Six files, 44.6 MB together, really written to the temporary folder; the bytes are
        // filler, so only name and size tell them apart.
        const std::pair<const char *, int> files[] = {
            {"photo-1.jpg", 18'400'000}, {"photo-2.png", 6'100'000}, {"clip.mp4", 14'200'000},
            {"report.pdf", 3'300'000},   {"voice.m4a", 900'000},     {"sticker.tgs", 1'700'000},
        };
        for (const auto &[name, size] : files)
            media_store_io::writeMediaNow(QString::fromLatin1(name), QByteArray(size, 'x'));
    }
    // The path is restored first; the temporary folder is removed afterwards, when the members are
    // destroyed.
    ~StoreSeed() { platform::AppFolders::setApplicationSupportDirOverride(_previous); }

private:
    QString _previous;
    QTemporaryDir _folder;
};

// Sends a press and a release directly, at one point; the release reports no button as still held,
// as Qt does for a real click.
void tap(QWidget *target) {
    const QPointF at(20, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, {}, {});
    QCoreApplication::sendEvent(target, &release);
}

QWidget *dataSection(AppTheme theme, Look look) {
    const StoreSeed seed(look);
    auto *host = new DataHost(theme);
    host->show();
    QCoreApplication::processEvents();
    auto *section = host->findChild<QWidget *>(QStringLiteral("SettingsSection"));
    auto *data = dynamic_cast<settings::DataSection *>(section);
    const QDeadlineTimer deadline(3000);
    // Waits for the listing for at most three seconds and then carries on without it.
    while (data && !data->listing() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!data || look == Look::collapsed) return host;
    for (QWidget *w : data->findChildren<QWidget *>()) {
        auto *row = dynamic_cast<KitValueRow *>(w);
        if (row && row->pressable()) {
            tap(row->pressable());
            // One tap only: it may rebuild the rows, and the pointers left in the list could then
            // be stale.
            break;
        }
    }
    // processEvents alone does not carry out deleteLater here, so replaced widgets are removed
    // explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return host;
}

// Runs once during static initialization and adds six views, such as
// "settings_data_four_kinds_dark".
const bool kRegistered = [] {
    for (const auto &[suffix, theme] : {std::pair{"dark", AppTheme::dark}, std::pair{"light", AppTheme::light}}) {
        // Plain copies for the lambda, since structured bindings cannot be captured before C++20.
        const AppTheme t = theme;
        for (const auto &[name, look] : {std::pair{"collapsed", Look::collapsed},
                                         std::pair{"four_kinds", Look::fourKinds}, std::pair{"empty", Look::empty}}) {
            const Look one = look;
            Gallery::add({QStringLiteral("settings_data_%1_%2").arg(QLatin1String(name), QLatin1String(suffix)),
                          kDesktop, [t, one] { return dataSection(t, one); }});
        }
    }
    return true;
}();

}  // namespace

}  // namespace data_views
