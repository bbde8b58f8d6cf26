// The window's sticker collection: the restore with the built-in pack, the file import, packs
// and received stickers, and two windows writing over one preferences store.

#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "state/sticker_store.h"
#include "support/gzip.h"
#include "support/task_outcome.h"
#include "support/toast_log.h"
#include "support/ui_test.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace sticker_collection_test {

namespace {

using namespace Qt::StringLiterals;
using testing_support::run;

// Encodes an 8×8 single-colour image as PNG bytes through an in-memory buffer. The import test
// calls it again with the same colour and compares the result with the stored data, so equal input
// has to give equal bytes.
QByteArray pngOf(QColor colour) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

MediaFile fileOf(QString name, QByteArray bytes, std::optional<QString> mime = std::nullopt) {
    MediaFile f;
    f.name = std::move(name);
    // The size is read before the bytes are moved out on the next line; in the other order it
    // would be taken from a moved-from array.
    f.size = bytes.size();
    f.bytes = std::move(bytes);
    f.mime = std::move(mime);
    return f;
}

// Keeps the list's order. By default ids starting with "tlv_" are dropped, since the restore puts
// such stickers in front of the stored ones; pass false where a built-in id turning up has to show
// in the comparison.
QStringList stickerIds(const QList<CustomSticker> &list, bool ownOnly = true) {
    QStringList ids;
    for (const CustomSticker &s : list)
        if (!ownOnly || !s.id.startsWith("tlv_"_L1)) ids << s.id;
    return ids;
}

// The order of the members matters: `prefs` takes its path from `dir`, and `state` is given
// pointers to `prefs` and `l10n`. Destruction runs in reverse, so the store outlives the window. A
// test can also dispose one window and build the next over the same stored values.
class StickerCollectionTest : public ::testing::Test {
protected:
    std::unique_ptr<AppState> make() {
        auto state = std::make_unique<AppState>(AppStateEnv{.preferences = &prefs, .l10n = &l10n});
        // The restore has to be finished before a test looks at the collection. This is an EXPECT
        // because gtest's ASSERT macros need a function returning void; after a time-out the test
        // is marked failed and still gets its window.
        EXPECT_TRUE(testing_support::waitUntil([&] { return state->settings.stickersReady; }));
        return state;
    }
    void SetUp() override {
        state = make();
        // Just this first window is watched; a window made later in a test does not report into
        // `toasts`.
        toasts.watch(*state);
    }
    void TearDown() override {
        if (state) state->dispose();
    }

