// local_backend: serves the demo account, users and chats on 127.0.0.1 for trying the client.
//
//     local_backend [--email ADDRESS] [--password TEXT] [--env-file PATH] [--totp] [--qr auto|never]
//                   [--banned ADDRESS] [--state PATH] [--many-chats N] [--many-stories N]
//                   [--update VERSION] [--min-version V] [--update-tamper] [--pay] [--no-gifts]
//                   [--big-guild N]
//
// Prints its address and the certificate file the client must trust; with --env-file it also
// writes HADREL_DEV_BACKEND, HADREL_DEV_BACKEND_CA, HADREL_DEV_HTTPS_BASE (the web half: address
// signing and demo photos) and the demo account (HADREL_DEMO_EMAIL and HADREL_DEMO_PASSWORD,
// which a development build signs in with by itself when HADREL_DEMO_AUTOSIGNIN=1) there for
// scripts/run. Accounts registered through the sign-in card live until the backend stops; with
// --state what the demo account did (its messages, reads, drafts, settings and folders) is read
// from PATH at the start and written back there when the backend stops.
// Without --password (or HADREL_DEMO_PASSWORD) the demo password is made fresh and printed.
// --many-chats N adds N made-up chats to the demo account's list (demo_many_chats.h).
// --many-stories N adds N made-up story authors after the demo people, every other one seen.
// --update VERSION serves a release of VERSION, signed with a key made at start whose public half
// goes to the env file as HADREL_DEV_UPDATE_KEY; --min-version V signs V as the lowest version
// that may run (and is the release without --update); --update-tamper serves a manifest whose
// signature fails; with none of them the release is the client's own version. The demo installer
// prints the switches it was started with here (demo_releases.h).
// --pay connects the card checkout: "/api/pay/start" answers with a demo payment page, and a tier
// "feathers<N>" credits N feathers to the paying account 2 s later. --no-gifts switches the gifts
// service off (its home answers UNAVAILABLE), so the client hides gifts.
// --big-guild N adds "Большой сервер" to every account's guilds: 500 channels in 25 categories, N
// members in 6 roles, 1,000 bans and 500 audit entries, with the account as administrator.
// Runs until stopped.

#include "demo_backend.h"
#include "demo_albums.h"
#include "demo_documents.h"
#include "demo_many_chats.h"
#include "demo_media.h"
#include "demo_peer.h"
#include "demo_pay.h"
#include "demo_gifs.h"
#include "demo_gift_assets.h"
#include "demo_gifts.h"
#include "demo_releases.h"
#include "demo_stories.h"
#include "demo_story_files.h"
#include "fakes/fake_vault.h"
#include "fakes/test_certificate.h"

#include "chat.pb.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) { stopRequested = 1; }

std::string freshPassword() {
    std::random_device random;
    static const char letters[] = "abcdefghijkmnpqrstuvwxyz23456789";
    std::string password;
    for (int i = 0; i < 12; ++i) password += letters[random() % (sizeof(letters) - 1)];
    return password;
}

