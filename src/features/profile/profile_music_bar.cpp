/*
 * Draws a one-row music bar for a profile: a play button when there is a track, a label of up to
 * two lines, and an add or remove action when the bar is editable. _layout computes the label and
 * action rectangles that painting and clicks then share, so it has to run again whenever the size
 * or the font scale changes. The bar never edits its own track: it asks AppState to play, pick or
 * clear one, and makeOwnProfileMusicBar replaces the whole bar when the observed track differs.
 * The play button keeps no playing flag, but derives its icon from the shared playback service at
 * each paint.
 */
#include "features/profile/profile_music_bar.h"

#include "features/chat/bubble/voice_tile.h"
#include "features/profile/profile_music_bar_tokens.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/playback_service.h"
#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "widgets/kept_lines.h"
#include "widgets/kit_style.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QMouseEvent>
#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr auto kPlayPath = "M7 4.5 19 12 7 19.5Z";
constexpr auto kPausePath = "M8 5v14M16 5v14";
constexpr auto kNotePath = "M9 18V5l12-2v13M9 18a3 3 0 1 1-6 0 3 3 0 0 1 6 0ZM21 16a3 3 0 1 1-6 0 3 3 0 0 1 6 0Z";
constexpr double kTopGap = 12;
constexpr double kRowMin = 44;
constexpr double kPlate = 30;
constexpr double kButton = 36;
constexpr double kActionGap = 12;

