// The sign-in screens' pure rules: address and tag normalisation and validation, the widths that
// pick frames, the avatar's initial and gradient, the legal documents' checks and links, and the
// QR picture, which must decode to its payload.

#include "features/auth/auth.h"
#include "features/auth/auth_fields.h"
#include "features/auth/auth_sign_in.h"
#include "features/auth/auth_validation.h"
#include "features/auth/avatar_picker.h"
#include "features/auth/qr_code.h"
#include "features/legal/legal.h"
#include "l10n/l10n.h"
#include "support/qr_decode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sign_in_rules_test {

namespace {

// Each row is an input and its normal form. Input that is no address, such as "ada@" or
// "@example.com", comes back without being repaired or emptied.
TEST(SignInRulesTest, NormalizeEmail) {
    // Mailbox rules hold for this domain and its alias alone. "a.d.a+news" loses the tail from the
    // plus and then its dots, giving "ada", and the alias becomes the main domain. "+only" stays,
    // as cutting at the plus would leave no name. At example.com the same dots and tail are kept.
    const QString d = specialMailDomain(), a = specialMailAlias();
    struct Case {
        QString in, out;
    } const cases[] = {
        {QStringLiteral("  Ada.Love\u200bLace＠Example.COM "), "ada.lovelace@example.com"},
        {"ada @ex ample.com,", "ada@example.com"},
        {"ada@.example.com.", "ada@example.com"},
        {"a.d.a+news@" + d, "ada@" + d},
        {"ada+x@" + a, "ada@" + d},
        {"+only@" + d, "+only@" + d},
        {"a.d.a+x@example.com", "a.d.a+x@example.com"},
        {"adaexample.com", "adaexample.com"},
        {"@example.com", "@example.com"},
        {"ada@", "ada@"},
        {"a@b@Example.com.", "a@b@example.com"},
    };
    for (const Case &c : cases) EXPECT_EQ(normalizeEmail(c.in), c.out) << c.in.toStdString();
    // The check normalises its input itself: the leading space, the capitals and the full-width at
    // sign do not make the address invalid.
    EXPECT_TRUE(isEmailValid(QStringLiteral(" ADA＠example.com")));
    for (const char *bad : {"adaexample.com", "@example.com", "ada@", "ada@example", "a@b@c.d"})
        EXPECT_FALSE(isEmailValid(QString::fromUtf8(bad))) << bad;
}

// The rules apply to the tag after spaces and at signs are taken off: " @ ada " counts as "ada"
// and "@" as empty. Empty passes; otherwise 3 to 32 characters are accepted here, while 2 and 33
// are refused, as are Cyrillic letters, hyphens and dots.
TEST(SignInRulesTest, IsValidTag) {
    struct Case {
        QString tag;
        bool valid;
    } const cases[] = {
        {"", true},      {"ab", false},    {"@User_9", true}, {QString(32, 'a'), true}, {QString(33, 'a'), false},
        {"пётр", false}, {"ada-l", false}, {"ada.l", false},  {" @ ada ", true},        {"@", true},
    };
    for (const Case &c : cases) EXPECT_EQ(isValidTag(c.tag), c.valid) << c.tag.toStdString();
    EXPECT_EQ(normalizeTag("@User_9"), "user_9");
}

// Each limit is tried on both sides. 960 and 720 already count as wide, while 520 is still below
// its limit, so the form cap of 440 starts just above it.
TEST(SignInRulesTest, WidthsThatPickFrames) {
    EXPECT_TRUE(signin::isDesktopWidth(960));
    EXPECT_FALSE(signin::isDesktopWidth(959.9));
    EXPECT_FALSE(signin::phoneFormCap(520).has_value());
    EXPECT_EQ(signin::phoneFormCap(520.1), 440);
    EXPECT_TRUE(isWideWindow(720));
    EXPECT_FALSE(isWideWindow(719.9));
    // Every ordered comparison with NaN is false, so a width that is not a number has to come out
    // as narrow.
    EXPECT_FALSE(isWideWindow(std::nan("")));
}

TEST(SignInRulesTest, AvatarInitialAndGradient) {
    // An empty name has no first character and no hash to work from: it gets a question mark and
    // the first palette entry.
    EXPECT_EQ(signin::avatarInitial(""), "?");
    EXPECT_EQ(signin::avatarPaletteIndex(""), 0);
    EXPECT_EQ(signin::avatarInitial("анна"), "А");
    // The name is not trimmed first, so a leading space becomes the initial.
    EXPECT_EQ(signin::avatarInitial(" Ann"), " ");
    EXPECT_EQ(signin::avatarInitial(QStringLiteral("\U0001D4D0bc")), QStringLiteral("\U0001D4D0"))
        << "a surrogate pair stays whole";
    // h = h·31 + c over UTF-16 units, low 31 bits: "ab" = 97·31 + 98 = 3105.
    EXPECT_EQ(signin::avatarPaletteIndex("ab"), 3105 % 10);
    // The same hash is worked out here step by step as a reference. Since h stays below 2^31 after
    // the mask, h * 31 fits easily in 64 bits and no digits are lost before masking.
    const QString longName(40, QChar(0x4E2D));  // overflows 31 bits many times
    quint64 h = 0;
    for (int i = 0; i < 40; ++i) h = (h * 31 + 0x4E2D) & 0x7FFFFFFF;
    EXPECT_EQ(signin::avatarPaletteIndex(longName), int(h % 10));
    EXPECT_EQ(signin::avatarPaletteIndex("анна"), signin::avatarPaletteIndex("анна"));
}

// The second argument has three states: no value while it is unknown whether the address has an
// account, then true or false. Unknown gives the neutral label on the email step.
TEST(SignInRulesTest, MainButtonLabels) {
    using signin::Step;
    EXPECT_EQ(signin::buttonLabelFor(Step::email, std::nullopt), "Продолжить");
    EXPECT_EQ(signin::buttonLabelFor(Step::email, true), "Вход");
    EXPECT_EQ(signin::buttonLabelFor(Step::email, false), "Создать аккаунт");
    EXPECT_EQ(signin::buttonLabelFor(Step::password, true), "Далее");
    EXPECT_EQ(signin::buttonLabelFor(Step::resetConfirm, std::nullopt), "Сохранить пароль");
    // The QR step has no main button text, so the label is empty and not some fallback.
    EXPECT_TRUE(signin::buttonLabelFor(Step::qr, std::nullopt).isEmpty());
}

// Text passes by its opening, a heading or a known title, after blank lines are skipped. HTML near
// the start refuses it in any letter case, even behind a heading. In the last row the tag comes
// after 172 characters, beyond the part that is searched.
TEST(SignInRulesTest, IsLegalMarkdown) {
    struct Case {
        QString text;
        bool ok;
    } const cases[] = {
        {"\n\n  # Политика", true}, {"Политика конфиденциальности", true},
        {"Условия", true},          {"Hello", false},
        {"   \n", false},           {"# <!DOCTYPE html>", false},
        {"# x\n<HtMl>", false},     {"# " + QString(170, 'x') + "<html>", true},
    };
    for (const Case &c : cases) EXPECT_EQ(isLegalMarkdown(c.text), c.ok) << c.text.left(30).toStdString();
}

TEST(SignInRulesTest, LegalPathsByLocaleAndLinkedSentences) {
    // English has files with a suffix. Russian and unknown locales such as "custom" share the
    // files without one, so a lookup always gets a path.
    EXPECT_EQ(legalAssetPath(LegalDoc::privacy, "en"), "assets/legal/privacy.en.md");
    EXPECT_EQ(legalAssetPath(LegalDoc::terms, "en"), "assets/legal/terms.en.md");
    EXPECT_EQ(legalAssetPath(LegalDoc::terms, "ru"), "assets/legal/terms.md");
    EXPECT_EQ(legalAssetPath(LegalDoc::privacy, "custom"), "assets/legal/privacy.md");
    EXPECT_TRUE(legalPublicUrl(LegalDoc::privacy).endsWith("/legal/privacy/"));

    using P = LinkedPart;
    // The parts joined in order give back the whole sentence, and plain text carries no document.
    EXPECT_EQ(linkedParts("I accept the policy and the terms.", "policy", "terms"),
              (QList<P>{{"I accept the ", {}},
                        {"policy", LegalDoc::privacy},
                        {" and the ", {}},
                        {"terms", LegalDoc::terms},
                        {".", {}}}));
    EXPECT_EQ(linkedParts("I accept the terms.", "policy", "terms"),
              (QList<P>{{"I accept the ", {}}, {"terms", LegalDoc::terms}, {".", {}}}))
        << "a missing phrase gets no link";
    // The sentence ends with the linked phrase, and no empty part is added after it.
    EXPECT_EQ(linkedParts("terms before policy", "policy", "terms"),
              (QList<P>{{"terms before ", {}}, {"policy", LegalDoc::privacy}}))
        << "the terms phrase is looked for only after the privacy phrase";
    EXPECT_EQ(linkedParts("nothing here", "policy", "terms"), (QList<P>{{"nothing here", {}}}));
}

// A full round trip: an independent decoder reads the drawn pixels, so a wrong module, margin or
// scale shows up as a different or empty text.
TEST(SignInRulesTest, TheQrPictureDecodesToItsPayload) {
    const QString payload = QStringLiteral("tolvar-qr:0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    const QImage picture = signin::renderQr(payload, 192);
    ASSERT_EQ(picture.size(), QSize(192, 192));
    EXPECT_EQ(testing_support::decodeQr(picture), payload);
}

TEST(SignInRulesTest, CodeBoxFilterKeepsTheFirstSixDigits) {
    EXPECT_EQ(signin::AuthCodeBoxes::filtered("1a2b-3 c", 6), "123");
    EXPECT_EQ(signin::AuthCodeBoxes::filtered("12345678", 6), "123456");
    // These are Arabic-Indic digits, which QChar::isDigit() would accept, so the filter has to
    // compare with '0' to '9' itself.
    EXPECT_EQ(signin::AuthCodeBoxes::filtered(QStringLiteral("١٢٣"), 6), "") << "only ASCII digits";
}

}  // namespace

}  // namespace sign_in_rules_test
