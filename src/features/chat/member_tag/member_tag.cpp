/*
 * Draws the tag badge and runs the two dialogs around it. The free functions turn a tag into text,
 * colours and a size, and both the painted badge and the widget go through the same size and
 * paint, so they look alike. A click on the widget opens the role alert. The editor keeps its two
 * texts in controllers that outlive the dialog, sends the chosen label and colour to the service
 * and, once that succeeds, fetches the members again. Both waits in the editor may outlast the
 * window, so its guards are checked after each of them.
 */
#include "features/chat/member_tag/member_tag.h"

#include "features/chat/member_tag/member_tag_metrics.h"
#include "features/chat/topics/topic_dialogs.h"
#include "features/modals/chat_admin/mod_kit.h"
#include "l10n/l10n.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/kit_form.h"
#include "widgets/kit_rows.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace membertag {

namespace {

// Only the font of the style is used, hence the empty colour. size and paint both take it from
// here; a different font in one of them would make the measured box wrong for the drawn text.
QFont badgeFont(double fontScale) { return ts(QColor(), {.size = kTextSize * fontScale, .weight = 600}).font(); }

// Undoes the sRGB curve for one channel of 0 to 255: 10 is 0.039 and falls on the straight part,
// giving about 0.003, while 128 goes through the power and gives about 0.216.
double linear(double channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

// Any role other than the two named ones, an empty one included, reads as a plain member.
QString _role(const QString &role) {
    if (role == "owner"_L1) return l10n::tr("Владелец");
    if (role == "admin"_L1) return l10n::tr("Администратор");
    return l10n::tr("Участник");
}

QString text(const MemberTag &tag) { return tag.label.isEmpty() ? _role(tag.role) : tag.label; }

QColor fill(const MemberTag &tag, const ThemeTokens &tokens) {
    // Zero stands for "no colour of its own", the same convention colourValue and colourText
    // follow, so such a badge changes with the theme.
    if (tag.rgb == 0) return tokens.accent;
    // Bits above the lowest 24 are dropped and the alpha is forced to full, so a stored value
    // cannot make the badge see-through.
    return QColor::fromRgb(QRgb(0xFF000000u | quint32(tag.rgb & 0xFFFFFF)));
}

double relativeLuminance(const QColor &c) {
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

// At the edge, black and white text have nearly the same contrast by the WCAG formula. The
// editor's sample colour 8B5CF6 has a luminance of about 0.198, just above it, and so gets black
// text; a value exactly on the edge gets white.
QColor textColour(const QColor &fill) { return relativeLuminance(fill) > kLuminanceEdge ? kDarkText : kLightText; }

QString accessibleName(const MemberTag &tag) { return text(tag) + u" · "_s + _role(tag.role); }

QSizeF size(const MemberTag &tag, double fontScale, double maxWidth) {
    const QFontMetricsF metrics(badgeFont(fontScale));
    // Rounded up so that the text keeps at least its full advance: 40.3 plus 12 of padding becomes
    // 53, which leaves 41. paint then has to elide only when maxWidth cuts the box.
    double w = std::ceil(metrics.horizontalAdvance(text(tag)) + 2 * kPadX);
    if (maxWidth > 0) w = std::min(w, maxWidth);
    return {w, std::ceil(metrics.height() + 2 * kPadY)};
}

void paint(QPainter &p, QPointF topLeft, const ThemeTokens &tokens, const MemberTag &tag, double maxWidth) {
    // The box comes from size with the same font scale and limit, so callers that reserved that
    // size get a badge that fills it exactly.
    const QRectF box(topLeft, size(tag, tokens.fontScale, maxWidth));
    const QColor colour = fill(tag, tokens);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(box, kRadius, kRadius);
    const QFont font = badgeFont(tokens.fontScale);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(textColour(colour));
    const QString shown = metrics.elidedText(text(tag), Qt::ElideRight, box.width() - 2 * kPadX);
    // drawText at a point takes the baseline, so the ascent is added to the padded top.
    p.drawText(QPointF(box.left() + kPadX, box.top() + kPadY + metrics.ascent()), shown);
    p.restore();
}

// Neither a leading "#" nor the three-digit short form passes, and white space must be trimmed by
// the caller.
bool colourValid(const QString &text) {
    static const QRegularExpression hex(u"^[a-fA-F0-9]{6}$"_s);
    return text.isEmpty() || hex.match(text).hasMatch();
}

// A text that is not hexadecimal would also give 0, so the editor checks colourValid before it
// calls this.
quint32 colourValue(const QString &text) { return text.isEmpty() ? 0 : text.toUInt(nullptr, 16); }

QString colourText(qint64 rgb) {
    if (rgb == 0) return {};
    // Leading zeros are put back, since six digits are required: 255 becomes "ff" and then
    // "0000ff".
    return QString::number(quint32(rgb & 0xFFFFFF), 16).rightJustified(6, u'0');
}

}  // namespace membertag

// ---- The badge widget ---------------------------------------------------------------------------

MemberTagBadge::MemberTagBadge(TokenSource &tokens, MemberTag tag, QWidget *parent)
    : QWidget(parent),
      _tokens(tokens),
      _tag(std::move(tag)) {
    setObjectName(u"MemberTagBadge"_s);
    setAccessibleName(membertag::accessibleName(_tag));
    setCursor(Qt::PointingHandCursor);
    // A layout may squeeze the badge below its hint but not stretch it. paintEvent passes the
    // current width as the limit, so a squeezed badge elides its text.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    watchTokens(this, tokens);
}

QSize MemberTagBadge::sizeHint() const { return membertag::size(_tag, _tokens.tokens()->fontScale).toSize(); }

void MemberTagBadge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    membertag::paint(p, QPointF(), *_tokens.tokens(), _tag, width());
}

void MemberTagBadge::mouseReleaseEvent(QMouseEvent *event) {
    // The press may be taken back by dragging off the badge before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        showMemberTagAlert(this, _tag);
}

// ---- The dialogs --------------------------------------------------------------------------------

namespace {

// A dialog button: filled with the accent, or soft; a disabled one is dim and ignores presses.
class TagButton : public QWidget {
public:
    TagButton(AppState &state, QString label, bool primary, std::function<void()> onPress, QWidget *parent = nullptr)
        : QWidget(parent),
          _state(state),
          _label(std::move(label)),
          _primary(primary),
          _onPress(std::move(onPress)) {
        setObjectName(u"MemberTagButton"_s);
        setAccessibleName(_label);
        // A click on a button leaves the keyboard focus in the text field being edited.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(40);
        watchTokens(this, state);
    }
    const QString &label() const { return _label; }

protected:
    void changeEvent(QEvent *event) override {
        if (event->type() == QEvent::EnabledChange) update();
        QWidget::changeEvent(event);
    }
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) return;
        event->accept();
        if (isEnabled() && _onPress) {
            auto action = _onPress;  // the action may close the dialog
            action();
        }
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ThemeTokens &t = *_state.tokens();
        if (!isEnabled()) p.setOpacity(0.4);
        p.setPen(Qt::NoPen);
        p.setBrush(_primary ? t.accent : t.accentSoft);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        p.setFont(ts(QColor(), {.size = 14 * t.fontScale, .weight = 600}).font());
        p.setPen(_primary ? membertag::kLightText : t.accentText);
        p.drawText(rect(), Qt::AlignCenter, _label);
    }

private:
    AppState &_state;
    QString _label;
    bool _primary;
    std::function<void()> _onPress;
};