QFont sized(QFont font, double px, int weight) {
    // Qt rejects pixel sizes below 1, hence the floor. A 13-pixel text at a font scale of 1.1 is
    // 14.3 and becomes 14.
    font.setPixelSize(std::max(1, int(std::round(px))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

void paintPlate(QPainter &p, const QRectF &box, double radius) {
    const auto [top, bottom] = kitPlateFill(profilemusic::kMusicPlate);
    QLinearGradient g(box.topLeft(), box.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, g);
}

// Up to two lines of `text` in `width`, the second cut with an ellipsis.
QStringList twoLines(const QString &text, const QFont &font, double width) {
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        // Text that fits on the first line leaves nothing for a second, so the list then holds one
        // entry.
        if (!line.isValid()) break;
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
        // The second line is elided from its start to the end of the text, not just its laid-out
        // part. If it starts at 25 and holds 20 of 60 characters, 45 is less than 60, so all 35
        // remaining characters are cut to the width together.
        if (i == 1 && line.textStart() + line.textLength() < text.size())
            lines[1] = QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
    }
    layout.endLayout();
    return lines;
}

// The bar opens with every profile card showing the same title: its two shaped lines are kept for
// the process (UI thread only), per font, width and text.
struct KeptLines {
    QList<QStaticText> lines;
    // Kept with the lines so that paintEvent can centre them without measuring the font again.
    double fontHeight = 0;
};

// The returned reference points into the cache, and the next call may clear or regrow it, so it
// must be used up before then.
const KeptLines &keptTwoLines(const QString &text, const QFont &font, double width) {
    static QHash<KeptTextKey, KeptLines> kept;
    const KeptTextKey key{font, width, text};
    if (const auto it = kept.constFind(key); it != kept.constEnd()) return *it;
    // Bounds the cache by dropping everything at 256 entries; titles still on screen are simply
    // shaped again at their next paint.
    if (kept.size() >= 256) kept.clear();
    KeptLines out{{}, QFontMetricsF(font).height()};
    for (const QString &line : twoLines(text, font, width)) {
        QStaticText shaped(line);
        // Titles are free text, and without this Qt would render one that looks like markup as
        // rich text.
        shaped.setTextFormat(Qt::PlainText);
        shaped.prepare(QTransform(), font);
        out.lines << shaped;
    }
    return *kept.insert(key, out);
}

}  // namespace

// ---- PlayButton ---------------------------------------------------------------------------------

ProfileMusicBar::PlayButton::PlayButton(AppState &state, QString url, QString title, bool kitStyle, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _url(std::move(url)),
      _title(std::move(title)),
      _kitStyle(kitStyle) {
    setObjectName(QStringLiteral("ProfilePlayButton"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(l10n::tr("Воспроизвести"));
    const int side = int(kitStyle ? kPlate : kButton);
    setFixedSize(side, side);
    // Fires for changes to any track, so the button only repaints and lets showsPause decide anew.
    connect(&state.playback(), &PlaybackService::changed, this, [this] { update(); });
    watchTokens(this, state);
}

// Matching the id is not enough, because another track may play under the same one; the URL must
// agree too. A missing file or URL counts as empty and matches no button, since the bar creates
// one only for a non-empty URL.
bool ProfileMusicBar::PlayButton::_thisTrack() const {
    if (!_state.hasPlayback()) return false;
    const std::optional<NowPlaying> &now = _state.playback().nowPlaying;
    if (!now || now->message.id != QStringLiteral("profile-music")) return false;
    const QString url = now->file && now->file->url ? *now->file->url : QString();
    return url == _url;
}

bool ProfileMusicBar::PlayButton::showsPause() const { return _thisTrack() && _state.playback().playing; }

QSize ProfileMusicBar::PlayButton::sizeHint() const {
    const int side = int(_kitStyle ? kPlate : kButton);
    return {side, side};
}

// A paused track still counts as this one, so pressing resumes it through toggle(); only a
// different track, or none, starts playback afresh.
void ProfileMusicBar::PlayButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    if (_thisTrack()) {
        runQuietly(_state.playback().toggle());
        return;
    }
    _state.playProfileMusic(_title, _url);
}

void ProfileMusicBar::PlayButton::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const double icon = _kitStyle ? 14 : 16;
    QColor color = t.accentText;
    if (_kitStyle) {
        paintPlate(p, box, 8);
        color = fixed::kOnColor;
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(t.accentSoft);
        p.drawRoundedRect(box, 10, 10);
    }
    const QRectF iconBox(box.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon));
    if (showsPause())
        SvgIcon::paint(p, iconBox, {.path = kPausePath, .size = icon, .color = color, .strokeWidth = 1.8});
    else SvgIcon::paint(p, iconBox, {.path = kPlayPath, .size = icon, .color = color, .fill = true});
}

// ---- ProfileMusicBar ----------------------------------------------------------------------------

ProfileMusicBar::ProfileMusicBar(AppState &state, bool editable, QString url, QString title, bool kitStyle,
                                 QWidget *parent)
    : QWidget(parent),
      _state(state),
      _editable(editable),
      _url(std::move(url)),
      _title(std::move(title)),
      _kitStyle(kitStyle) {
    setObjectName(QStringLiteral("ProfileMusicBar"));
    // Without a URL there is no button, and _layout and paintEvent test _play to tell the two
    // cases apart.
    if (!_url.isEmpty()) _play = new PlayButton(state, _url, _title, kitStyle, this);
    if (_url.isEmpty() && !editable) hide();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The action's width depends on the font scale, so new tokens require new rectangles and not
    // just a repaint.
    watchTokens(this, state, [this](const ThemeTokens &) { _layout(); });
}

// A title made only of spaces is treated as missing and gets the generic label.
QString ProfileMusicBar::labelText() const {
    if (_url.isEmpty()) return l10n::tr("Закрепить трек");
    const QString title = _title.trimmed();
    return title.isEmpty() ? l10n::tr("Музыка") : title;
}

// An empty result means no action: _layout then leaves its rectangle empty, so nothing is drawn or
// clickable there.
QString ProfileMusicBar::actionText() const {
    if (!_editable) return {};
    return _url.isEmpty() ? l10n::tr("Добавить") : l10n::tr("Убрать");
}

// The height does not depend on the width: 12 + 44 = 56, or 0 when there is neither a track nor
// the right to add one.
int ProfileMusicBar::heightForWidth(int) const {
    if (_url.isEmpty() && !_editable) return 0;
    return int(kTopGap + kRowMin);
}

QSize ProfileMusicBar::sizeHint() const { return {280, heightForWidth(280)}; }

void ProfileMusicBar::resizeEvent(QResizeEvent *) { _layout(); }

void ProfileMusicBar::_layout() {
    // A bar taller than 56 gives the extra height to the row, so its contents stay centred below
    // the top gap.
    const double rowTop = kTopGap, rowH = std::max(kRowMin, height() - kTopGap);
    double x = 0;
    if (_play) {
        _play->move(0, int(rowTop + (rowH - _play->height()) / 2));
        // The label starts at 30 + 14 = 44 in kit style and at 36 + 10 = 46 otherwise.
        x = _play->width() + (_kitStyle ? 14 : 10);
    } else if (_kitStyle) {
        // Reserves the same 44 pixels for the note plate, which paintEvent draws itself when there
        // is no button.
        x = kPlate + 14;
    }
    double right = width();
    _actionRect = {};
    const QString action = actionText();
    if (!action.isEmpty()) {
        // Must use the same size and weight as the action text in paintEvent, or the text would
        // not fit its rectangle.
        const double w = std::ceil(keptAdvance(sized(font(), 13 * _state.tokens()->fontScale, 600), action));
        _actionRect = QRectF(right - w, rowTop, w, rowH);
        right -= w + kActionGap;
    }
    // In a 300-pixel kit-style bar with a button and a 52-pixel action, the label runs from 44 to
    // 236. The floor at zero covers bars too narrow for any label.
    _labelRect = QRectF(x, rowTop, std::max(0.0, right - x), rowH);
    update();
}

void ProfileMusicBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_actionRect.contains(event->position())) return;
    if (_url.isEmpty()) _state.pickProfileMusic();
    else _state.clearProfileMusic();
}

