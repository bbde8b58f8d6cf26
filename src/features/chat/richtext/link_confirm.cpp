/*
 * Asks before a link leaves the app. confirmOpenLink() puts a LinkConfirmEntry into the window's
 * RootOverlay, and the entry paints the barrier and the card itself while child widgets show the
 * address and the two buttons. A resize recomputes the card and text rectangles, which painting
 * and the outside-click test then share. Cancelling or pressing the barrier just removes the
 * entry; confirming removes it first and then calls the URL launcher.
 */
#include "features/chat/richtext/link_confirm.h"

#include "features/chat/richtext/rich_text_metrics.h"
#include "l10n/l10n.h"
#include "platform/url_launcher/url_launcher.h"
#include "services/safe_external_uri.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/root_overlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The result is shared by the entry and its children, so the theme stays alive for as long as the
// card does, even if AppState moves on to other tokens.
std::shared_ptr<const ThemeTokens> tokensFor(QWidget *place) {
    if (AppState *state = AppState::of(place)) return state->tokens();
    return std::make_shared<const ThemeTokens>(QColor::fromRgb(richtext::kFallbackMentionRgb), AppTheme::dark, 1,
                                               QString(), 1.0);
}

// The card's button: filled, outlined, rounded, with a semi-bold label.
class CardButton : public QWidget {
public:
    // `ghost` selects the muted colours used for the cancel button; without it the border and
    // label take the accent colours.
    CardButton(std::shared_ptr<const ThemeTokens> tokens, QString label, std::function<void()> onPressed, bool ghost,
               QWidget *parent)
        : QWidget(parent),
          _tokens(std::move(tokens)),
          _label(std::move(label)),
          _onPressed(std::move(onPressed)),
          _ghost(ghost) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(_label);
        setFixedHeight(richtext::kLinkButtonHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeTokens &t = *_tokens;
        p.setPen(QPen(_ghost ? t.border : t.accentBord, 1));
        p.setBrush(_ghost ? t.cardBg : t.panelStrong);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), richtext::kLinkButtonRadius,
                          richtext::kLinkButtonRadius);
        const TextStyle style = ts(_ghost ? t.dim : t.accentText, {.size = 14 * t.fontScale, .weight = 600});
        p.setFont(style.font());
        p.setPen(style.color);
        p.drawText(rect(), Qt::AlignCenter, _label);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Acts on release and only inside the button, so a press can be abandoned by dragging the
        // pointer off before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onPressed) {
            auto action = _onPressed;  // the action may delete this button
            action();
        }
    }

private:
    std::shared_ptr<const ThemeTokens> _tokens;
    QString _label;
    std::function<void()> _onPressed;
    bool _ghost;
};

// The address in plain text, at most four lines, the last one cut with an ellipsis.
class AddressBox : public QWidget {
public:
    AddressBox(std::shared_ptr<const ThemeTokens> tokens, QString address, QWidget *parent)
        : QWidget(parent),
          _tokens(std::move(tokens)),
          _address(std::move(address)) {
        setObjectName(QStringLiteral("linkAddress"));
    }

