/*
 * Answers the demo's GIF requests from a fixed run of numbered items, with titles, addresses and
 * preview pictures all computed from the item number. demoGifAnswer tries the media paths first,
 * then the two search paths, where it checks the bearer token, collects the matching numbers and
 * has pageReply cut out one page. An empty optional means the request belongs to another handler.
 * The favourites are separate: scriptFavoriteGifs registers two calls that share one mutex-guarded
 * book, which lives in memory for as long as the handlers do.
 */
#include "demo_gifs.h"

#include "demo_sticker_files.h"

#include "chat.pb.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace local_backend {

namespace {

using fakes::FakeCall;
using fakes::FakeHttpsServer;
using fakes::FakeReply;

// Items are numbered 0 to 59. The media path pattern below takes at most two digits, so a count
// above 100 would need a wider pattern too.
constexpr int kGifCount = 60;
constexpr int kPerPage = 24;
const char *const kWords[] = {"кот", "пёс", "праздник", "вау", "привет", "танец"};

// The word cycles with n and the suffix counts the rounds: n = 7 gives the second word and "2".
// Each word therefore names ten of the sixty items.
QString titleOf(int n) { return QString::fromUtf8(kWords[n % 6]) + QLatin1Char(' ') + QString::number(n / 6 + 1); }

// One item as the proxy sends it; the three address forms take turns.
QJsonObject item(int n, const QString &base) {
    const QString full = base + QStringLiteral("/media/demo_gif_%1.gif").arg(n);
    const QString preview = base + QStringLiteral("/media/demo_gif_%1_sm.webp").arg(n);
    QJsonObject o{{"id", QStringLiteral("demo_gif_%1").arg(n)}, {"title", titleOf(n)}};
    switch (n % 3) {
    case 0:
        // Only this form carries a separate preview address; the other two send just the full file
        // and its size.
        o.insert("file",
                 QJsonObject{{"md", QJsonObject{{"gif", QJsonObject{{"url", full}, {"width", 320}, {"height", 240}}}}},
                             {"sm", QJsonObject{{"webp", QJsonObject{{"url", preview}}}}}});
        break;
    case 1:
        o.insert("files", QJsonObject{{"gif", QJsonObject{{"url", full}}}});
        o.insert("dimensions", QJsonObject{{"width", 320}, {"height", 240}});
        break;
    default:
        o.insert("gif", full);
        o.insert("width", 320);
        o.insert("height", 240);
        break;
    }
    return o;
}

// Draws the preview on each request instead of storing it. The hue moves 37 degrees per item and
// wraps at 360, so item 10 starts at hue 10 and neighbours look clearly different.
QByteArray previewWebp(int n) {
    QImage image(240, 180, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, 240, 180);
    g.setColorAt(0, QColor::fromHsv((n * 37) % 360, 170, 240));
    g.setColorAt(1, QColor::fromHsv((n * 37 + 60) % 360, 200, 170));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    QFont font;
    font.setPixelSize(30);
    font.setBold(true);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, titleOf(n));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "WEBP", 80);
    return bytes;
}

// Pages count from 1. With 60 matches page 3 covers indexes 48 to 59 and has no next page, since
// 48 + 24 is not below 60. A page just past the end gives an empty list.
QByteArray pageReply(const std::vector<int> &matches, int page, const QString &base) {
    QJsonArray items;
    const int from = (page - 1) * kPerPage;
    for (int i = from; i < std::min<int>(from + kPerPage, int(matches.size())); ++i)
        items.append(item(matches[size_t(i)], base));
    const bool hasNext = from + kPerPage < int(matches.size());
    return QJsonDocument(QJsonObject{{"data", QJsonObject{{"data", items}, {"has_next", hasNext}}}}).toJson();
}

std::string bearerOf(const FakeHttpsServer::Request &request) {
    const QByteArray header = request.headers.value("authorization");
    if (!header.startsWith("Bearer ")) return {};
    // Seven is the length of "Bearer " with its space. A missing header fails the prefix test
    // above and gives an empty token.
    return header.mid(7).toStdString();
}

}  // namespace