QLabel *plainLabel(AppState &state, const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // Labels can carry text from outside the program's own strings, and plain text keeps markup in
    // it from being interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ts(QColor(), {.size = 14 * state.tokens()->fontScale}).font());
    watchTokens(label, state, [label](const ThemeTokens &t) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, t.dim);
        label->setPalette(palette);
    });
    return label;
}

// Keeps the text of a field's controller at most `limit` characters (and, with `trim`, without
// surrounding white space): a longer text is cut back right after the keystroke that made it,
// once the field has taken it, so that the field shows the kept text. `then` runs for every
// text that is kept.
void limitField(KitTextController *controller, QWidget *field, int limit, bool trim, std::function<void()> then = {}) {
    // The hook already set on the controller is kept and called first, so this must run after the
    // field has been built; a field that installs its hook later would replace the limit.
    const std::function<void()> fieldHook = controller->onChanged;
    const QPointer<QWidget> guard(field);
    controller->onChanged = [controller, fieldHook, guard, limit, trim, then] {
        if (fieldHook) fieldHook();
        const TextValue value = controller->value();
        // Trimming comes before cutting, so surrounding spaces do not use up the limit: with a
        // limit of 6, " 8B5CF6F" is kept as "8B5CF6". The length counts UTF-16 units, so most
        // emoji take two.
        QString kept = trim ? value.text.trimmed() : value.text;
        if (kept.size() > limit) kept.truncate(limit);
        if (kept != value.text) {
            if (!guard) return;
            // The timer is bound to the field, so the correction is dropped if the dialog closes
            // first. Until it has run the text is not a kept one, and `then` is skipped.
            QTimer::singleShot(0, guard.data(), [controller, guard, kept] {
                if (guard) controller->setValue(TextValue{kept, TextSelection::collapsed(int(kept.size()))});
            });
            return;
        }
        if (then) then();
    };
}

}  // namespace