    /// The lines shown for an inner width (the last one elided when the address is longer).
    QStringList lines(double innerWidth) const {
        const QFont font = _style().font();
        QTextLayout layout(_address, font);
        QTextOption option;
        // An address often has no spaces to break at, so wrapping is allowed between any two
        // characters.
        option.setWrapMode(QTextOption::WrapAnywhere);
        layout.setTextOption(option);
        QStringList out;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the line's length is read, since it decides how much
            // text the line takes.
            line.setLineWidth(innerWidth);
            // The last permitted line takes the whole remainder instead of its wrapped part, so
            // the ellipsis appears only when text is really left over. With 200 characters at 40 a
            // line, three lines show 120 and the fourth elides the other 80.
            if (out.size() == richtext::kLinkAddressMaxLines - 1) {
                const QString rest = _address.mid(line.textStart());
                out.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, innerWidth));
                break;
            }
            out.append(_address.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        return out;
    }

    int heightFor(int width) const {
        const double inner = width - 2 * richtext::kLinkAddressPadding;
        // Counts at least one line, so the box keeps its height even if lines() returns nothing.
        const int count = std::max<int>(1, int(lines(inner).size()));
        // Rounded up after multiplying, so fractions add up first: three lines of 16.5 give 49.5,
        // then 50, plus the padding above and below.
        return int(std::ceil(count * QFontMetricsF(_style().font()).height())) + 2 * richtext::kLinkAddressPadding;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeTokens &t = *_tokens;
        p.setPen(QPen(t.border, 1));
        p.setBrush(t.inputBg);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), richtext::kLinkAddressRadius,
                          richtext::kLinkAddressRadius);
        const TextStyle style = _style();
        p.setFont(style.font());
        p.setPen(style.color);
        const QFontMetricsF metrics(style.font());
        double y = richtext::kLinkAddressPadding;
        for (const QString &line : lines(width() - 2 * richtext::kLinkAddressPadding)) {
            // Drawing at a point places the baseline there, so the ascent is added to get from the
            // line's top to its baseline.
            p.drawText(QPointF(richtext::kLinkAddressPadding, y + metrics.ascent()), line);
            y += metrics.height();
        }
    }

private:
    TextStyle _style() const { return ts(_tokens->accentText, {.size = 13 * _tokens->fontScale}); }

    std::shared_ptr<const ThemeTokens> _tokens;
    QString _address;
};

// The overlay entry: the barrier over the whole window and the centred card.
class LinkConfirmEntry : public QWidget {
public:
    // Created without a parent; the overlay receives it in confirmOpenLink(). The box and buttons
    // are its children and are deleted with it, which is why their callbacks may capture a plain
    // `this`.
    LinkConfirmEntry(std::shared_ptr<const ThemeTokens> tokens, QString address)
        : _tokens(std::move(tokens)),
          _address(std::move(address)) {
        setObjectName(QStringLiteral("linkConfirm"));
        _box = new AddressBox(_tokens, _address, this);
        _cancel = new CardButton(
            _tokens, l10n::tr("Отмена"), [this] { _close(); }, true, this);
        _cancel->setObjectName(QStringLiteral("linkCancel"));
        _open = new CardButton(
            _tokens, l10n::tr("Открыть"), [this] { _confirm(); }, false, this);
        _open->setObjectName(QStringLiteral("linkOpen"));
    }

    const QString &address() const { return _address; }

protected:
    // Every rectangle follows from the entry's size, so this is where the layout is computed; the
    // constructor leaves the rectangles empty.
    void resizeEvent(QResizeEvent *) override { _layout(); }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor barrier = QColor::fromRgb(richtext::kBarrierRgb);
        barrier.setAlphaF(richtext::kLinkBarrierAlpha);
        // The barrier is filled first across the whole entry, and the card is painted over it.
        p.fillRect(rect(), barrier);
        const ThemeTokens &t = *_tokens;
        p.setPen(QPen(t.border, 1));
        p.setBrush(t.panelStrong);
        p.drawRoundedRect(QRectF(_card).adjusted(0.5, 0.5, -0.5, -0.5), richtext::kLinkCardRadius,
                          richtext::kLinkCardRadius);
        p.setPen(_titleStyle().color);
        p.setFont(_titleStyle().font());
        p.drawText(_titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, _title());
        p.setPen(_lineStyle().color);
        p.setFont(_lineStyle().font());
        p.drawText(_lineRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, _line());
    }

    void mousePressEvent(QMouseEvent *event) override {
        // A press on the barrier closes the card with whichever mouse button; one on the card's
        // own background does nothing. Accepting the event in both cases keeps it from travelling
        // on to the parent.
        if (!_card.contains(event->position().toPoint())) _close();
        event->accept();
    }