std::optional<FakeHttpsServer::Response> demoGifAnswer(const FakeHttpsServer::Request &request, const QString &base,
                                                       const std::function<bool(const std::string &)> &signedIn) {
    if (request.method != "GET") return std::nullopt;
    static const QRegularExpression file(QStringLiteral("^/media/demo_gif_([0-9]{1,2})(_sm\\.webp|\\.gif)$"));
    const QRegularExpressionMatch match = file.match(QString::fromLatin1(request.path));
    if (match.hasMatch()) {
        const int n = match.captured(1).toInt();
        // The pattern lets 60 to 99 through, so those numbers get a 404 here. A three-digit number
        // does not match at all and ends as no answer.
        if (n >= kGifCount) return FakeHttpsServer::Response{.status = 404};
        if (match.captured(2) == QLatin1String(".gif")) {
            // Every item shares this one animation. The result is dereferenced unchecked, so
            // demoStickerFile must keep knowing this path.
            const auto gif = demoStickerFile(QStringLiteral("/media/demo_sticker_spin.gif"));
            return FakeHttpsServer::Response{.body = gif->first, .headers = {{"Content-Type", "image/gif"}}};
        }
        return FakeHttpsServer::Response{.body = previewWebp(n), .headers = {{"Content-Type", "image/webp"}}};
    }
    const bool search = request.path == "/gifs/search";
    if (!search && request.path != "/gifs/trending") return std::nullopt;
    // This comes after the media branch, so previews and files are served without a token while
    // the searches need one.
    if (!signedIn(bearerOf(request))) return FakeHttpsServer::Response{.status = 401, .body = R"({"error":"sign in"})"};
    // Without a "?" indexOf gives -1 and the whole target is parsed as the query; it holds neither
    // key, so the defaults apply.
    const QUrlQuery query(QString::fromUtf8(request.target.mid(request.target.indexOf('?') + 1)));
    const QString q = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed().toLower();
    // A missing, non-numeric, zero or negative page becomes page 1.
    const int page = std::max(1, query.queryItemValue(QStringLiteral("page")).toInt());
    std::vector<int> matches;
    // Trending takes all items. A search with an empty query does too, because every title
    // contains the empty string.
    for (int n = 0; n < kGifCount; ++n)
        if (!search || titleOf(n).contains(q)) matches.push_back(n);
    return FakeHttpsServer::Response{.body = pageReply(matches, page, base),
                                     .headers = {{"Content-Type", "application/json"}}};
}

void scriptFavoriteGifs(fakes::FakeBackend &backend, std::function<std::string(const FakeCall &)> accountOf) {
    struct Book {
        std::mutex mutex;
        std::map<std::string, std::vector<tolvar::GifData>> favorites;  // account -> newest first
    };
    // Both handlers hold this pointer, so the book outlives this function and a toggle shows in
    // the next listing.
    auto book = std::make_shared<Book>();
    const std::string chat = "/tolvar.ChatService/";
    backend.on(chat + "ListFavoriteGifs", [book, accountOf](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first");
        tolvar::FavoriteGifList list;
        std::lock_guard lock(book->mutex);
        for (const tolvar::GifData &gif : book->favorites[account]) *list.add_gifs() = gif;
        return FakeReply::of(list);
    });
    backend.on(chat + "ToggleFavoriteGif", [book, accountOf](const FakeCall &call) {
        const std::string account = accountOf(call);
        if (account.empty()) return FakeReply::failure(grpc::StatusCode::UNAUTHENTICATED, "sign in first");
        const auto request = call.requestAs<tolvar::ToggleFavoriteGifRequest>();
        if (request.gif().id().empty()) return FakeReply::failure(grpc::StatusCode::INVALID_ARGUMENT, "no gif id");
        std::lock_guard lock(book->mutex);
        std::vector<tolvar::GifData> &mine = book->favorites[account];
        // Identity is the GIF's id alone: a second toggle with the same id removes the entry even
        // if its other fields differ.
        const auto found = std::find_if(mine.begin(), mine.end(),
                                        [&](const tolvar::GifData &g) { return g.id() == request.gif().id(); });
        tolvar::ToggleFavoriteGifResponse reply;
        if (found != mine.end()) {
            mine.erase(found);
            reply.set_favorited(false);
        } else {
            // Inserting at the front is what keeps the list newest first; the listing copies it in
            // stored order.
            mine.insert(mine.begin(), request.gif());
            reply.set_favorited(true);
        }
        return FakeReply::of(reply);
    });
}

}  // namespace local_backend
