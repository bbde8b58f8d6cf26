// The settings document of a window state without a server: the text it builds, how a stored or
// server copy applies key by key, the sticker merge, the channel signature choice, the theme
// tokens with their animation and the quality notice.

#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "services/adaptive_quality.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "state/completion.h"
#include "state/sticker_store.h"
#include "widgets/glass_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace settings_document_test {

namespace {

using namespace Qt::StringLiterals;

// The closing brace is left off so that a test can append either it or a stickers block. The
// comparison is on text, so key order and number format count too: the font scale is written as
// 1.0, not 1.
const QString kFreshDocument =
    uR"({"notif":{"channels":false,"groups":true,"inAppSound":true,"preview":true,"private":true},)"
    uR"("privacy":{"bio":"all","calls":"all","groupCalls":"all","groups":"nobody","lastSeen":"all",)"
    uR"("online":"all","photo":"all","search":"all"},"reduceMotion":false,"adaptiveQuality":true,)"
    uR"("videoAutoplay":true,"storiesCollapsed":true,"archiveCollapsed":false,)"
    uR"("appearance":{"themeMode":"dark","variant":1,"glassTransparency":0.25,"wall":"purple",)"
    uR"("wallScrim":0.72,"fontScale":1.0},"emojiStatus":"")"_s;

class SettingsDocumentTest : public ::testing::Test {
protected:
    // Starts without a gate; a test that has to hold back the sticker restore calls make() again
    // with one.
    SettingsDocumentTest() { make(); }
    // A test may have reset the state itself, hence the null check. The preferences and
    // translations still exist here, since members are destroyed after this body.
    ~SettingsDocumentTest() override {
        if (state) state->dispose();
    }

    // Builds a new state over the same preferences and translations, as when a window opens again.
    // The old state is disposed first but destroyed only once the new one is constructed, because
    // the assignment evaluates its right side before replacing. The notification count is not
    // reset.
    void make(Completion *stickerGate = nullptr) {
        if (state) state->dispose();
        state = std::make_unique<AppState>(
            AppStateEnv{.preferences = &prefs, .l10n = &l10n, .stickerRestoreGate = stickerGate});
        QObject::connect(state.get(), &AppState::changed, state.get(), [this] { ++notifications; });
    }

    QString blob() const { return prefs.getString(u"settings.blob"_s).value_or(QString()); }

    static CustomSticker sticker(const QString &id, const QString &data, const QString &pack = QString()) {
        CustomSticker s;
        s.id = id;
        s.data = data;
        s.pack = pack;
        return s;
    }

