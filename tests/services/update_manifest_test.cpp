// The update manifest's pure rules: the version comparison, the signature over the signed texts,
// the trusted installer addresses and the well-formed digests, with manifests signed here by a key
// the test makes and changed one field at a time.

#include "fakes/fake_releases.h"
#include "services/update_manifest.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>

namespace update_manifest_test {

namespace {

// It has no explicit port, so the port cases below differ from it in text: even ":443", the
// default port of https, has to be refused.
const QString kBase = QStringLiteral("https://hadrel.chat");
const QString kBuild = QStringLiteral("0.24.24");
// Sixty-four lower-case hex digits, so it has the form of a digest; a manifest changed to it can
// fail on the signature but not on the form.
const QString kDigest = QString(64, QLatin1Char('a'));

TEST(UpdateManifest, VersionsAreComparedAsThreeNumbers) {
    const struct {
        const char *version;
        bool newer;
    } cases[] = {{"0.24.25", true}, {"0.25", true},   {"1.0.0", true},    {"0.24.24", false}, {"0.24.24.9", false},
                 {"0.24", false},   {"x.y.z", false}, {" 0 . 25 ", true}, {"0.24.x", false},  {"", false}};
    for (const auto &c : cases) EXPECT_EQ(isNewer(QString::fromLatin1(c.version), kBuild), c.newer) << c.version;
    // The minimum is compared strictly: 0.25.0 forces the build 0.24.24, a minimum equal to the
    // build does not, and an empty one forces nothing.
    EXPECT_TRUE(mustUpdate({.minVersion = QStringLiteral("0.25.0")}, kBuild));
    EXPECT_FALSE(mustUpdate({.minVersion = QStringLiteral("0.24.24")}, kBuild));
    EXPECT_FALSE(mustUpdate({}, kBuild));
}

// GoogleTest builds a new fixture for each test, so every test signs with its own key. A change
// made before signing exercises the content rules, one made to the signed JSON exercises the
// signature.
class UpdateManifestTest : public ::testing::Test {
protected:
    // Returns the release unsigned, so that a test can still change its texts and then have the
    // signature cover the change.
    fakes::ReleaseManifest good() const { return fakes::releaseAt(kBase, QStringLiteral("0.25.0"), "installer"); }
    // Trusts the fixture's own key alone, with kBase as the base for addresses. An empty result
    // means the whole manifest was refused.
    std::optional<UpdateInfo> verify(const QJsonObject &manifest) const {
        return verifiedUpdate(manifest, {signer.publicKey()}, QUrl(kBase));
    }