QCoro::Task<> showMemberTagAlert(QWidget *context, MemberTag tag) {
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!state) co_return;
    const QString body = l10n::tr("Роль в группе") + u" · "_s + membertag::_role(tag.role);
    const QString title = membertag::text(tag);
    // Named, not temporaries of the awaited call: they live in the frame across the wait.
    const std::function<QWidget *(TopicDialog &)> build = [state, body](TopicDialog &dialog) -> QWidget * {
        auto *box = new QWidget;
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(16);
        auto *label = plainLabel(*state, body, box);
        label->setObjectName(u"MemberTagRole"_s);
        label->setAlignment(Qt::AlignHCenter);
        col->addWidget(label);
        // The reference to the dialog is good for as long as the button lives inside it.
        col->addWidget(new TagButton(*state, l10n::tr("Закрыть"), true, [&dialog] { dialog.finish(QVariant()); }));
        return box;
    };
    co_await _topicDialog(context, *state, title, build, QMarginsF(20, 20, 20, 20), 320);
}

QCoro::Task<> editMemberTag(QWidget *context, QString chatId, ChatMember member) {
    AppState *found = context ? AppState::of(context) : nullptr;
    if (!found) co_return;
    // The chat, its window or the whole state may go away while the dialog or the server call is
    // awaited, so both are held by guarded pointers and tested after each wait.
    QPointer<AppState> state(found);
    QPointer<QWidget> from(context);
    AppState &s = *state;
    // The fields' texts live here, outside the dialog, and are read when it closes.
    auto label = std::make_shared<KitTextController>(member.tag ? member.tag->label : QString());
    auto colour = std::make_shared<KitTextController>(membertag::colourText(member.tag ? member.tag->rgb : 0));
    const QString name = member.name;
    const std::function<QWidget *(TopicDialog &)> build = [&s, label, colour, name](TopicDialog &dialog) -> QWidget * {
        auto *box = new QWidget;
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(6);
        col->addWidget(new KitCaption(s, name, box));
        auto *labelField = new ModTextField(s, *label, QString(), 1, {}, box);
        labelField->setObjectName(u"MemberTagLabel"_s);
        col->addWidget(labelField);
        col->addSpacing(8);
        col->addWidget(new KitCaption(s, l10n::tr("Цвет (RGB)"), box));
        auto *colourField = new ModTextField(s, *colour, u"8B5CF6"_s, 1, u"#"_s, box);
        colourField->setObjectName(u"MemberTagColour"_s);
        col->addWidget(colourField);
        col->addSpacing(12);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        auto *cancel = new TagButton(s, l10n::tr("Отмена"), false, [&dialog] { dialog.finish(QVariant()); });
        auto *reset = new TagButton(s, l10n::tr("Сбросить"), false, [&dialog] {
            // Goes the same way as a save, with an empty label and colour 0, which text and fill
            // show as the role's name in the theme's accent.
            dialog.finish(QVariantMap{{u"label"_s, QString()}, {u"rgb"_s, 0u}});
        });
        auto *save = new TagButton(s, l10n::tr("Сохранить"), true, [&dialog, label, colour] {
            const QString text = colour->value().text.trimmed();
            if (!membertag::colourValid(text)) return;
            dialog.finish(
                QVariantMap{{u"label"_s, label->value().text.trimmed()}, {u"rgb"_s, membertag::colourValue(text)}});
        });
        buttons->addWidget(cancel);
        buttons->addWidget(reset);
        buttons->addWidget(save);
        col->addLayout(buttons);
        // The label is not trimmed while typing, or the space before a second word would vanish at
        // once; it is trimmed on saving instead.
        limitField(label.get(), labelField, membertag::kLabelMax, false);
        // The colour is kept without surrounding white space; "Сохранить" follows its validity.
        KitTextController *colourText = colour.get();
        const QPointer<QWidget> saveGuard(save);
        // Holds the controller by a bare pointer because this function ends up stored in that same
        // controller: a shared pointer here would be a cycle and keep it alive for good.
        const auto recheck = [colourText, saveGuard] {
            if (saveGuard) saveGuard->setEnabled(membertag::colourValid(colourText->value().text.trimmed()));
        };
        limitField(colourText, colourField, membertag::kColourMax, true, recheck);
        // No change has been reported yet, so the button's first state is set by hand.
        recheck();
        return box;
    };
    const QString title = l10n::tr("Метка участника");
    const QVariant result = co_await _topicDialog(from, s, title, build, QMarginsF(20, 20, 20, 20), 360);
    // An invalid result means the dialog was cancelled, while a reset carries a valid map and goes
    // on.
    if (!result.isValid() || !state || !from || !from->isVisible()) co_return;
    const QVariantMap chosen = result.toMap();
    TolvarService *service = state->service;
    if (!service) {
        state->showToast(l10n::tr("Не удалось сохранить"));
        co_return;
    }
    bool saved = false;
    try {
        co_await service->setMemberTag(chatId, member.id, chosen.value(u"label"_s).toString(),
                                       chosen.value(u"rgb"_s).toUInt());
        saved = true;
    } catch (...) {}
    // Tested before the failure message too, since the toast needs the state and the window may
    // have closed during the call.
    if (!state || !from || !from->isVisible()) co_return;
    if (!saved) {
        state->showToast(l10n::tr("Не удалось сохранить"));
        co_return;
    }
    co_await state->fetchMembers(chatId);
}