    QTemporaryDir dir;
    // Needs the path of dir, so it is declared after it, and comes before state, which holds a
    // pointer to it.
    platform::PreferencesStore prefs{dir.filePath(u"prefs.json"_s)};
    l10n::L10n l10n;
    std::unique_ptr<AppState> state;
    int notifications = 0;
};

// Until the gate completes, the saved text has no stickers key at all. Afterwards the key is there
// even with both lists empty, so its absence means "not restored yet" and not "no stickers".
TEST_F(SettingsDocumentTest, FreshStateSavesItsFieldsInOrderAndTheStickersOnlyOnceRestored) {
    Completion gate;
    make(&gate);
    state->_saveSettingsPrefs();
    EXPECT_EQ(blob(), kFreshDocument + u"}"_s) << "no accent, picture, music, folders, emoji or stickers";

    gate.complete();
    // Completing the gate only lets the restore go on; the flag tells when it has finished, so
    // saving before it is set could still leave the block out.
    ASSERT_TRUE(testing_support::waitUntil([this] { return state->settings.stickersReady; }));
    state->_saveSettingsPrefs();
    EXPECT_EQ(blob(), kFreshDocument + uR"(,"stickers":{"items":[],"packs":[],"v":1}})"_s);
}

TEST_F(SettingsDocumentTest, AccentTravelsAsArgbAndComesBack) {
    // QColor takes alpha last, the document number carries it in the top byte: 0x11, 0x22, 0x33
    // with alpha 0x80 becomes 0x80112233, which is 2148606515. That is above the largest signed
    // 32-bit value, so it is read as a 64-bit integer.
    state->appearance.accent = QColor(0x11, 0x22, 0x33, 0x80);
    const QJsonObject doc = QJsonDocument::fromJson(state->_settingsJson().toUtf8()).object();
    EXPECT_EQ(doc["appearance"_L1]["accent"_L1].toInteger(), 0x80112233LL);

    // The rebuilt state starts without an accent, so the colour found below can come only from the
    // applied text.
    make();
    state->_applySettingsJson(uR"({"appearance":{"accent":2148606515}})"_s);
    ASSERT_TRUE(state->appearance.accent);
    EXPECT_EQ(state->appearance.accent->rgba(), 0x80112233u);
}

// Each field is first moved away from its value in kFreshDocument, so a reset and an untouched
// field can be told apart. An absent switch goes back to its default, for example adaptiveQuality
// from false to true, while an absent notif map, emoji status or appearance leaves the current
// value alone.
TEST_F(SettingsDocumentTest, MissingSwitchesResetButAppearanceMapsAndStatusStay) {
    auto &s = state->settings;
    s.reduceMotion = true;
    s.adaptiveQuality = false;
    s.autoplayVideos = false;
    s.storiesCollapsed = false;
    s.archiveCollapsed = true;
    s.notifPrefs["groups"_L1] = false;
    state->appearance.emojiStatus = u"e1"_s;
    state->appearance.wallpaper = u"ocean"_s;

    state->_applySettingsJson(u"{}"_s);

    EXPECT_FALSE(s.reduceMotion);
    EXPECT_TRUE(s.adaptiveQuality);
    EXPECT_TRUE(s.autoplayVideos);
    EXPECT_TRUE(s.storiesCollapsed);
    EXPECT_FALSE(s.archiveCollapsed);
    EXPECT_FALSE(s.notifPrefs["groups"_L1]);
    EXPECT_EQ(state->appearance.emojiStatus, u"e1"_s);
    EXPECT_EQ(state->appearance.wallpaper, u"ocean"_s);
    EXPECT_EQ(notifications, 0) << "the caller notifies";
}

// Inside an appearance object a missing key means different things. Picture and music are cleared,
// the transparency is taken from the variant's preset, and the other values stay. Without the
// object none of this happens, as the test above shows.
TEST_F(SettingsDocumentTest, EmptyAppearanceClearsPictureAndMusicAndTakesTheVariantPreset) {
    auto &a = state->appearance;
    a.theme = AppTheme::light;
    a.themeMode = u"light"_s;
    a.themeVariant = 2;
    a.glassTransparency = 0.9;
    a.accent = QColor(Qt::red);
    a.wallpaper = u"ocean"_s;
    a.wallpaperImage = u"https://h/w.jpg"_s;
    a.wallScrim = 0.5;
    a.fontScale = 1.2;
    a.profileMusicUrl = u"https://h/m.mp3"_s;
    a.profileMusicTitle = u"Song"_s;
    // The glass keeps a picture address of its own, so it is filled here to prove that clearing
    // reaches both places.
    state->glass().setWallImageUrl(a.wallpaperImage);

    state->_applySettingsJson(uR"({"appearance":{}})"_s);

    EXPECT_EQ(a.wallpaperImage, QString());
    EXPECT_EQ(state->glass().wallImageUrl(), QString());
    EXPECT_EQ(a.profileMusicUrl, QString());
    EXPECT_EQ(a.profileMusicTitle, QString());
    // Variant 2 has the preset 0.55, which replaces the 0.9 set above; the glass must get the same
    // number as the field.
    EXPECT_DOUBLE_EQ(a.glassTransparency, 0.55);
    EXPECT_DOUBLE_EQ(state->glass().transparency(), 0.55);
    EXPECT_EQ(a.theme, AppTheme::light);
    EXPECT_EQ(a.accent, QColor(Qt::red));
    EXPECT_EQ(a.wallpaper, u"ocean"_s);
    EXPECT_DOUBLE_EQ(a.wallScrim, 0.5);
    EXPECT_DOUBLE_EQ(a.fontScale, 1.2);
}

TEST_F(SettingsDocumentTest, AppearanceValuesAreClamped) {
    state->_applySettingsJson(uR"({"appearance":{"variant":7,"fontScale":2,"wallScrim":0}})"_s);
    const auto &a = state->appearance;
    // The variant is limited before its preset is looked up: 7 becomes 2, and 2 gives 0.55. The
    // font scale 2 is cut to 1.3 and the scrim 0 raised to 0.2.
    EXPECT_EQ(a.themeVariant, 2);
    EXPECT_DOUBLE_EQ(a.glassTransparency, 0.55);
    EXPECT_DOUBLE_EQ(a.fontScale, 1.3);
    EXPECT_DOUBLE_EQ(a.wallScrim, 0.2);
    EXPECT_DOUBLE_EQ(state->glass().wallScrim(), 0.2);
}

// A key that cannot be read is dropped alone and the keys around it still apply. Within the
// sticker and emoji blocks the rule is all or nothing, while the notif map skips single bad
// entries.
TEST_F(SettingsDocumentTest, EachKeyAppliesOnItsOwn) {
    struct Case {
        const char *name;
        QString json;
        std::function<void(AppState &)> check;
    };
    const Case cases[] = {
        {"a sticker block with one bad pack among good ones applies none of the block",
         uR"({"stickers":{"v":1,"packs":[{"id":"p1","name":"One"},{"id":7},{"id":"p3","name":"Three"}],)"
         uR"("items":[{"id":"c1","data":"https://h/c1.webp","pack":"p1"}]},"reduceMotion":true})"_s,
         [this](AppState &s) {
             // Only built-in stickers, recognised by their tlv_ prefix, and the built-in pack may
             // be left. The well-formed p1 and c1 are dropped along with the pack whose id is a
             // number.
             for (const CustomSticker &sticker : s.stickerState.customStickers)
                 EXPECT_TRUE(sticker.id.startsWith("tlv_"_L1)) << sticker.id.toStdString();
             for (const StickerPack &pack : s.stickerState.stickerPacks) EXPECT_EQ(pack.id, u"tolvar"_s);
             EXPECT_FALSE(prefs.getString(u"tolvar_sticker_packs_v1"_s).value_or(QString()).contains(u"p1"_s))
                 << "nothing stored from the block";
             EXPECT_TRUE(s.settings.reduceMotion) << "the other keys still apply";
         }},
        {"a notif map takes only its booleans", uR"({"notif":{"groups":"off","channels":true}})"_s,
         [](AppState &s) {
             // "off" is a string, so groups keeps its default of true; channels is a real boolean
             // and changes from false to true.
             EXPECT_TRUE(s.settings.notifPrefs["groups"_L1]);
             EXPECT_TRUE(s.settings.notifPrefs["channels"_L1]);
         }},
        {"a notif that is no object keeps the map and the rest applies",
         uR"({"notif":5,"privacy":{"online":"nobody"},"reduceMotion":true,"appearance":{"wall":"ocean"}})"_s,
         [](AppState &s) {
             // private true and channels false are the defaults, so the number 5 has neither
             // emptied nor replaced the map.
             EXPECT_TRUE(s.settings.notifPrefs["private"_L1]);
             EXPECT_FALSE(s.settings.notifPrefs["channels"_L1]);
             EXPECT_EQ(s.settings.privacyPrefs["online"_L1], u"nobody"_s);
             EXPECT_TRUE(s.settings.reduceMotion);
             // The glass is checked as well as the fields: live blur must be off once this
             // document is applied.
             EXPECT_FALSE(s.glass().useLiveBlur());
             EXPECT_EQ(s.appearance.wallpaper, u"ocean"_s);
         }},
        {"a bad emoji block keeps the local emoji and the sticker block still applies",
         uR"({"emojis":[{"id":"e1","format":5}],"stickers":{"items":[{"id":"c1","data":"https://h/c1.webp"}]}})"_s,
         [](AppState &s) {
             // A fatal check, because the next line reads element 0. The entry e1 has a number for
             // its format, so the emoji list set before the call must survive, and emojisLoaded
             // stays false.
             ASSERT_EQ(s.stickerState.customEmojis.size(), 1);
             EXPECT_EQ(s.stickerState.customEmojis[0].id, u"local"_s);
             EXPECT_FALSE(s.stickerState.emojisLoaded);
             QStringList own;  // the built-in stickers stay in front
             for (const CustomSticker &sticker : s.stickerState.customStickers)
                 if (!sticker.id.startsWith("tlv_"_L1)) own << sticker.id;
             EXPECT_EQ(own, QStringList{u"c1"_s});
         }},
        {"text that is not an object applies nothing", uR"([{"reduceMotion":false}])"_s,
         [](AppState &s) { EXPECT_TRUE(s.settings.archiveCollapsed); }},
        {"text that is not JSON applies nothing", u"{\"archiveCollapsed\":"_s,
         [](AppState &s) { EXPECT_TRUE(s.settings.archiveCollapsed); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make();
        // Moved away from its default of false: even an empty object would reset it, so it stays
        // true only if the text is refused as a whole.
        state->settings.archiveCollapsed = true;
        // Gives the bad emoji block something it could wrongly overwrite.
        CustomEmoji local;
        local.id = u"local"_s;
        state->stickerState.customEmojis = {local};
        state->_applySettingsJson(c.json);
        c.check(*state);
    }
}

TEST_F(SettingsDocumentTest, StickerCatalogueMergesCloudAndLocalOnlyStickers) {
    auto &st = state->stickerState;
    // One sticker of each kind: built-in by its tlv_ prefix, uploaded with a web address as data,
    // and local with its data held inline.
    st.customStickers = {sticker(u"tlv_a"_s, u"assets/a.json"_s), sticker(u"up1"_s, u"https://h/up1.webp"_s),
                         sticker(u"inl"_s, u"PHN2Zz4="_s)};
    // An array must be refused before anything is merged, otherwise the uploaded sticker would
    // already be gone.
    state->_applyStickerCatalog(QJsonArray{QJsonObject{{"id"_L1, "x"_L1}}});
    EXPECT_EQ(st.customStickers.size(), 3) << "a list is no catalogue";

    state->_applyStickerCatalog(QJsonDocument::fromJson(R"({"v":1,
        "packs":[{"id":"p1","name":"One"},{"id":"tolvar","name":"Ours"}],
        "items":[{"id":"c1","data":"https://h/c1.webp","pack":"p2"},{"id":"tlv_b","data":"https://h/b"}]})")
                                    .object());

    // The merged order is built-in, cloud, then local only. tlv_a stays, c1 arrives, and inl is
    // kept because its inline data is no upload the cloud could list. The cloud's own tlv_b is
    // ignored, as built-in ids are not taken from there.
    QStringList ids;
    for (const CustomSticker &s : st.customStickers) ids << s.id;
    EXPECT_EQ(ids, QStringList({"tlv_a", "c1", "inl"})) << "the uploaded sticker missing from the cloud is gone";
    QStringList packs;
    for (const StickerPack &p : st.stickerPacks) packs << p.id + ":" + p.name;
    // The built-in pack keeps its own name although the cloud calls it "Ours". c1 refers to p2,
    // which the catalogue does not list, so a pack is made for it with the id as its name.
    EXPECT_EQ(packs, QStringList({"tolvar:Hadrel Chat", "p1:One", "p2:p2"}));
    const QJsonArray stored = QJsonDocument::fromJson(prefs.getString(u"tolvar_stickers_v1"_s)->toUtf8()).array();
    EXPECT_EQ(stored.size(), 2) << "the built-in sticker is not stored";
}

TEST_F(SettingsDocumentTest, EveryChangeOfTheCatalogueReachesTheNextSave) {
    auto &st = state->stickerState;
    st.customStickers = {sticker(u"a"_s, u"PHN2Zz4="_s), sticker(u"b"_s, u"https://h/b.webp"_s, u"p"_s)};
    st.stickerPacks = {StickerPack{.id = u"p"_s, .name = u"Pack"_s}};
    // storedBlock reads the block out of the whole document, current encodes the lists afresh. Any
    // difference means the document still carries a block from before the change.
    const auto storedBlock = [&] { return QJsonDocument::fromJson(state->_settingsJson().toUtf8())["stickers"_L1]; };
    const auto current = [&] { return QJsonValue(StickerStore::encodeCloud(st.customStickers, st.stickerPacks)); };
    ASSERT_EQ(storedBlock(), current());

    // The cases run in order on one state, each starting from the lists the previous one left.
    struct Case {
        const char *change;
        std::function<void()> apply;
    } cases[] = {
        {"a sticker's data changed in place", [&] { st.customStickers[0].data = u"PHN2ZyAvPg=="_s; }},
        {"a sticker added", [&] { st.customStickers.append(sticker(u"c"_s, u"PHN2Zz4="_s)); }},
        {"the list replaced by another of the same size",
         [&] {
             // The append before this left three stickers, so replacing them with three others is
             // a change that a comparison of sizes would miss.
             st.customStickers = {sticker(u"x"_s, u"PHN2Zz4="_s), sticker(u"y"_s, u"PHN2Zz4="_s),
                                  sticker(u"z"_s, u"PHN2Zz4="_s)};
         }},
        {"a pack renamed", [&] { st.stickerPacks[0].name = u"Renamed"_s; }},
        {"a sticker removed", [&] { st.customStickers.removeLast(); }},
        {"nothing", [] {}},
    };
    for (const Case &c : cases) {
        c.apply();
        EXPECT_EQ(storedBlock(), current()) << c.change;
    }
    // Equal lists that are other data write the same text.
    const QString before = state->_settingsJson();
    // Built from a range, the list gets a buffer of its own; a plain QList copy would share the
    // old one and prove nothing.
    st.customStickers = QList<CustomSticker>(st.customStickers.cbegin(), st.customStickers.cend());
    EXPECT_EQ(state->_settingsJson(), before);
}

// Three rules meet here: a chat that is no channel never hides a signature, a channel that does
// not sign hides it without any choice, and a signing channel follows the user's choice.
TEST_F(SettingsDocumentTest, ChannelSignatureFollowsTheChannelFlagAndTheSet) {
    Chat group;
    group.id = u"g1"_s;
    group.kind = u"group"_s;
    Chat silent;
    silent.id = u"ch1"_s;
    silent.kind = u"channel"_s;
    silent.signMessages = false;
    Chat signing = silent;
    signing.id = u"ch2"_s;
    signing.signMessages = true;
    state->chats = {group, silent, signing};

    // Hiding is requested for a group to show that the stored choice has no effect on that kind of
    // chat.
    state->setChannelSignatureHidden(u"g1"_s, true);
    EXPECT_FALSE(state->hideChannelSignature(u"g1"_s));
    EXPECT_TRUE(state->hideChannelSignature(u"ch1"_s));
    EXPECT_FALSE(state->hideChannelSignature(u"ch2"_s));
    state->setChannelSignatureHidden(u"ch2"_s, true);
    EXPECT_TRUE(state->hideChannelSignature(u"ch2"_s));
    state->setChannelSignatureHidden(u"ch2"_s, false);
    EXPECT_FALSE(state->hideChannelSignature(u"ch2"_s));
}

TEST_F(SettingsDocumentTest, SettersStoreTheDocumentAndBoundSwitchesDieWithTheState) {
    // Called without a value, the setter returns a callable bound to the state, which can be kept
    // longer than the state itself.
    const auto autoplay = state->setAutoplayVideos();
    autoplay(false);
    EXPECT_FALSE(state->settings.autoplayVideos);
    // Read right after the call without running the event loop, so the setter has to store the
    // document before it returns.
    EXPECT_TRUE(blob().contains(u"\"videoAutoplay\":false"_s));
    state->toggleArchiveCollapsed();
    EXPECT_TRUE(blob().contains(u"\"archiveCollapsed\":true"_s));
    // From here the callable has outlived its state and must notice that by itself. The fixture's
    // destructor then finds a null state.
    state.reset();
    autoplay(true);  // nothing to call any more
}

// ---- Tokens -------------------------------------------------------------------------------------

TEST_F(SettingsDocumentTest, IdleTokensAreCachedUntilLiveBlurChanges) {
    // tokens() returns a handle, and comparing handles asks for the same object, not for equal
    // contents. Holding first also keeps that object alive during the comparisons.
    const auto first = state->tokens();
    EXPECT_EQ(state->tokens(), first);
    // Low power switches live blur off, so the cached set no longer fits and has to be built anew,
    // once.
    state->glass().setLowPower(true);
    const auto withoutBlur = state->tokens();
    EXPECT_NE(withoutBlur, first);
    EXPECT_EQ(state->tokens(), withoutBlur);
}

TEST_F(SettingsDocumentTest, TokensKeepTheFontScaleInRangeWhileTheFieldKeepsItsValue) {
    state->appearance.fontScale = 0;
    // Zero is raised to 0.85 only for the tokens. The field and the saved document keep 0, unlike
    // an applied document, where the field itself is clamped.
    EXPECT_EQ(*state->tokens(), ThemeTokens(QColor(0x7C, 0x5C, 0xFF), AppTheme::dark, 1, u"purple"_s, 0.85));
    EXPECT_EQ(state->appearance.fontScale, 0);
    EXPECT_TRUE(state->_settingsJson().contains(u"\"fontScale\":0"_s));
}

// _animateAppearance runs the change it is given and keeps the earlier tokens as the starting
// point; the ticks then move the progress between that set and the new one.
TEST_F(SettingsDocumentTest, ThemeSwitchAnimatesHalfwayAndASecondSwitchStartsFromTheFirstResult) {
    const auto dark = state->_buildTokens();
    state->_animateAppearance([this] { state->appearance.theme = AppTheme::light; });
    const auto light = state->_buildTokens();

    // The argument is a position, not a step: 500000 gives half, the 250000 below goes back to
    // about 0.129, and 1000000 ends the animation.
    state->_onThemeTick(500'000);
    const double progress = state->appearance._tokensProgress;
    EXPECT_NEAR(progress, 0.5, 1e-6) << "the ease-in-out curve is symmetric";
    EXPECT_NEAR(state->themeDarkness(), 0.5, 1e-6);
    EXPECT_EQ(*state->tokens(), ThemeTokens::lerp(*dark, *light, progress));
    state->_onThemeTick(250'000);
    // An in-out cubic would give 4 × 0.25³ = 0.0625 here, well outside the tolerance.
    EXPECT_NEAR(state->appearance._tokensProgress, 0.129, 0.002) << "slow at the start, unlike a cubic";
    EXPECT_NE(state->tokens(), state->tokens()) << "a new set on every read while animating";

    // Interrupts the first switch midway. The second starts from the finished light set and not
    // from the blend last shown, so the darkness is 0 again, light being 0 and dark 1.
    state->_onThemeTick(300'000);
    state->_animateAppearance([this] { state->appearance.theme = AppTheme::dark; });
    ASSERT_TRUE(state->appearance._tokensFrom);
    EXPECT_EQ(*state->appearance._tokensFrom, *light);
    EXPECT_DOUBLE_EQ(state->appearance._tokensProgress, 0.0);
    EXPECT_DOUBLE_EQ(state->themeDarkness(), 0.0);

    state->_onThemeTick(1'000'000);
    // Dropping the starting set is what ends the animation; from then on tokens() gives the plain
    // dark set.
    EXPECT_FALSE(state->appearance._tokensFrom);
    EXPECT_DOUBLE_EQ(state->themeDarkness(), 1.0);
    EXPECT_EQ(*state->tokens(), *dark);
}

TEST_F(SettingsDocumentTest, QualityNoticeShowsOnceAndNotWhenTheUserSwitchesQualityOff) {
    // Simplified effects chosen by the user need no notice; only a step taken by the governor is
    // announced.
    state->setAdaptiveQuality(false);
    EXPECT_FALSE(state->composer.toast);
    state->setAdaptiveQuality(true);

    AdaptiveQuality &quality = state->adaptiveQuality();
    // The steps are called directly, so the test needs no slow frames to trigger them.
    quality._degradeBlur();
    EXPECT_FALSE(state->composer.toast) << "blur alone is told to nobody";
    EXPECT_TRUE(state->glass().lowPower()) << "the window's glass follows the governor";
    quality._degradeEffects();
    ASSERT_TRUE(state->composer.toast);
    EXPECT_TRUE(state->composer.toast->startsWith(u"Анимации упрощены"_s));
    // Cleared by hand, so that a second notice would be seen as a new toast.
    state->composer.toast.reset();
    // Switching the governor off also undoes its low power mode on the glass.
    state->setAdaptiveQuality(false);
    EXPECT_FALSE(state->glass().lowPower());
    state->setAdaptiveQuality(true);
    quality._degradeEffects();
    EXPECT_FALSE(state->composer.toast) << "once per window";

    // The state is disposed but not destroyed, so the reference to quality stays valid. The
    // fixture disposes it again at the end, so dispose() has to bear a second call.
    state->dispose();
    const int before = notifications;
    quality._degradeBlur();
    EXPECT_EQ(notifications, before) << "a disposed state no longer listens";
}

}  // namespace

}  // namespace settings_document_test
