// The profile's QR card: for every theme the poster, with the photo or the logo in the middle,
// decodes to exactly the card's link; the id form without a real user name; the caption; the
// copy on the clipboard; and a theme change recolouring every part together.

#include "features/modals/profile/profile_qr.h"
#include "platform/clipboard/clipboard.h"
#include "state/app_state.h"
#include "support/qr_decode.h"
#include "support/ui_test.h"
#include "util/tolvar_links.h"

#include <gtest/gtest.h>

namespace profile_qr_test {

using namespace Qt::Literals::StringLiterals;
using testing_support::decodeQr;
using testing_support::pump;
using testing_support::savePicture;

namespace {

// Shows one card in a 600 by 800 window. The close callback captures this, so a fixture has to
// stay where it was built and cannot be copied or moved.
struct QrFixture {
    explicit QrFixture(ProfileQrArgs args, AppTheme theme = AppTheme::dark) {
        window.resize(600, 800);
        state = new AppState(AppStateEnv{}, &window);
        state->appearance.theme = theme;
        // Theme and motion are set before the card is built, so its constructor already finds the
        // values the test wants.
        state->settings.reduceMotion = true;
        card = new ProfileQrOverlay(
            *state, std::move(args), [this] { closed = true; }, &window);
        card->setGeometry(window.rect());
        window.show();
        pump();
    }
    ~QrFixture() {
        // The card was given a reference to the state, so it goes first; disposing the state under
        // a live card would break that order.
        delete card;
        state->dispose();
    }
    QWidget window;
    AppState *state = nullptr;
    ProfileQrOverlay *card = nullptr;
    bool closed = false;
};

// Handle and real handle agree here, the usual case. Tests that need another profile change the
// returned copy before handing it to the fixture.
ProfileQrArgs mira() {
    return ProfileQrArgs{.name = u"Мира"_s,
                         .handle = u"mira"_s,
                         .realHandle = u"mira"_s,
                         .photoUrl = {},
                         .av = u"linear-gradient(135deg,#FF7A59,#FF3D77)"_s,
                         .initials = u"М"_s,
                         .userId = u"u_mira"_s};
}

}  // namespace

TEST(ProfileQr, LinksAndCaptions) {
    EXPECT_EQ(profileQrLink(u"@mira"_s, u"u1"_s), tolvarLink(u"mira"_s)) << "the own handle loses its at sign";
    EXPECT_EQ(profileQrLink(u"mira"_s, u"u1"_s), tolvarLink(u"mira"_s));
    // With no handle the link falls back to the id, given as the second argument; in the lines
    // above the id is ignored.
    EXPECT_EQ(profileQrLink(QString(), u"u1"_s), u"tolvar://user/u1"_s);
    // All leading at signs are dropped before one is put back, so two become one and a bare handle
    // gains one. Only an empty handle lets the name through.
    EXPECT_EQ(profileQrCaption(u"@@mira"_s, u"Мира"_s), u"@mira"_s);
    EXPECT_EQ(profileQrCaption(u"mira"_s, u"Мира"_s), u"@mira"_s);
    EXPECT_EQ(profileQrCaption(QString(), u"Мира"_s), u"Мира"_s);
    // The link the app's own link finder reads back to the same handle.
    const QString link = profileQrLink(u"@mira"_s, u"u1"_s);
    const QRegularExpressionMatch match = tolvarLinkRe().match(link);
    ASSERT_TRUE(match.hasMatch());
    // captured(0) is the whole match, so a pattern that stopped short of the link's end, or began
    // late, would fail here even though it matched.
    EXPECT_EQ(match.captured(0), link);
}

TEST(ProfileQr, EveryThemeDecodesWithPhotoOrLogo) {
    for (AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        QrFixture f(mira(), theme);
        // Indexes 0 to 7 are the card's own themes, apart from the app's dark and light: 2 x 8 x 2
        // gives 32 posters to decode.
        for (int i = 0; i < 8; ++i) {
            f.card->setTheme(i);
            for (bool photo : {true, false}) {
                // togglePhoto() only flips, so the current state is looked at first. Each pass
                // ends without the photo, and the next one therefore starts by switching it back
                // on.
                if (f.card->photo() != photo) f.card->togglePhoto();
                SCOPED_TRACE(QString(u"theme %1, photo %2"_s).arg(i).arg(photo).toStdString());
                EXPECT_EQ(decodeQr(f.card->poster()), tolvarLink(u"mira"_s));
            }
        }
        // The loop above leaves the photo off, so the picture saved here shows the logo, as its
        // name says.
        f.card->setTheme(4);
        savePicture(*f.card, u"profile_qr_4_logo_"_s + (theme == AppTheme::dark ? u"dark"_s : u"light"_s));
    }
}

TEST(ProfileQr, WithoutAUserNameTheCodeNamesTheId) {
    ProfileQrArgs args = mira();
    args.handle = u"@u_mira"_s;  // the fallback handle shown on an own profile without a name
    // An empty real handle is what turns the link to its id form. The caption still comes from the
    // shown handle, so the two differ on purpose.
    args.realHandle.clear();
    QrFixture f(args);
    EXPECT_EQ(f.card->link(), u"tolvar://user/u_mira"_s);
    EXPECT_EQ(decodeQr(f.card->poster()), u"tolvar://user/u_mira"_s);
    EXPECT_EQ(f.card->caption(), u"@u_mira"_s);
}

TEST(ProfileQr, CopyPutsExactlyTheLink) {
    // Made before copy() runs and handed to nobody: the card reaches it through the platform
    // layer.
    platform::RecordingClipboard clipboard;
    QrFixture f(mira());
    f.card->copy();
    EXPECT_EQ(clipboard.text(), tolvarLink(u"mira"_s));
    // A missing toast becomes an empty string and fails the comparison, where reading an empty
    // optional would not be defined.
    EXPECT_EQ(f.state->composer.toast.value_or(QString()), u"Ссылка скопирована"_s);
}

TEST(ProfileQr, AThemeChangeRecoloursEveryPart) {
    QrFixture f(mira());
    // Reads the card afresh at each call, so the lists taken before and after a change can be
    // compared place by place.
    const auto parts = [&f] {
        return QList<QColor>{f.card->finderColour(), f.card->moduleColour(),        f.card->captionColour(),
                             f.card->logoTint(),     f.card->buttonColours().first, f.card->buttonColours().second};
    };
    const QList<QColor> before = parts();
    EXPECT_EQ(f.card->finderColour(), profileQrInk(QColor(0x8B, 0x5C, 0xF6)));
    // Worked out for red: 120 + 0.4 x (20 - 120) = 80.
    EXPECT_EQ(profileQrInk(QColor(120, 120, 133)).red(), 80) << "40 % of the way towards rgb(20, 20, 33)";
    f.card->setTheme(4);
    const QList<QColor> after = parts();
    for (int i = 0; i < before.size(); ++i) EXPECT_NE(before[i], after[i]) << i;
    // The picture agrees: a finder module's pixel has the finder colour.
    const QImage code = f.card->code();
    // QColor::rgb() reports full alpha, so the pixel at (14, 14) has to be opaque as well as of
    // the right colour.
    EXPECT_EQ(code.pixel(12 + 2, 12 + 2), f.card->finderColour().rgb());
    // Going back to theme 0 must restore the first list exactly, which also shows that the card
    // opened with theme 0.
    f.card->setTheme(0);
    EXPECT_EQ(parts(), before);
}

}  // namespace profile_qr_test
