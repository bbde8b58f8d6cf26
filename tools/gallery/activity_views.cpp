// Gallery views of the activity card in both themes: listening with artwork and progress and
// the listen button, watching without artwork, a game with its minutes, and the icon tiles of
// music and of a game without a start. The card's clock is held at a fixed time.

#include "gallery.h"

#include "src/features/chat/activity_card/activity_card.h"
#include "src/state/app_state.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>

namespace activity_views {

namespace {

constexpr qint64 kNow = 1'760'000'000'000;  // Unix ms

QString coverArt() {
    QImage image(120, 120, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 120, 120);
    g.setColorAt(0, QColor(0xF5, 0x9E, 0x0B));
    g.setColorAt(1, QColor(0xDB, 0x27, 0x77));
    p.fillRect(image.rect(), g);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

class Host : public QWidget {
public:
    explicit Host(AppTheme theme) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
    }
    AppState *state;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
};

QWidget *cardsView(AppTheme theme) {
    auto *host = new Host(theme);
    Activity listening;
    listening.kind = QStringLiteral("listening");
    listening.app = QStringLiteral("Spotify");
    listening.title = QStringLiteral("Лунная соната, часть третья (Presto agitato)");
    listening.artist = QStringLiteral("Людвиг ван Бетховен");
    listening.art = coverArt();
    listening.startedAt = kNow - 95'000;
    listening.endsAt = kNow + 120'000;
    listening.actionUri = QStringLiteral("spotify:search:moonlight");

    Activity watching;
    watching.kind = QStringLiteral("watching");
    watching.app = QStringLiteral("Медиа");
    watching.title = QStringLiteral("Как устроены ледники");
    watching.artist = QStringLiteral("Научный канал");
    watching.startedAt = kNow - 610'000;
    watching.endsAt = kNow + 1'190'000;

    Activity playing;
    playing.kind = QStringLiteral("playing");
    playing.app = QStringLiteral("Шахматы");
    playing.album = QStringLiteral("Рейтинговая партия");
    playing.startedAt = kNow - 47 * 60'000;

    Activity music;  // no times, no artwork: the headphones tile, no bar
    music.kind = QStringLiteral("listening");
    music.app = QStringLiteral("Медиа");
    music.title = QStringLiteral("Радио «Волна»");

    Activity game;  // no start: the game pad tile, no minutes
    game.kind = QStringLiteral("playing");
    game.title = QStringLiteral("Пасьянс");

    int y = 16;
    for (const Activity &activity : {listening, watching, playing, music, game}) {
        auto *card = new ActivityCard(*host->state, activity, host, [] { return kNow; });
        const int h = card->heightForWidth(360);
        card->setGeometry(16, y, 360, h);
        y += h + 12;
    }
    return host;
}

const GalleryRegistration kActivityViews{
    {QStringLiteral("activity_cards_dark"), {392, 620}, [] { return cardsView(AppTheme::dark); }},
    {QStringLiteral("activity_cards_light"), {392, 620}, [] { return cardsView(AppTheme::light); }},
};

}  // namespace

}  // namespace activity_views