    QTemporaryDir dir;
    platform::PreferencesStore prefs{dir.filePath(u"prefs.json"_s)};
    l10n::L10n l10n;
    std::unique_ptr<AppState> state;
    testing_support::ToastLog toasts;
};

TEST_F(StickerCollectionTest, RestorePutsTheBuiltInStickersAndPackInFront) {
    const auto &st = state->stickerState;
    ASSERT_FALSE(st.customStickers.isEmpty()) << "the built-in stickers are in the catalogue";
    EXPECT_TRUE(st.customStickers.first().id.startsWith("tlv_"_L1));
    EXPECT_EQ(st.customStickers.first().pack, u"tolvar"_s);
    ASSERT_EQ(st.stickerPacks.size(), 1);
    EXPECT_EQ(st.stickerPacks.first().name, u"Hadrel Chat"_s);
    EXPECT_FALSE(prefs.contains(u"tolvar_stickers_v1"_s)) << "nothing is written before the first change";

    // The old window is disposed before the store is filled by hand, and both values are in place
    // before make(), because the restore reads them at start-up.
    state->dispose();
    prefs.setString(u"tolvar_sticker_packs_v1"_s, uR"([{"id":"p","name":"Mine"}])"_s);
    prefs.setString(u"tolvar_stickers_v1"_s, uR"([{"id":"s1","format":"emoji","data":"🙂","pack":"p"}])"_s);
    state = make();
    QStringList packs;
    for (const StickerPack &p : state->stickerState.stickerPacks) packs << p.id;
    EXPECT_EQ(packs, QStringList({"tolvar", "p"}));
    // The helper leaves out the built-in ids, so one stored sticker remains; the next check shows
    // that the built-in ones still stand before it.
    EXPECT_EQ(stickerIds(state->stickerState.customStickers), QStringList{u"s1"_s});
    EXPECT_TRUE(state->stickerState.customStickers.first().id.startsWith("tlv_"_L1));
}

TEST_F(StickerCollectionTest, ImportTurnsFilesIntoStickersOfANewPack) {
    // A name of nothing but spaces counts as no name, so the pack gets the default title. The
    // second file has an upper-case extension and must be accepted like the others.
    const auto pack = run(state->createPackWithStickers(
        u"   "_s, {fileOf(u"a.png"_s, pngOf(Qt::red)), fileOf(u"b.PNG"_s, pngOf(Qt::green)),
                   fileOf(u"c.png"_s, pngOf(Qt::blue))}));
    // There are two levels here: the outer value is the task's result, the inner one the pack. The
    // PDF import below gives an outer value with an empty inner one.
    ASSERT_TRUE(pack.value && *pack.value);
    const StickerPack made = **pack.value;
    EXPECT_EQ(made.name, u"Новый набор"_s);
    EXPECT_EQ(state->stickerState.activePackId, made.id);
    const QList<CustomSticker> inPack = state->stickersInPack(made.id);
    ASSERT_EQ(inPack.size(), 3);
    EXPECT_EQ(made.coverStickerId, inPack.first().id);
    // The returned pack is a copy, so the one held in the state is checked for its cover too.
    EXPECT_EQ(state->packById(made.id)->coverStickerId, inPack.first().id);
    // The data is the file's bytes in base64. Finding green at index 1 also shows that the
    // stickers follow the order of the files.
    EXPECT_EQ(QByteArray::fromBase64(inPack[1].data.toLatin1()), pngOf(Qt::green));
    EXPECT_TRUE(inPack.first().id.startsWith("st_"_L1) && inPack.first().id.endsWith("_0"_L1));
    EXPECT_EQ(toasts.texts().last(), u"Добавлено стикеров: 3"_s);
    // Three, although the collection also holds the built-in stickers: those are not part of the
    // stored list.
    EXPECT_EQ(StickerStore::loadStickers(prefs)->size(), 3) << "saved at once";

    toasts.clear();
    const auto none = run(state->createPackWithStickers(u"Docs"_s, {fileOf(u"a.pdf"_s, "%PDF-1.4 ...")}));
    ASSERT_TRUE(none.value);
    EXPECT_FALSE(*none.value);
    EXPECT_EQ(toasts.texts(), QStringList{u"Нужен PNG, JPG, GIF, WEBP, HEIC, SVG или Lottie"_s});
    // With no usable file the pack must not be left behind empty.
    for (const StickerPack &p : state->stickerState.stickerPacks) EXPECT_NE(p.name, u"Docs"_s);
}

TEST_F(StickerCollectionTest, ImportReadsTextFormatsAndRejectsBrokenOnes) {
    const QByteArray lottie = R"({"v":"5.7","fr":30,"ip":0,"op":30,"w":64,"h":64,"layers":[]})";
    QByteArray broken = testing_support::gzipped(lottie);
    // A gzip stream ends in an 8-byte trailer of checksum and length. Cutting 6 bytes leaves 2 of
    // them, so the compressed data is whole but the stream is not complete.
    broken.chop(6);
    // A row without a format expects nothing to be added, and its `data` is not compared. The SVG
    // rows show that surrounding whitespace is trimmed while the markup keeps its case, and that a
    // MIME type can stand in for a file extension.
    struct Case {
        const char *what;
        MediaFile f;
        std::optional<QString> format;  // none: rejected
        QString data = {};
    } cases[] = {
        {"svg", fileOf(u"x.svg"_s, "  <svg xmlns='http://www.w3.org/2000/svg'/>\n"), u"svg"_s,
         u"<svg xmlns='http://www.w3.org/2000/svg'/>"_s},
        {"svg by mime", fileOf(u"x"_s, "<SVG/>", u"image/svg+xml"_s), u"svg"_s, u"<SVG/>"_s},
        {"svg without <svg", fileOf(u"x.svg"_s, "<html/>"), std::nullopt},
        {"blank json", fileOf(u"x.json"_s, "  \n"), std::nullopt},
        {"json", fileOf(u"x.json"_s, lottie), u"lottie"_s, QString::fromUtf8(lottie)},
        {"gzip tgs", fileOf(u"x.tgs"_s, testing_support::gzipped(lottie)), u"lottie"_s, QString::fromUtf8(lottie)},
        {"broken tgs", fileOf(u"x.tgs"_s, broken), std::nullopt},
        {"no bytes", MediaFile{.name = u"x.png"_s}, std::nullopt},
    };
    for (const Case &c : cases) {
        // The collection grows from row to row, so the size is taken afresh for each file.
        const qsizetype before = state->stickerState.customStickers.size();
        const auto added = run(state->addStickersFromFiles({c.f}, u""_s));
        ASSERT_TRUE(added.value) << c.what;
        EXPECT_EQ(*added.value, c.format ? 1 : 0) << c.what;
        // Without a new sticker, last() would be one from an earlier row or a built-in one, and
        // the comparison would say nothing about this file.
        if (c.format && state->stickerState.customStickers.size() == before + 1) {
            EXPECT_EQ(state->stickerState.customStickers.last().format, *c.format) << c.what;
            EXPECT_EQ(state->stickerState.customStickers.last().data, c.data) << c.what;
        }
    }
}

TEST_F(StickerCollectionTest, PackChangesKeepTheActivePackAndSaveOnlyRealChanges) {
    const StickerPack a = state->createStickerPack(u"A"_s);
    const QString stored = *prefs.getString(u"tolvar_sticker_packs_v1"_s);
    // " A " trims to the name the pack already has and "   " trims to nothing, so neither call may
    // touch the stored text.
    state->renameStickerPack(a.id, u" A "_s);
    state->renameStickerPack(a.id, u"   "_s);
    EXPECT_EQ(*prefs.getString(u"tolvar_sticker_packs_v1"_s), stored) << "no-op renames save nothing";
    state->renameStickerPack(a.id, u"B"_s);
    EXPECT_EQ(state->packById(a.id)->name, u"B"_s);

    state->addCustomSticker(CustomSticker{.id = u"s"_s, .format = u"emoji"_s, .data = u"🙂"_s, .pack = a.id});
    state->deleteStickerPack(a.id);
    EXPECT_EQ(state->stickerState.activePackId, u"tolvar"_s) << "the first remaining pack";
    // Deleting a pack takes its stickers with it; they do not stay behind as stickers without a
    // pack.
    EXPECT_FALSE(state->ownsSticker(u"s"_s));
    // The built-in pack can be deleted like the user's own, and with it gone the active id becomes
    // empty.
    state->deleteStickerPack(u"tolvar"_s);
    EXPECT_EQ(state->stickerState.activePackId, QString()) << "no pack is left";
    EXPECT_TRUE(state->stickerState.stickerPacks.isEmpty());
}

TEST_F(StickerCollectionTest, AReceivedStickerBringsItsPackAndMatesOnce) {
    CustomSticker received{
        .id = u"r1"_s, .format = u"emoji"_s, .data = u"🐱"_s, .pack = u"cats"_s, .packName = u"Cats"_s};
    // The first mate names no pack and still has to end up in "cats", the pack of the sticker that
    // brought it.
    received.mates = {
        CustomSticker{.id = u"r2"_s, .format = u"emoji"_s, .data = u"🐈"_s},
        CustomSticker{.id = u"r3"_s, .format = u"emoji"_s},  // no data: not a candidate
        // A built-in id this client does not have (another version's): never stored.
        CustomSticker{.id = u"tlv_elsewhere"_s, .format = u"lottie"_s, .data = u"{}"_s, .pack = u"tolvar"_s}};
    EXPECT_TRUE(state->addStickerToCollection(received));
    EXPECT_EQ(toasts.texts().last(), u"Набор добавлен"_s);
    EXPECT_EQ(state->packById(u"cats"_s)->name, u"Cats"_s);
    // Passing false keeps "tlv_" ids in the list, so a stored built-in mate would show up here.
    EXPECT_EQ(stickerIds(state->stickersInPack(u"cats"_s), false), QStringList({"r1", "r2"}));
    EXPECT_FALSE(state->ownsSticker(u"tlv_elsewhere"_s)) << "it would be gone at the next start";
    // A mate is stored as a plain sticker of the pack, without a list of mates of its own.
    EXPECT_TRUE(state->stickersInPack(u"cats"_s).last().mates.isEmpty());

    toasts.clear();
    // The sticker is already owned, so the second call returns false and stays silent.
    EXPECT_FALSE(state->addStickerToCollection(received));
    EXPECT_TRUE(toasts.texts().isEmpty());

    // A peer's copy of the built-in pack names no pack of ours, and built-in ids are never stored.
    const CustomSticker peers{.id = u"p1"_s, .format = u"emoji"_s, .data = u"🐶"_s, .pack = u"tolvar"_s};
    EXPECT_TRUE(state->addStickerToCollection(peers));
    EXPECT_EQ(state->orphanStickers().last().id, u"p1"_s);
    // The foreign pack id is cleared, which puts the sticker among those without a pack.
    EXPECT_EQ(state->orphanStickers().last().pack, QString());
    // The loaded list is held: a range over `*loadStickers(...)` would walk a destroyed temporary.
    const auto stored = StickerStore::loadStickers(prefs);
    ASSERT_TRUE(stored);
    for (const CustomSticker &s : *stored) EXPECT_FALSE(s.id.startsWith("tlv_"_L1));
}

TEST_F(StickerCollectionTest, TwoWindowsOverOneStoreKeepEachOthersStickers) {
    // Both windows restore before either changes anything, so a window that wrote back just its
    // own list would wipe out the other's sticker.
    auto second = make();
    state->addCustomSticker(CustomSticker{.id = u"x"_s, .format = u"emoji"_s, .data = u"🙂"_s});
    second->addCustomSticker(CustomSticker{.id = u"y"_s, .format = u"emoji"_s, .data = u"🙃"_s});
    const StickerPack pack = state->createStickerPack(u"From A"_s);
    // This write comes from the window that did not create "From A"; it has to save the new name
    // and leave that pack in the store.
    second->renameStickerPack(u"tolvar"_s, u"Ours"_s);
    second->dispose();
    state->dispose();

    // Both writers are disposed, so what this window shows can come from the store alone.
    state = make();
    EXPECT_EQ(stickerIds(state->stickerState.customStickers), QStringList({"x", "y"}));
    QStringList packs;
    for (const StickerPack &p : state->stickerState.stickerPacks) packs << p.id + ":"_L1 + p.name;
    EXPECT_EQ(packs, QStringList({"tolvar:Ours", pack.id + ":From A"_L1}));
}

}  // namespace

}  // namespace sticker_collection_test