private:
    static QString _title() { return l10n::tr("Открыть ссылку?"); }
    static QString _line() {
        return l10n::tr("Вы покидаете") + QStringLiteral(" Hadrel Chat ") + l10n::tr("и перейдёте по адресу:");
    }
    TextStyle _titleStyle() const { return ts(_tokens->text, {.size = 16 * _tokens->fontScale, .weight = 700}); }
    TextStyle _lineStyle() const { return ts(_tokens->dim, {.size = 13 * _tokens->fontScale}); }

    void _layout() {
        // The card keeps its full width until the window is too narrow to leave a gap on each
        // side, then shrinks with it, down to 0 at the least.
        const int w = std::min(richtext::kLinkCardWidth, std::max(0, width() - 2 * richtext::kLinkCardGap));
        const int inner = w - 2 * richtext::kLinkCardPadding;
        const QFontMetrics title(_titleStyle().font());
        const QFontMetrics line(_lineStyle().font());
        // The height of 10000 is just a bound large enough not to limit the wrapped text; only the
        // measured height is used.
        const int titleH = title.boundingRect(QRect(0, 0, inner, 10000), Qt::TextWordWrap, _title()).height();
        const int lineH = line.boundingRect(QRect(0, 0, inner, 10000), Qt::TextWordWrap, _line()).height();
        const int boxH = _box->heightFor(inner);
        // This sum must mirror the steps of y below: one gap after the title, one after the line
        // and two before the buttons. A spacing changed in one place only would push the buttons
        // off the card's padding.
        const int h = 2 * richtext::kLinkCardPadding + titleH + richtext::kLinkCardGap + lineH +
                      richtext::kLinkCardGap + boxH + 2 * richtext::kLinkCardGap + richtext::kLinkButtonHeight;
        // In a window lower than the card the top becomes negative, for example -20 for a card of
        // 340 in 300, so the overflow is split between both ends.
        _card = QRect((width() - w) / 2, (height() - h) / 2, w, h);
        const int x = _card.x() + richtext::kLinkCardPadding;
        int y = _card.y() + richtext::kLinkCardPadding;
        _titleRect = QRect(x, y, inner, titleH);
        y += titleH + richtext::kLinkCardGap;
        _lineRect = QRect(x, y, inner, lineH);
        y += lineH + richtext::kLinkCardGap;
        _box->setGeometry(x, y, inner, boxH);
        y += boxH + 2 * richtext::kLinkCardGap;
        // The second button is placed from the right edge, so an odd pixel goes into the space
        // between them. With an inner width of 301 and a gap of 12 each button is 144 wide and
        // they stand 13 apart.
        const int half = (inner - richtext::kLinkCardGap) / 2;
        _cancel->setGeometry(x, y, half, richtext::kLinkButtonHeight);
        _open->setGeometry(x + inner - half, y, half, richtext::kLinkButtonHeight);
    }

    void _close() {
        // Removing deletes the entry later, so the handler that called this still runs safely.
        RootOverlay &overlay = RootOverlay::of(this);
        // Removal is deferred deletion, so a second click can still arrive here; the check makes
        // that call do nothing.
        if (overlay.contains(this)) overlay.remove(this);
    }

    void _confirm() {
        // Copied before closing, so the launch does not depend on the entry still existing.
        const QString address = _address;
        _close();
        // The address check goes along as a callback and is not run here; the card shows the
        // address as it was passed in.
        platform::UrlLauncher::instance().openExternal(address,
                                                       [](const QString &text) { return safeExternalUri(text); });
    }

    std::shared_ptr<const ThemeTokens> _tokens;
    QString _address;
    AddressBox *_box = nullptr;
    CardButton *_cancel = nullptr;
    CardButton *_open = nullptr;
    QRect _card, _titleRect, _lineRect;
};

}  // namespace

void confirmOpenLink(QWidget *place, const QString &address) {
    if (!place) return;
    // The theme is looked up from `place` because the new entry is not in a window yet. Each call
    // adds a card of its own.
    RootOverlay::of(place).insert(new LinkConfirmEntry(tokensFor(place), address));
}
