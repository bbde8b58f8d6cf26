/*
 * Reads a font file on a worker thread, registers it with QFontDatabase back on the calling thread
 * and remembers under the key the family Qt reports. ensureLoaded puts a pending entry in a shared
 * map before the read begins, so that later calls for the same key wait for that one load.
 * runFontLoad settles the entry and then wakes the waiters through its Completion. Until the load
 * has succeeded, familyFor answers with the key itself.
 */
#include "features/stickers/sticker_fonts.h"

#include "state/completion.h"
#include "util/assets.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct FontLoad {
    QPointer<Completion> done;
    bool ok = false;
    QString family;
};

QHash<QString, std::shared_ptr<FontLoad>> &loadedFontsMap() {
    static QHash<QString, std::shared_ptr<FontLoad>> map;  // `_loadedFonts`
    return map;
}

QString &fontDirOverride() {
    static QString dir;
    return dir;
}

QString fontDir() {
    if (!fontDirOverride().isEmpty()) return fontDirOverride();
    return Assets::path(u"assets/fonts/article"_s);
}

std::optional<QByteArray> readFontFile(QString path) {
    QFile file(path);
    // A font file is small; anything far larger is not one of ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024 * 1024) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) return std::nullopt;
    return bytes;
}

QCoro::Task<> runFontLoad(QString key, std::shared_ptr<FontLoad> load) {
    const QString path = fontDir() + u'/' + sticker_fonts::fileFor(key);
    std::optional<QByteArray> bytes = co_await QtConcurrent::run(&readFontFile, path);
    if (bytes) {
        // addApplicationFontFromData gives -1 for data it cannot use. An id without families
        // counts as a failure too, since there would be no name to draw with.
        const int id = QFontDatabase::addApplicationFontFromData(*bytes);
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (!families.isEmpty()) {
            load->ok = true;
            load->family = families.first();
        }
    }
    if (!load->ok) qCWarning(lcView) << "[StickerEditor] font not loaded:" << sticker_fonts::fileFor(key);
    // A failed load leaves the map, so the next choice of the key tries again.
    auto &map = loadedFontsMap();
    // resetForTests may have emptied the map during the read, and a newer load may sit under the
    // key, so the entry is removed only if it is still this one. It goes before the waiters wake,
    // so one that retries at once starts a new load.
    if (!load->ok && map.value(key) == load) map.remove(key);
    if (load->done) {
        load->done->complete();
        load->done->deleteLater();
    }
}

}  // namespace

namespace sticker_fonts {

QString fileFor(const QString &key) {
    return key == "ArticleSerif"_L1 ? u"DejaVuSerif-Bold.ttf"_s : u"DejaVuSansMono.ttf"_s;
}

QString familyFor(const QString &key) {
    const std::shared_ptr<FontLoad> load = loadedFontsMap().value(key);
    if (load && load->ok) return load->family;
    return key;
}

bool hasEntry(const QString &key) { return loadedFontsMap().contains(key); }

QCoro::Task<bool> ensureLoaded(QString key) {
    if (key == QLatin1String(kInterfaceKey)) co_return true;
    auto &map = loadedFontsMap();
    std::shared_ptr<FontLoad> load = map.value(key);
    if (!load) {
        load = std::make_shared<FontLoad>();
        load->done = new Completion(false, QCoreApplication::instance());
        map.insert(key, load);
        runFontLoad(key, load);
    }
    const QPointer<Completion> done = load->done;
    co_await Completion::wait(done);
    co_return load->ok;
}

void setFontDirForTests(QString dir) { fontDirOverride() = std::move(dir); }

void resetForTests() { loadedFontsMap().clear(); }

}  // namespace sticker_fonts