// A folder only this user can read, for the certificate file.
std::string privateFolder() {
    const char *base = std::getenv("XDG_RUNTIME_DIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/hadrel-local-backend-XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    chmod(pattern.c_str(), 0700);
    return pattern;
}

bool writeFile(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char **argv) {
    local_backend::DemoAccount account{"demo@hadrel.local", {}};
    if (const char *password = std::getenv("HADREL_DEMO_PASSWORD")) account.password = password;
    std::string envFile;
    std::string statePath;
    const char *usage =
        "usage: local_backend [--email ADDRESS] [--password TEXT] [--env-file PATH] [--totp] [--qr auto|never]"
        " [--banned ADDRESS] [--state PATH] [--many-chats N] [--many-stories N] [--update VERSION] [--min-version V]"
        " [--update-tamper] [--pay] [--no-gifts] [--big-guild N]\n";
    int manyChats = 0;
    int manyStories = 0;
    bool payConnected = false;  // "/api/pay/start" answers 503 unless --pay
    bool noGifts = false;       // the gifts home answers UNAVAILABLE
    local_backend::ReleaseOptions releases;
    const auto isVersion = [](const std::string &value) {
        return !value.empty() && value.size() <= 32 && value.find_first_not_of("0123456789.") == std::string::npos;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--totp") {
            account.totp = true;
            continue;
        }
        if (option == "--update-tamper") {
            releases.tamper = true;
            continue;
        }
        if (option == "--pay") {
            payConnected = true;
            continue;
        }
        if (option == "--no-gifts") {
            noGifts = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s", usage);
            return 2;
        }
        const std::string value = argv[++i];
        if (option == "--email") account.email = value;
        else if (option == "--password") account.password = value;
        else if (option == "--env-file") envFile = value;
        else if (option == "--qr" && (value == "auto" || value == "never")) account.qr = value;
        else if (option == "--banned") account.bannedEmail = value;
        else if (option == "--state") statePath = value;
        else if (option == "--many-chats" && !value.empty() &&
                 value.find_first_not_of("0123456789") == std::string::npos && value.size() <= 7)
            manyChats = std::stoi(value);
        else if (option == "--big-guild" && !value.empty() &&
                 value.find_first_not_of("0123456789") == std::string::npos && value.size() <= 6)
            account.bigGuildMembers = std::stoi(value);
        else if (option == "--many-stories" && !value.empty() &&
                 value.find_first_not_of("0123456789") == std::string::npos && value.size() <= 6)
            manyStories = std::stoi(value);
        else if (option == "--update" && isVersion(value)) releases.version = QString::fromStdString(value);
        else if (option == "--min-version" && isVersion(value)) releases.minVersion = QString::fromStdString(value);
        else {
            std::fprintf(stderr, "%s", usage);
            return 2;
        }
    }
    if (account.password.empty()) account.password = freshPassword();

    const std::string folder = privateFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "local_backend: cannot make a private folder for the certificate\n");
        return 1;
    }
    const std::string caPath = folder + "/ca.pem";
    if (!writeFile(caPath, fakes::sharedTestCertificate().certificatePem)) {
        std::fprintf(stderr, "local_backend: cannot write %s\n", caPath.c_str());
        return 1;
    }

    // The web half draws its demo photos with QPainter and serves them from this thread's loop.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    fakes::FakeBackend backend;
    local_backend::DemoBackend demo(backend, account);
    // The gifts book: copies, wallets and offers of every account, saved with the demo state.
    const auto gifts =
        std::make_shared<local_backend::GiftBook>(local_backend::GiftBook::Options{.topupEnabled = payConnected});
    local_backend::scriptGifts(
        backend, gifts, [&demo](const fakes::FakeCall &call) { return demo.accountOf(call); }, noGifts);
    demo.addStatePart(
        "gifts", [gifts] { return gifts->toJson(); }, [gifts](const QJsonObject &saved) { gifts->fromJson(saved); });
    // The stories book: the demo people's stories and every account's own, saved with the demo state.
    const auto stories =
        std::make_shared<local_backend::StoryBook>(local_backend::StoryBook::Options{.manyAuthors = manyStories});
    local_backend::scriptStories(backend, stories,
                                 [&demo](const fakes::FakeCall &call) { return demo.accountOf(call); });
    demo.addStatePart(
        "stories", [stories] { return stories->toJson(); },
        [stories](const QJsonObject &saved) { stories->fromJson(saved); });
    if (!statePath.empty() && demo.loadState(statePath)) std::printf("carried on from %s\n", statePath.c_str());
    local_backend::seedManyChats(backend, manyChats, [&demo] { return demo.chatsReadOrWritten(); });
    local_backend::seedAlbums(backend);
    local_backend::seedDocuments(backend);
    local_backend::prepareAlbumClips(QString::fromStdString(folder) + QStringLiteral("/albums"));
    local_backend::prepareStoryFiles(QString::fromStdString(folder) + QStringLiteral("/stories"));
    local_backend::prepareGiftAssets(QString::fromStdString(folder) + QStringLiteral("/gift-assets"));
    fakes::FakeVault vault(backend);  // each account's key vault and its uploaded key bundles
    // A demo user writes each newly registered device of the account one encrypted message.
    local_backend::DemoPeer peer(demo);
    // Uploaded objects are kept beside the state file, so the messages that name them show them
    // after a restart.
    const QString mediaDir =
        statePath.empty() ? QString() : QString::fromStdString(statePath) + QStringLiteral(".media");
    local_backend::DemoMedia media(
        [&peer](const QByteArray &authorization, const QJsonObject &body) {
            return peer.deviceRegistered(authorization, body);
        },
        mediaDir);
    const std::string webBase = media.base().toStdString();
    const local_backend::DemoReleases demoReleases(media.base(), QString::fromStdString(folder), releases);
    media.setExtra([&demoReleases, &demo, gifts, payConnected,
                    gifBase = media.base()](const fakes::FakeHttpsServer::Request &request) {
        if (auto pay = local_backend::payStartAnswer(request, payConnected)) {
            // A feathers tier is paid at once: the account gets them a moment later.
            const std::string tier =
                QJsonDocument::fromJson(request.body).object().value(QLatin1String("tier")).toString().toStdString();
            const QByteArray authorization = request.headers.value("authorization");
            const std::string account = authorization.startsWith("Bearer ")
                                            ? demo.accountFor(authorization.mid(7).toStdString())
                                            : std::string();
            if (const std::int64_t feathers = local_backend::featherTier(tier);
                payConnected && pay->status == 200 && feathers > 0 && !account.empty())
                QTimer::singleShot(2000, [gifts, account, feathers] { gifts->topUp(account, feathers); });
            return pay;
        }
        if (auto asset = local_backend::demoGiftAssetAnswer(request)) return asset;
        if (auto gif = local_backend::demoGifAnswer(request, gifBase,
                                                    [&demo](const std::string &token) { return demo.signedIn(token); }))
            return gif;
        return demoReleases.answer(request);
    });
    if (demoReleases.serves()) std::printf("serving a demo release (see /releases/latest.json)\n");
    const std::string updateKey = demoReleases.publicKeyBase64().toStdString();

    std::printf("local backend listening on %s\n", backend.address().c_str());
    std::printf("demo account: %s  password: %s\n", account.email.c_str(), account.password.c_str());
    std::printf("limited account: %s  password: the demo one (limited by moderation for seven days)\n",
                local_backend::kLimitedEmail);
    std::printf("HADREL_DEV_BACKEND=%s\nHADREL_DEV_BACKEND_CA=%s\nHADREL_DEV_HTTPS_BASE=%s\n",
                backend.address().c_str(), caPath.c_str(), webBase.c_str());
    std::fflush(stdout);
    if (!envFile.empty() &&
        !writeFile(envFile, "HADREL_DEV_BACKEND=" + backend.address() + "\nHADREL_DEV_BACKEND_CA=" + caPath +
                                "\nHADREL_DEV_HTTPS_BASE=" + webBase + "\nHADREL_DEMO_EMAIL=" + account.email +
                                "\nHADREL_DEMO_PASSWORD=" + account.password + "\nHADREL_DEV_UPDATE_KEY=" + updateKey +
                                "\n")) {
        std::fprintf(stderr, "local_backend: cannot write %s\n", envFile.c_str());
        return 1;
    }

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Streams that clients open stay open until the client leaves; what an account sends is
    // echoed on its streams, as the service does for the user's other devices.
    std::vector<std::shared_ptr<fakes::FakeStream>> streams;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &application, [&] {
        if (stopRequested) {
            application.quit();
            return;
        }
        demoReleases.reportInstallerStarts();
        while (std::shared_ptr<fakes::FakeStream> stream = backend.takeStream()) streams.push_back(std::move(stream));
        std::erase_if(streams, [](const std::shared_ptr<fakes::FakeStream> &stream) { return stream->isClosed(); });
        for (const local_backend::GiftBook::Notice &notice : gifts->takeNotices())
            demo.postService(notice.chatId, notice.senderId, notice.kind, notice.ref, notice.text);
        for (const local_backend::GiftBook::Reaction &reaction : gifts->takeReactions())
            demo.echoPaidReaction(reaction.chatId, reaction.messageId, reaction.count);
        // A story envelope reaches the account's streams, except those of the session it skips.
        for (const local_backend::StoryBook::Echo &echo : stories->takeEchoes()) {
            tolvar::Envelope envelope;
            if (!envelope.ParseFromString(echo.envelope)) continue;
            for (const auto &stream : streams) {
                const std::string token = local_backend::bearerOf(stream->call());
                if (demo.accountFor(token) == echo.account && token != echo.skipSession) stream->push(envelope);
            }
        }
        for (const local_backend::DemoBackend::Echo &echo : demo.takeLiveEchoes()) {
            tolvar::Envelope envelope;
            if (!envelope.ParseFromString(echo.envelope)) continue;
            for (const auto &stream : streams)
                if (demo.reaches(echo, stream->call())) stream->push(envelope);
        }
    });
    tick.start(200);
    application.exec();
    backend.shutdown();
    if (!statePath.empty() && !demo.saveState(statePath))
        std::fprintf(stderr, "local_backend: cannot write %s\n", statePath.c_str());
    unlink(caPath.c_str());
    unlink((folder + "/installer-arguments.txt").c_str());
    rmdir(folder.c_str());
    return 0;
}
