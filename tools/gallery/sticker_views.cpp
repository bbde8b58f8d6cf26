// Gallery views of the sticker drawing: every kind (SVG, Lottie, PNG, GIF, glyph, built-in,
// fallback) at 40, 72 and 128, still and animated, with the widget face beside them; and a
// conversation of sticker messages. Each in the dark and the light theme. Pictures that decode
// or parse on a worker are made ready before the view is returned.

#include "gallery.h"

#include "src/data/default_stickers.h"
#include "src/features/chat/bubble/message_bubble.h"
#include "src/features/stickers/stickers.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/theme/theme_tokens.h"
#include "src/util/text_style.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QThread>

#include <cmath>

namespace sticker_views {

namespace {

// Generates one sticker of each kind in code and shows them in two views: a table of sizes and a
// conversation. stickerKinds supplies the list to both, using the PNG and GIF encoders here and
// the built-in stickers. Each view passes its stickers to warmStickers first, which paints them
// off screen until the shared StickerRenderer reports nothing pending or a time limit passes.
// KindsView then paints through that same renderer, while ConversationView puts the stickers into
// messages and leaves the drawing to a MessageRowList.
QString pngSticker() {
    QImage image(96, 96, QImage::Format_ARGB32);
    // QImage memory starts uninitialised, so the area around the rounded square has to be cleared
    // to transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 96, 96);
    g.setColorAt(0, QColor(0x5C, 0xE1, 0xA0));
    g.setColorAt(1, QColor(0x1E, 0x8C, 0xFF));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(8, 8, 80, 80), 22, 22);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QPointF(36, 42), 8, 8);
    p.drawEllipse(QPointF(60, 42), 8, 8);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Returns bare base64 without a data: prefix; the GIF gets such a prefix in stickerKinds, so
    // both forms are exercised.
    return QString::fromLatin1(bytes.toBase64());
}

// LZW of 2-bit pixels without compression (a clear code before every two keeps codes 3 bits).
QByteArray lzwLiterals(const QByteArray &indices) {
    // Codes 0 to 3 are pixels, 4 clears the table and 5 ends the data. After a clear, two pixels
    // add a single table entry, number 6, so the decoder never reaches the point where codes grow
    // to 4 bits. Pixels 1, 2 give codes 4, 1, 2, 5 and the bytes 0x8C 0x0A.
    QByteArray out;
    quint32 acc = 0;
    int bits = 0;
    const auto put = [&](int code) {
        // Codes are packed from the lowest bit up. Fewer than 8 bits are left over between calls,
        // so adding 3 completes at most one byte.
        acc |= quint32(code) << bits;
        for (bits += 3; bits >= 8; bits -= 8, acc >>= 8) out += char(acc & 0xFF);
    };
    for (qsizetype i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0) put(4);
        // Pixels must be 0 to 3: a 4 or 5 would be read as a clear or an end code.
        put(indices.at(i));
    }
    put(5);
    // Writes the last partial byte, its unused high bits zero; without it the end code could be
    // cut off.
    if (bits > 0) out += char(acc & 0xFF);
    return out;
}

// A 48 × 48 GIF of four frames: a disc going round the box.
QString gifSticker() {
    constexpr int side = 48;
    QByteArray g("GIF89a");
    // Width and height are 16-bit values with the low byte first. The high byte is fixed at zero,
    // so side must stay below 256.
    g += char(side) + QByteArray(1, 0) + char(side) + QByteArray(1, 0);
    // The explicit lengths here and below are needed because the literals contain zero bytes:
    // without a length, QByteArray would stop at the first one.
    g += QByteArray("\xF1\x00\x00", 3);
    g += QByteArray("\x00\x00\x00\xFF\x8A\x3D\xFF\xD8\x4D\xFF\xFF\xFF", 12);
    g += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int frame = 0; frame < 4; ++frame) {
        QByteArray indices(side * side, 0);
        // Starts at the top and moves a quarter turn per frame. The centres are (24, 12), (36,
        // 24), (24, 36) and (12, 24), clockwise because y grows downwards.
        const double a = frame * M_PI / 2 - M_PI / 2;
        const double cx = side / 2 + 12 * std::cos(a), cy = side / 2 + 12 * std::sin(a);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Squared distance, which saves a root: up to 100 is the disc of radius 10, and up
                // to 30 its inner spot of about 5.5. Other pixels keep index 0.
                const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d <= 100) indices[y * side + x] = d <= 30 ? 2 : 1;
            }
        g += QByteArray("\x21\xF9\x04\x09\x0C\x00\x00\x00", 8);
        g += QByteArray("\x2C\x00\x00\x00\x00", 5) + char(side) + QByteArray(1, 0) + char(side) + QByteArray(2, 0);
        // The LZW minimum code size. A value of 2 makes 4 the clear code and 5 the end code, as
        // lzwLiterals writes them, so the two must change together.
        g += char(2);
        const QByteArray data = lzwLiterals(indices);
        // GIF data is split into blocks with a one-byte length, hence at most 255 bytes each. A
        // frame has 2304 pixels, which become 3457 codes or 1297 bytes: five full blocks and one
        // of 22. The zero byte after the loop ends the series.
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            g += char(block.size()) + block;
        }
        g += char(0);
    }
    g += ';';
    return QString::fromLatin1(g.toBase64());
}

