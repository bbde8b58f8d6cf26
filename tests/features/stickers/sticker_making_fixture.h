/*
 * Supplies the small pictures and SVG texts the sticker-making tests feed in, and a fixture that
 * is run once per theme. SetUp creates the host, puts the state on it as a child and returns only
 * once the stored stickers are restored, so a test may read or change them right away. Motion is
 * reduced throughout. TearDown disposes of the state before destroying the host, which deletes the
 * state with it.
 */
#pragma once
// The window the sticker-making views are tried in: a host widget that owns an AppState over a
// preferences file of its own, with the stickers restored, in the dark or the light theme.

#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "support/task_outcome.h"
#include "support/toast_log.h"
#include "support/ui_test.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace sticker_making_testing {

/// Runs a task without a result to its end; false when it threw.
inline bool runTask(QCoro::Task<> task) { return !QCoro::waitFor(testing_support::failsVoid(std::move(task))); }

inline QByteArray pngBytes(QColor colour, QSize size = {8, 8}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QString svgText(const char *fill) {
    return QStringLiteral(
               R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><circle cx="5" cy="5" r="4" fill="%1"/></svg>)")
        .arg(QLatin1String(fill));
}

inline MediaFile mediaFile(QString name, QByteArray bytes, std::optional<QString> mime = std::nullopt) {
    MediaFile f;
    f.name = std::move(name);
    // The size is read before the bytes are moved away on the next line; in the other order it
    // would be lost.
    f.size = bytes.size();
    f.bytes = std::move(bytes);
    f.mime = std::move(mime);
    return f;
}

class SurfaceTest : public ::testing::TestWithParam<AppTheme> {
protected:
    void SetUp() override {
        host = std::make_unique<QWidget>();
        host->resize(900, 760);
        state = new AppState(AppStateEnv{.preferences = &prefs, .l10n = &l10n}, host.get());
        state->settings.reduceMotion = true;
        state->appearance.theme = GetParam();
        state->appearance.themeMode = GetParam() == AppTheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        ASSERT_TRUE(testing_support::waitUntil([&] { return state->settings.stickersReady; }));
        toasts.watch(*state);
    }
    void TearDown() override {
        state->dispose();
        host.reset();
    }
    // Leaves out the stickers whose id starts with tlv_, so a test sees just the ones it added
    // itself.
    QList<CustomSticker> own() const {
        QList<CustomSticker> out;
        for (const CustomSticker &s : state->stickerState.customStickers)
            if (!s.id.startsWith(QLatin1String("tlv_"))) out << s;
        return out;
    }
    QString themeName() const {
        return GetParam() == AppTheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
    }

    // The preferences path is built from this directory, so the directory has to be declared
    // first. The state holds pointers to the preferences and the texts, and is gone before they
    // are.
    QTemporaryDir dir;
    platform::PreferencesStore prefs{dir.filePath(QStringLiteral("prefs.json"))};
    l10n::L10n l10n;
    std::unique_ptr<QWidget> host;
    AppState *state = nullptr;
    testing_support::ToastLog toasts;
};

}  // namespace sticker_making_testing