void ProfileMusicBar::paintEvent(QPaintEvent *) {
    if (_url.isEmpty() && !_editable) return;
    const ThemeTokens &t = *_state.tokens();
    const double s = t.fontScale;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!_play && _kitStyle) {
        const QRectF plate(0, _labelRect.center().y() - kPlate / 2, kPlate, kPlate);
        paintPlate(p, plate, 8);
        SvgIcon::paint(p, QRectF(plate.center() - QPointF(8, 8), QSizeF(16, 16)),
                       {.path = kNotePath, .size = 16, .color = fixed::kOnColor, .strokeWidth = 2});
    }
    const QFont labelFont = sized(font(), 14 * s, 400);
    const double lineH = 14 * s * 1.3;
    const KeptLines &label = keptTwoLines(labelText(), labelFont, _labelRect.width());
    p.setFont(labelFont);
    p.setPen(_url.isEmpty() ? t.dim : t.text);
    // Centres the block of lines on the row. At scale 1 two lines take 36.4 pixels, so with the
    // row's centre at 34 the first starts at 15.8.
    double y = _labelRect.center().y() - label.lines.size() * lineH / 2;
    for (const QStaticText &line : label.lines) {
        // Each line where a left-aligned line centred in its box lands, cut to the box only when
        // it overflows it.
        const QRectF box(_labelRect.left(), y, _labelRect.width(), lineH);
        const QSizeF size = line.size();
        p.save();
        if (box.width() < size.width() || box.height() < size.height()) p.setClipRect(box, Qt::IntersectClip);
        p.drawStaticText(QPointF(box.left(), box.top() + (lineH - label.fontHeight) / 2), line);
        p.restore();
        y += lineH;
    }
    if (!_actionRect.isEmpty()) {
        p.setFont(sized(font(), 13 * s, 600));
        p.setPen(t.accentText);
        p.drawText(_actionRect, Qt::AlignRight | Qt::AlignVCenter, actionText());
    }
}

namespace {

// Equality covers both fields, so a new title under the same URL also counts as a change.
struct OwnTrack {
    QString url;
    QString title;
    bool operator==(const OwnTrack &) const = default;
};

}  // namespace

// The returned host stays in place while the bars inside it come and go, so callers can keep it in
// their layout.
QWidget *makeOwnProfileMusicBar(AppState &state, bool kitStyle, QWidget *parent) {
    auto *host = new QWidget(parent);
    host->setObjectName(QStringLiteral("ProfileMusicSlot"));
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    observeSlice(
        host, &state,
        [](const AppState &s) {
            return OwnTrack{s.appearance.profileMusicUrl, s.appearance.profileMusicTitle};
        },
        [host, column, &state, kitStyle](const OwnTrack &track) {
            // takeAt only detaches the item, so both the old bar and its layout item have to be
            // deleted here, the widget first because it is reached through the item.
            while (QLayoutItem *item = column->takeAt(0)) {
                delete item->widget();
                delete item;
            }
            column->addWidget(new ProfileMusicBar(state, true, track.url, track.title, kitStyle, host));
        });
    return host;
}