const QString kStarSvg = QStringLiteral(
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 100 100'><path d='M50 6l12.9 27.6 30.1 "
    "3.6-22.3 20.7 5.9 29.8L50 72.8 23.4 87.7l5.9-29.8L7 37.2l30.1-3.6z' fill='#ffc53d' "
    "stroke='#b85a12' stroke-width='3' stroke-linejoin='round'/></svg>");

// An unknown id does not fail: it gives a lottie sticker with that id and no data, so its row
// stays in the view.
CustomSticker builtinStickerOf(const char *id) {
    (void)DefaultStickers::ensureLoaded();
    const std::optional<BuiltinSticker> b = DefaultStickers::byId(QString::fromLatin1(id));
    if (!b) return CustomSticker{.id = QString::fromLatin1(id), .format = QStringLiteral("lottie")};
    return CustomSticker{.id = b->id, .format = b->format, .data = b->data, .pack = b->pack, .emoji = b->emoji};
}

struct StickerKind {
    const char *label;
    CustomSticker sticker;
};

// Builds the list anew on each call, encoding the PNG and GIF again. The order matters: it sets
// the rows of KindsView and, through the index, the message ids and sides in ConversationView. The
// last two entries have empty and undecodable data on purpose.
QList<StickerKind> stickerKinds() {
    return {
        {"SVG", {.id = "k_svg", .format = "svg", .data = kStarSvg}},
        {"Lottie", builtinStickerOf("tlv_star_struck")},
        {"PNG", {.id = "k_png", .format = "image", .data = pngSticker()}},
        {"GIF", {.id = "k_gif", .format = "image", .data = "data:image/gif;base64," + gifSticker()}},
        {"glyph", {.id = "k_glyph", .format = "emoji", .data = QStringLiteral("🦊")}},
        {"built-in", builtinStickerOf("tlv_clap")},
        {"fallback", {.id = "k_none", .format = "image", .data = QString()}},
        {"broken", {.id = "k_bad", .format = "image", .data = QStringLiteral("not base64 at all")}},
    };
}

