// The profile card: opening the own profile at 1000 x 900 to its first painted frame with 300
// and 600 shared photos (the grid is sized to every row but lays out only what is in view),
// against a reference that paints the same visible tiles, the cover, the avatar and the header
// texts from pictures and text layouts prepared once.

#include "src/features/modals/profile/profile.h"
#include "src/state/app_state.h"
#include "src/state/auth_controller.h"
#include "src/widgets/glass_surface.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStaticText>
#include <benchmark/benchmark.h>

#include <memory>

namespace profile_bench {

namespace {

// Times building, showing and painting a ProfileModal into an offscreen image, and beside it a
// floor that paints a like picture from ready-made pieces. A Fixture holds the host window and the
// filled state for both. prepare() opens a modal once, measures its panel, labels and items, and
// returns values that the reference loop paints without any widget. Positions are in the
// coordinates of the kArea-sized modal, which are also the pixels of the image, so modal and image
// must keep the same size.
constexpr QSize kArea(1000, 900);

// Builds outgoing messages of one photo each, with unique ids, seq counted from 1 and times 3600
// apart in the same order. For a count of 300 the last one is p299, with seq 300 and a time 299 *
// 3600 = 1,076,400 after the first.
QList<Message> photos(int count) {
    QList<Message> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        Message m;
        m.id = QStringLiteral("p%1").arg(i);
        m.seq = i + 1;
        m.out = true;
        m.timeUnix = 1'740'000'000 + qint64(i) * 3600;
        MediaFile f;
        f.kind = QStringLiteral("photo");
        f.name = QStringLiteral("photo%1.jpg").arg(i);
        f.url = QStringLiteral("/media/p%1.jpg").arg(i);
        m.media = {f};
        list << m;
    }
    return list;
}

// The window the card opens in: the state is found through the widget tree, as in the app.
struct Fixture {
    explicit Fixture(int shared) {
        host.resize(kArea);
        host.show();
        state.settings.reduceMotion = true;
        state.auth().user = AuthUser{.id = QStringLiteral("me"), .name = QStringLiteral("Ада")};
        state.overlays.own.name = QStringLiteral("Ада Лавлейс");
        state.overlays.own.initials = QStringLiteral("АЛ");
        state.overlays.own.user = QStringLiteral("@ada");
        state.overlays.own.bio = QStringLiteral("Пишу программы для аналитической машины.");
        Chat saved;
        saved.id = QStringLiteral("saved");
        saved.saved = true;
        state.chats = {saved};
        // The key has to equal the id of the chat above, since that string ties the photos to it.
        state.msgs[QStringLiteral("saved")] = photos(shared);
        state.overlays.modal = QStringLiteral("profile");
        state.overlays.profileUserId = std::nullopt;
    }
    // The body runs before the members go, so dispose() still has a live state and a live host.
    ~Fixture() { state.dispose(); }
    QWidget host;
    // Takes &host, so host must stay declared first. The reference itself deletes nothing: the
    // state is handed to host as its parent.
    AppState &state = *new AppState(AppStateEnv{}, &host);
};

// Clears first because the image is reused: translucent parts would otherwise blend over the frame
// before.
void render(QWidget &widget, QImage &image) {
    image.fill(Qt::transparent);
    widget.render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

// Only the fixture and the image are made outside the loop, so an iteration covers the whole life
// of a modal, its destruction included.
void BM_ProfileOpen(benchmark::State &s) {
    Fixture f(int(s.range(0)));
    QImage image(kArea, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : s) {
        auto modal = std::make_unique<ProfileModal>(f.state, &f.host);
        modal->resize(kArea);
        modal->show();
        render(*modal, image);
        modal.reset();
        // No event loop runs between iterations, so objects passed to deleteLater() would pile up.
        // They are deleted here, inside the measured time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_ProfileOpen)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

// What the reference paints: the panel, cover and avatar as prepared pictures, the texts of the
// visible labels as prepared layouts, and a prepared picture in every tile in view.
struct Prepared {
    QRect panel;
    QPixmap cover, avatar, tile;
    QPointF avatarAt;
    struct Text {
        QStaticText text;
        QFont font;
        QPointF at;
    };
    QList<Text> texts;
    QList<QRectF> tiles;  // in the area's coordinates
};

// The modal lives on the stack and dies at the return, so the result may hold copies of pictures,
// fonts and rects but no pointers into the modal.
Prepared prepare(Fixture &f) {
    Prepared out;
    ProfileModal modal(f.state, &f.host);
    modal.resize(kArea);
    modal.show();
    // Posted layout work has to run before any geometry is read below, or the rects could be those
    // of an unfinished layout.
    QCoreApplication::processEvents();
    QImage warm(kArea, QImage::Format_ARGB32_Premultiplied);
    render(modal, warm);
    out.panel = modal.panel()->geometry();
    const ThemeTokens &t = *f.state.tokens();
    out.cover = QPixmap(out.panel.width(), 150);
    {
        out.cover.fill(Qt::transparent);
        QPainter p(&out.cover);
        QLinearGradient g(0, 0, out.panel.width(), 150);
        g.setColorAt(0, t.coverA);
        g.setColorAt(1, t.coverB);
        p.fillRect(out.cover.rect(), g);
    }
    out.avatar = QPixmap(108, 108);
    {
        out.avatar.fill(Qt::transparent);
        QPainter p(&out.avatar);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(t.panelStrong);
        p.drawEllipse(0, 0, 108, 108);
        p.setBrush(t.accent);
        // (108 - 96) / 2 = 6, so the inset leaves an even ring of the larger disc around this one.
        p.drawEllipse(6, 6, 96, 96);
    }
    // Centred on the panel, as 54 is half of 108. The top lies 196 - 108 = 88 below the panel's
    // top, so the avatar covers the last 150 - 88 = 62 px of the cover and hangs 46 px below it.
    out.avatarAt = QPointF(out.panel.center().x() - 54, out.panel.top() + 196 - 108);
    out.tile = QPixmap(140, 140);
    out.tile.fill(t.cardBg);
    const QRect viewport(modal.scrollArea()->viewport()->mapTo(&modal, QPoint(0, 0)),
                         modal.scrollArea()->viewport()->size());
    for (const QLabel *label : modal.findChildren<QLabel *>()) {
        // isVisibleTo() ignores whether the modal itself is shown but drops labels that sit in a
        // hidden part of it.
        if (!label->isVisibleTo(&modal) || label->text().isEmpty()) continue;
        const QPoint at = label->mapTo(&modal, QPoint(0, 0));
        if (!viewport.intersects(QRect(at, label->size()))) continue;
        Prepared::Text text{QStaticText(label->text()), label->font(), at};
        // Lays the text out now, for an unscaled painter and this font, to keep that cost out of
        // the timed loop.
        text.text.prepare(QTransform(), text.font);
        out.texts << text;
    }
    // These captions are added by hand with the default font at the origin, so they stand for the
    // cost of the text and not for its place.
    for (const QString &chip : {QStringLiteral("Медиа"), QStringLiteral("Файлы"), QStringLiteral("Музыка"),
                                QStringLiteral("Голосовые"), QStringLiteral("Кружки")}) {
        Prepared::Text text{QStaticText(chip), QFont(), QPointF()};
        text.text.prepare(QTransform(), text.font);
        out.texts << text;
    }
    const QWidget *content = modal.browser()->content();
    for (const QRectF &r : modal.browser()->itemRects()) {
        // Item rects are relative to the content widget, whose offset in the modal already
        // includes the scroll position.
        const QRectF inArea = r.translated(content->mapTo(&modal, QPoint(0, 0)));
        if (inArea.intersects(QRectF(viewport))) out.tiles << inArea;
    }
    return out;
}

// One photo count is enough, because items out of view never reach prepared.tiles.
void BM_ProfileOpenReference(benchmark::State &s) {
    Fixture f(300);
    const Prepared prepared = prepare(f);
    s.counters["tiles"] = double(prepared.tiles.size());
    const ThemeTokens &t = *f.state.tokens();
    QImage image(kArea, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : s) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(image.rect(), t.scrim);
        p.setPen(QPen(t.borderHi, 1));
        p.setBrush(t.panelStrong);
        p.drawRoundedRect(QRectF(prepared.panel), 24, 24);
        p.drawPixmap(prepared.panel.topLeft(), prepared.cover);
        p.drawPixmap(prepared.avatarAt, prepared.avatar);
        p.setPen(t.text);
        for (const Prepared::Text &text : prepared.texts) {
            // Must be the font given to prepare(); another one would force a new layout inside the
            // loop.
            p.setFont(text.font);
            p.drawStaticText(text.at, text.text);
        }
        p.setClipRect(prepared.panel);
        for (const QRectF &r : prepared.tiles) {
            QPainterPath clip;
            clip.addRoundedRect(r, 8, 8);
            // Each tile narrows the clip, so it has to be restored: otherwise the next tile would
            // be cut to its overlap with this one, which is empty for tiles side by side.
            p.save();
            p.setClipPath(clip, Qt::IntersectClip);
            p.drawPixmap(r, prepared.tile, QRectF(prepared.tile.rect()));
            p.restore();
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ProfileOpenReference)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace profile_bench