    fakes::ReleaseSigner signer;
};

TEST_F(UpdateManifestTest, AGoodManifestGivesItsRelease) {
    const fakes::ReleaseManifest release = good();
    const std::optional<UpdateInfo> info = verify(signer.sign(release));
    ASSERT_TRUE(info);
    // The expected value takes the version and the Windows entries. The Android entries are absent
    // from it, yet the cases further down show that they are checked as well.
    EXPECT_EQ(*info, (UpdateInfo{release.version, release.windows, release.windowsSha256, {}}));
    // Any of the trusted keys may have signed it.
    const fakes::ReleaseSigner other;
    EXPECT_TRUE(verifiedUpdate(signer.sign(release), {other.publicKey(), signer.publicKey()}, QUrl(kBase)));
    EXPECT_FALSE(verifiedUpdate(signer.sign(release), {}, QUrl(kBase))) << "no key verifies nothing";
}

// The replaced texts are well formed in themselves, such as version 0.25.1 or a digest of 64 hex
// digits, so it is the signature that has to refuse them.
TEST_F(UpdateManifestTest, AnyChangeAfterSigningRefusesTheManifest) {
    const fakes::ReleaseSigner other;
    // Decodes, changes one bit and encodes again, so sig stays valid Base64 of the same length and
    // the failure comes from the verification, not from the decoding.
    const auto flipBit = [](QJsonObject &m) {
        QByteArray sig = QByteArray::fromBase64(m["sig"].toString().toLatin1());
        // The exclusive or changes the byte whatever value it had; assigning a fixed value could
        // by chance leave it as it was.
        sig[10] = char(sig[10] ^ 0x04);
        m["sig"] = QString::fromLatin1(sig.toBase64());
    };
    // Makes a change that cuts or extends the decoded signature to the given size. QByteArray
    // leaves an added byte uninitialized, so the 65-byte case must be refused for its length, not
    // for what that byte holds.
    const auto resized = [](int size) {
        return [size](QJsonObject &m) {
            QByteArray sig = QByteArray::fromBase64(m["sig"].toString().toLatin1());
            sig.resize(size);
            m["sig"] = QString::fromLatin1(sig.toBase64());
        };
    };
    // Sixty-four bytes make 88 Base64 characters ending in "==". A lenient decoder would get the
    // same bytes without that padding, so the case without it asks for strict decoding. The last
    // case signs the right payload with the wrong key.
    const struct {
        const char *what;
        std::function<void(QJsonObject &)> change;
    } cases[] = {
        {"version", [](QJsonObject &m) { m["version"] = "0.25.1"; }},
        {"windows", [](QJsonObject &m) { m["windows"] = kBase + "/releases/HadrelSetup-0.26.0.exe"; }},
        {"windowsSha256", [](QJsonObject &m) { m["windowsSha256"] = kDigest; }},
        {"android", [](QJsonObject &m) { m["android"] = kBase + "/releases/other.apk"; }},
        {"androidSha256", [](QJsonObject &m) { m["androidSha256"] = kDigest; }},
        {"a bit of sig", flipBit},
        {"sig of 63 bytes", resized(63)},
        {"sig of 65 bytes", resized(65)},
        {"sig not Base64", [](QJsonObject &m) { m["sig"] = "not*base64!"; }},
        {"sig without padding", [](QJsonObject &m) { m["sig"] = m["sig"].toString().remove(QLatin1Char('=')); }},
        {"sig empty", [](QJsonObject &m) { m["sig"] = ""; }},
        {"sig not text", [](QJsonObject &m) { m["sig"] = 5; }},
        {"sig of another key", [&other](QJsonObject &m) { m["sig"] = other.signatureOf(updateManifestPayload(m)); }},
    };
    for (const auto &c : cases) {
        // Signed anew in every round, so that the changes do not add up and a refusal belongs to
        // the case it is reported for.
        QJsonObject manifest = signer.sign(good());
        c.change(manifest);
        EXPECT_FALSE(verify(manifest)) << c.what;
    }
}

// The change comes before the signing, so the signature matches and the rules about the content
// must refuse by themselves. The host "hadrel.chat.evil" begins with the whole text of kBase,
// which a plain prefix comparison would accept. The encoded cases do the same for paths that look
// harmless until they are decoded.
TEST_F(UpdateManifestTest, SignedButUntrustedContentIsRefused) {
    const struct {
        const char *what;
        std::function<void(fakes::ReleaseManifest &)> change;
    } cases[] = {
        {"Android entries missing",
         [](fakes::ReleaseManifest &r) {
             r.android.clear();
             r.androidSha256.clear();
         }},
        {"upper-case hash", [](fakes::ReleaseManifest &r) { r.windowsSha256 = r.windowsSha256.toUpper(); }},
        {"short hash", [](fakes::ReleaseManifest &r) { r.androidSha256.chop(1); }},
        {"installer over http", [](fakes::ReleaseManifest &r) { r.windows.replace("https://", "http://"); }},
        {"Android over http", [](fakes::ReleaseManifest &r) { r.android.replace("https://", "http://"); }},
        {"another host", [](fakes::ReleaseManifest &r) { r.windows = "https://hadrel.chat.evil/releases/x.exe"; }},
        {"an explicit port", [](fakes::ReleaseManifest &r) { r.windows = "https://hadrel.chat:443/releases/x.exe"; }},
        {"another port", [](fakes::ReleaseManifest &r) { r.windows = "https://hadrel.chat:8443/releases/x.exe"; }},
        {"user information", [](fakes::ReleaseManifest &r) { r.windows = "https://u:p@hadrel.chat/releases/x.exe"; }},
        {"/releases without slash", [](fakes::ReleaseManifest &r) { r.windows = kBase + "/releases"; }},
        {"/releasesX/", [](fakes::ReleaseManifest &r) { r.windows = kBase + "/releasesX/x.exe"; }},
        {"dot-dot segment", [](fakes::ReleaseManifest &r) { r.windows = kBase + "/releases/../admin/x"; }},
        {"dot segment", [](fakes::ReleaseManifest &r) { r.windows = kBase + "/releases/./x.exe"; }},
        {"encoded dots", [](fakes::ReleaseManifest &r) { r.windows = kBase + "/releases/%2e%2e/x"; }},
        {"encoded upper-case dots", [](fakes::ReleaseManifest &r) { r.windows = kBase + "/releases/%2E%2E/x"; }},
        {"encoded slash", [](fakes::ReleaseManifest &r) { r.windows = kBase + "/releases/a%2Fb.exe"; }},
        {"encoded backslash", [](fakes::ReleaseManifest &r) { r.windows = kBase + "/releases/a%5cb.exe"; }},
        {"backslash", [](fakes::ReleaseManifest &r) { r.windows = kBase + "/releases/..\\x.exe"; }},
        {"not an address", [](fakes::ReleaseManifest &r) { r.windows = "releases/x.exe"; }},
        {"version ../1", [](fakes::ReleaseManifest &r) { r.version = "../1"; }},
        {"version 1.2/3", [](fakes::ReleaseManifest &r) { r.version = "1.2/3"; }},
        {"version 1.2.3-beta", [](fakes::ReleaseManifest &r) { r.version = "1.2.3-beta"; }},
        {"version of five parts", [](fakes::ReleaseManifest &r) { r.version = "1.2.3.4.5"; }},
        {"empty version", [](fakes::ReleaseManifest &r) { r.version.clear(); }},
    };
    for (const auto &c : cases) {
        fakes::ReleaseManifest release = good();
        c.change(release);
        EXPECT_FALSE(verify(signer.sign(release))) << c.what;
    }
}

// The release and its minimum have separate signatures, sig and sigMin. A bad sig refuses
// everything, a bad sigMin drops the minimum alone.
TEST_F(UpdateManifestTest, TheMinimumVersionNeedsItsOwnSignature) {
    fakes::ReleaseManifest release = good();
    release.minVersion = QStringLiteral("0.25.0");
    QJsonObject manifest = signer.sign(release);
    EXPECT_EQ(verify(manifest)->minVersion, "0.25.0");

    // A minimum whose signature fails leaves the release as it is, without a minimum.
    QJsonObject raised = manifest;
    // The release still verifies after this change, which shows that sig does not cover
    // minVersion.
    raised["minVersion"] = "0.26.0";
    // Asserted first because the next line dereferences the result, which is undefined for an
    // empty optional.
    ASSERT_TRUE(verify(raised));
    EXPECT_EQ(verify(raised)->minVersion, "");
    QJsonObject unsigned_ = manifest;
    unsigned_.remove("sigMin");
    EXPECT_EQ(verify(unsigned_)->minVersion, "");
    const fakes::ReleaseSigner other;
    QJsonObject foreign = manifest;
    // The payload is the right one, so the key is all that is wrong here.
    foreign["sigMin"] = other.signatureOf(updateMinVersionPayload(manifest));
    EXPECT_EQ(verify(foreign)->minVersion, "");

    // The minimum signs the release's version too: it cannot be moved to another release.
    QJsonObject moved = signer.sign(fakes::releaseAt(kBase, QStringLiteral("0.25.1"), "installer"));
    // Both values are genuine, but were signed together with 0.25.0; here they stand beside
    // 0.25.1, whose own sig is good.
    moved["minVersion"] = manifest["minVersion"];
    moved["sigMin"] = manifest["sigMin"];
    EXPECT_EQ(verify(moved)->minVersion, "");
}

// An installer must be on the same port as the base. An address without a port means 443 and so
// does not match a base on 8443.
TEST(UpdateManifest, InstallerAddressesFollowTheBasesPort) {
    const QUrl development(QStringLiteral("https://127.0.0.1:8443"));
    EXPECT_TRUE(_trustedUpdateUrl("https://127.0.0.1:8443/releases/HadrelSetup-1.exe", development));
    EXPECT_FALSE(_trustedUpdateUrl("https://127.0.0.1/releases/HadrelSetup-1.exe", development));
    EXPECT_FALSE(_trustedUpdateUrl("https://127.0.0.1:9443/releases/HadrelSetup-1.exe", development));
    // Host names are compared without regard to case.
    EXPECT_TRUE(_trustedUpdateUrl("https://HADREL.chat/releases/HadrelSetup-1.exe", QUrl(kBase)));
    // An empty base has no host to match, so it must accept no address instead of any.
    EXPECT_FALSE(_trustedUpdateUrl("https://hadrel.chat/releases/x", QUrl()));
}

// Keys of 31, 32 and 33 bytes all encode to 44 characters, so the length of the text cannot tell
// them apart and the decoded bytes must be counted. The 44 asterisks have the right length but lie
// outside the alphabet.
TEST(UpdateManifest, KeysAreStrictBase64OfThirtyTwoBytes) {
    const QByteArray key(32, 'k');
    EXPECT_EQ(updateKeyFromBase64(QString::fromLatin1(key.toBase64())), key);
    EXPECT_FALSE(updateKeyFromBase64(QString::fromLatin1(QByteArray(31, 'k').toBase64())));
    EXPECT_FALSE(updateKeyFromBase64(QString::fromLatin1(QByteArray(33, 'k').toBase64())));
    EXPECT_FALSE(updateKeyFromBase64(QString(44, QLatin1Char('*'))));
    EXPECT_FALSE(updateKeyFromBase64({}));
}

}  // namespace

}  // namespace update_manifest_test