// Paints every sticker at every size until nothing is pending, so the picture shows them drawn.
void warmStickers(const QList<CustomSticker> &stickers, const QList<double> &boxes) {
    QImage scratch(260, 260, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer clock;
    clock.start();
    bool pending = true;
    // The limit of five seconds ends the loop even if a sticker stays pending, so one that never
    // finishes cannot hang the gallery.
    while (pending && clock.elapsed() < 5000) {
        pending = false;
        QPainter p(&scratch);
        // paint() stands on the left of the || so that it runs for each combination. With pending
        // first, the first unfinished sticker would short-circuit the rest, and their decoding
        // would not start in this pass.
        for (const CustomSticker &s : stickers)
            for (double box : boxes)
                for (bool animate : {false, true})
                    pending = StickerRenderer::instance()
                                  .paint(p, QRectF(0, 0, box, box), s, animate, 500, Qt::white, nullptr)
                                  .pending ||
                              pending;
        p.end();
        if (pending) {
            // Lets results posted to this thread arrive before the next pass; the painter is
            // already closed by then.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
}

constexpr double kStickerLabelWidth = 92;
constexpr double kStickerGap = 16;
const QList<double> kStickerSizes = {40, 72, 128};

class KindsView : public QWidget {
public:
    explicit KindsView(AppTheme theme)
        : _tokens(QColor(0x7C, 0x5C, 0xFF), theme, 1, QStringLiteral("purple"), 1.0) {
        QList<CustomSticker> all;
        for (const StickerKind &k : stickerKinds()) all << k.sticker;
        // Has to come before painting, because paintEvent ignores the pending result and does not
        // ask for a later repaint.
        warmStickers(all, kStickerSizes);
        int row = 0;
        for (const StickerKind &k : stickerKinds()) {
            // The widget face at 72, still, beside the painted ones.
            auto *face = new StickerImage(k.sticker, 72, false, this);
            face->setGlyphColor(_tokens.text);
            // Five gaps, one after the label and four after the painted boxes, give x = 92 + 368 +
            // 80 = 540, where the last heading of paintEvent also starts. The face is centred in
            // the row, 28 pixels down.
            face->move(int(kStickerLabelWidth + 40 + 72 + 128 + 128 + 5 * kStickerGap),
                       int(rowTop(row) + (128 - 72) / 2));
            ++row;
        }
    }

protected:
    // Rows are 144 apart: row 0 starts at 40 and row 7 at 1048, ending at 1176 within the
    // registered height of 1210. The constructor uses it too, which keeps widgets and painted
    // stickers level.
    static double rowTop(int row) { return 40 + row * (128 + kStickerGap); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), _tokens.panelChat);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont head = ts(_tokens.dim, {.size = 12, .weight = 600}).font();
        p.setFont(head);
        p.setPen(_tokens.dim);
        double x = kStickerLabelWidth + kStickerGap;
        const QStringList heads = {"40", "72", "128", "128 animated", "widget 72"};
        // Runs parallel to heads, one width per heading, and must match the boxes painted below.
        const QList<double> widths = {40, 72, 128, 128, 72};
        for (int i = 0; i < heads.size(); ++i) {
            p.drawText(QRectF(x, 8, widths[i] + kStickerGap, 24), Qt::AlignLeft | Qt::AlignVCenter, heads[i]);
            x += widths[i] + kStickerGap;
        }
        int row = 0;
        for (const StickerKind &k : stickerKinds()) {
            const double top = rowTop(row++);
            p.setFont(ts(_tokens.text, {.size = 13, .weight = 600}).font());
            p.setPen(_tokens.text);
            p.drawText(QRectF(12, top, kStickerLabelWidth, 128), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromLatin1(k.label));
            double cx = kStickerLabelWidth + kStickerGap;
            for (int i = 0; i < 4; ++i) {
                // The first three columns are still, at 40, 72 and 128; the fourth repeats 128
                // animated. Smaller boxes are centred in the row, so the 40 box sits 44 pixels
                // down.
                const double box = i < 3 ? kStickerSizes[i] : 128;
                const QRectF r(cx, top + (128 - box) / 2, box, box);
                QPainterPath frame;
                frame.addRoundedRect(r, 10, 10);
                p.fillPath(frame, _tokens.cardBg);
                StickerRenderer::instance().paint(p, r, k.sticker, i == 3, 250, _tokens.text, nullptr);
                cx += box + kStickerGap;
            }
        }
    }

private:
    ThemeTokens _tokens;
};

Message stickerMessageOf(const QString &id, bool out, std::optional<CustomSticker> custom,
                         const QString &builtinId = {}) {
    Message m;
    m.id = id;
    m.out = out;
    // The minute comes from the length of the id, not its number. The ids used here, m0 to m8,
    // have two characters, so each message shows 14:22.
    m.time = QStringLiteral("14:2") + QString::number(id.size() % 10);
    m.seq = 10;
    if (!out) {
        m.sender = QStringLiteral("Вера");
        m.senderId = QStringLiteral("u_vera");
    }
    // A custom sticker is stored both as an object and in its wire form, and wins over builtinId
    // if both are given. Otherwise the text is the prefix plus the id, such as tlv:tlv_clap.
    if (custom) {
        m.customSticker = custom;
        m.sticker = custom->toWire();
    } else {
        m.sticker = QStringLiteral("tlv:") + builtinId;
    }
    return m;
}

class ConversationView : public QWidget {
public:
    explicit ConversationView(AppTheme theme) {
        resize(480, 1240);
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Я"};
        Chat chat;
        chat.id = QStringLiteral("dm_u_vera");
        chat.name = QStringLiteral("Вера");
        QList<Message> rows;
        QList<CustomSticker> all;
        const QList<StickerKind> list = stickerKinds();
        rows << stickerMessageOf(QStringLiteral("m0"), false, std::nullopt, QStringLiteral("tlv_clap"));
        for (qsizetype i = 0; i < list.size(); ++i) {
            // The built-in kind is skipped since the first row already shows that sticker by id.
            // The index still advances, so m6 is missing, and the glyph (i = 4) and fallback (i =
            // 6) rows are both incoming neighbours.
            if (QString::fromLatin1(list[i].label) == QLatin1String("built-in")) continue;
            rows << stickerMessageOf(QStringLiteral("m") + QString::number(i + 1), i % 2 == 1, list[i].sticker);
            all << list[i].sticker;
        }
        // The loop skipped this sticker, so it is added here to be warmed with the others.
        all << builtinStickerOf("tlv_clap");
        warmStickers(all, {128});
        state->chats = {chat};
        state->openChat.activeChatId = chat.id;
        // The rows are stored under the id that is also set as the active chat, and before the
        // list is created, so it starts with them in place.
        state->msgs[chat.id] = rows;
        auto *messages = new MessageRowList(*state, this);
        messages->setGeometry(rect());
        messages->setPictures(MessageRowPictures{});
    }
    ~ConversationView() override { state->dispose(); }
    AppState *state = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
};

// KindsView never sets its own size and its layout is computed for the one given here, while
// ConversationView repeats its size in the constructor.
const GalleryRegistration kStickerViews{
    {QStringLiteral("stickers_kinds"), {720, 1210}, [] { return new KindsView(AppTheme::dark); }},
    {QStringLiteral("stickers_kinds_light"), {720, 1210}, [] { return new KindsView(AppTheme::light); }},
    {QStringLiteral("stickers_conversation"), {480, 1240}, [] { return new ConversationView(AppTheme::dark); }},
    {QStringLiteral("stickers_conversation_light"), {480, 1240}, [] { return new ConversationView(AppTheme::light); }},
};

}  // namespace

}  // namespace sticker_views
