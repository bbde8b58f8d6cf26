// ReportSheet: the reason chips, the optional comment and the send button over a scrim. The sheet
// reads the draft and never changes it; its own state (reason, comment, sending) lives as long as
// the sheet, which the root drops with the draft, so every opening starts afresh.

#include "features/moderation/report_sheet.h"

#include "features/moderation/moderation_metrics.h"
#include "features/moderation/moderation_parts.h"
#include "features/moderation/staff_kit.h"
#include "l10n/l10n.h"
#include "models/moderation_vocabulary.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "theme/fixed_tokens.h"
#include "theme/watch_tokens.h"
#include "util/label_text.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/slice_builder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace report_sheet {

// Kept free on the left and right of the panel: a window 300 wide leaves it at most 300 - 2 * 16 =
// 268.
constexpr int kWindowMargin = 16;
constexpr int kContentGap = 12;
const QString kCloseGlyph = QStringLiteral("×");

// Outside the coroutine: a logging statement inside one puts a file-local type into its frame.
void logFailure(const char *what) { qCWarning(lcView) << "report filing failed:" << what; }

// A reason pill: accent on accent at 0.16 while chosen, body text on the hover colour otherwise.
class Chip : public QWidget {
public:
    // The colours are not known yet; setLook must run before the chip is painted, which `_refresh`
    // sees to at the end of each build.
    Chip(QString label, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _label(std::move(label)),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("ReportReasonChip"));
        setAccessibleName(_label);
        setCursor(Qt::PointingHandCursor);
        setFont(ts(QColor(), {.size = 14, .weight = 500}).font());
        // Needs the font set above, since sizeHint measures the label with it.
        setFixedSize(sizeHint());
    }
    // Stores the colours of both looks, and paintEvent picks between them by `_chosen`. The
    // "chosen" property repeats the flag for code that can't see this class.
    void setLook(bool chosen, QColor accent, QColor text, QColor neutral) {
        _chosen = chosen;
        _accent = accent;
        _text = text;
        _neutral = neutral;
        setProperty("chosen", chosen);
        update();
    }
    // Depends on the label and font only, so choosing a chip never moves the others.
    QSize sizeHint() const override {
        return QSizeF(QFontMetricsF(font()).horizontalAdvance(_label) + 2 * modm::kChipPaddingX, modm::kChipHeight)
            .toSize();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = _accent;
        fill.setAlphaF(modm::kChipSelectedAlpha);
        const double r = height() / 2.0;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), r, r);
        p.fillPath(shape, _chosen ? fill : _neutral);
        p.setPen(_chosen ? _accent : _text);
        p.drawText(rect(), Qt::AlignCenter, _label);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A tap counts when the left button is released inside the chip; dragging off it before
        // the release cancels.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    QString _label;
    std::function<void()> _onTap;
    bool _chosen = false;
    QColor _accent, _text, _neutral;
};

// The chips in rows that wrap at the width.
class ChipRow : public QWidget {
public:
    using QWidget::QWidget;
    bool hasHeightForWidth() const override { return true; }
    // Measures without moving anything; resizeEvent runs the same walk with placing on, so the
    // height asked for and the rows placed agree.
    int heightForWidth(int width) const override { return _layOut(width, false); }
    QSize sizeHint() const override { return {360, heightForWidth(width() > 0 ? width() : 360)}; }

protected:
    void resizeEvent(QResizeEvent *) override { _layOut(width(), true); }

private:
    // Walks the chips in child order and returns the height they need at `width`. Say the gap is 8
    // and the width 200: a chip of 90 sits at 0, one of 80 at 98 (ending at 178), and one of 70
    // would end at 256, so it starts the next row. With no chips the result is still one row.
    int _layOut(int width, bool place) const {
        double x = 0, y = 0;
        for (QWidget *chip : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            const QSize size = chip->sizeHint();
            // The x > 0 test keeps a chip wider than the whole row in the row it begins, instead
            // of leaving an empty row above it.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += modm::kChipHeight + modm::kChipGap;
            }
            if (place) chip->setGeometry(int(x), int(y), size.width(), size.height());
            x += size.width() + modm::kChipGap;
        }
        return int(y + modm::kChipHeight);
    }
};

// The panel's rounded fill.
class Panel : public QWidget {
public:
    using QWidget::QWidget;
    // Set by `_build` on each theme or draft change, before the repaint.
    QColor fill, border;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // The half-pixel inset puts the 1 wide border on whole pixels and keeps it inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), modm::kSheetRadius, modm::kSheetRadius);
    }
};

// The snapshot's box: the field fill behind a scrolling text.
class SnapshotFrame : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QColor fill;

protected:
    void paintEvent(QPaintEvent *) override {
        // A scroll area's paintEvent handles painting of its viewport, so the painter must be
        // opened there and not on the frame itself.
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(viewport()->rect()), modm::kBoxRadius, modm::kBoxRadius);
        p.fillPath(shape, fill);
    }
};

// The close glyph of the header.
class CloseGlyph : public QLabel {
public:
    CloseGlyph(std::function<void()> onTap, QWidget *parent)
        : QLabel(kCloseGlyph, parent),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("ReportSheetClose"));
        setAccessibleName(QStringLiteral("close"));
        setCursor(Qt::PointingHandCursor);
        setAlignment(Qt::AlignCenter);
        setFixedSize(32, 32);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The same tap rule as the chips: left button, released inside.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

}  // namespace report_sheet

// The locale version makes a language change rebuild the sheet even though the draft is the same.
ReportSheet::Slice ReportSheet::_select(const AppState &state) {
    return {state.screens.reportDraft, state.localeVersion()};
}

ReportSheet::ReportSheet(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("ReportSheet"));
    // The panel and the scroll area are made once and stay; only the content inside is replaced.
    // They must exist before the observers below are set up, since the callbacks run `_build`,
    // which uses both.
    auto *panel = new report_sheet::Panel(this);
    panel->setObjectName(QStringLiteral("ReportSheetPanel"));
    _panel = panel;
    _scroll = new QScrollArea(_panel);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    observeSlice(this, &state, &ReportSheet::_select, [this](const Slice &slice) {
        _draft = slice.draft;
        _build();
    });
    // Colours are not part of the slice, so a theme change is watched on its own.
    watchTokens(this, state, [this](const ThemeTokens &) { _build(); });
}

QWidget *ReportSheet::snapshotBox() const { return _snapshot; }

// Replaces the whole content from the draft, the theme and the language. The chosen reason and the
// sending flag are fields and survive a rebuild; the typed comment lives in the old text area and
// is carried over by hand. `_refresh` and `_placePanel` then finish the new widgets.
void ReportSheet::_build() {
    // The local holds what tokens() returned for as long as `t` refers to it.
    const auto tokens = _state.tokens();
    const ThemeTokens &t = *tokens;
    auto *panel = static_cast<report_sheet::Panel *>(_panel);
    panel->fill = t.panel;
    panel->border = t.border;
    _panel->setVisible(_draft.has_value());
    // Must be read before `_comment` is pointed at the new text area and the old one is deleted
    // with its content. The first build has nothing to read.
    const QString typed = _comment ? _comment->text() : QString();

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("ReportSheetContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(modm::kSheetPadding, modm::kSheetPadding, modm::kSheetPadding, modm::kSheetPadding);
    column->setSpacing(report_sheet::kContentGap);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    _heading = moderation::plainLabel(l10n::tr("Пожаловаться"), ts(t.text, {.size = 18, .weight = 700}), false);
    header->addWidget(_heading, 1);
    AppState *state = &_state;
    // Closing drops the draft and with it the sheet, this glyph included, so the call is deferred
    // until the mouse handler has returned. The lambda captures the state and not the sheet for
    // the same reason.
    auto *close = new report_sheet::CloseGlyph([state] { moderation::later(*state, &AppState::closeReport); }, content);
    close->setFont(ts(t.dim, {.size = 22}).font());
    QPalette closePalette = close->palette();
    closePalette.setColor(QPalette::WindowText, t.dim);
    close->setPalette(closePalette);
    header->addWidget(close);
    column->addLayout(header);

    // Without a draft the content is built from an empty one inside the hidden panel, so the
    // widget fields are filled in either case.
    const ReportDraft draft = _draft.value_or(ReportDraft{});
    _title = moderation::plainLabel(label_text::isolated(draft.title), ts(t.dim, {.size = modm::kBodySize}), false);
    _title->setObjectName(QStringLiteral("ReportSheetTitle"));
    // With its width hint ignored, a long title can't force the content wider than the panel.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(_title);
    _notice = moderation::plainLabel(
        l10n::tr("Модерация увидит текст, который сейчас видите вы. В личной переписке сервер иначе его не читает."),
        ts(t.dim, {.size = 13}), true);
    column->addWidget(_notice);

    // The old box goes away with the old content. Without this reset, a draft with no snapshot
    // would leave `_placePanel` measuring a deleted widget.
    _snapshot = nullptr;
    _snapshotText = nullptr;
    if (!draft.snapshot.trimmed().isEmpty()) {
        auto *frame = new report_sheet::SnapshotFrame(content);
        frame->fill = staffFieldFill(t);
        frame->setObjectName(QStringLiteral("ReportSnapshot"));
        frame->setFrameShape(QFrame::NoFrame);
        frame->setWidgetResizable(true);
        frame->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _snapshotText = moderation::plainLabel(draft.snapshot, ts(t.text, {.size = modm::kBodySize}), true);
        _snapshotText->setObjectName(QStringLiteral("ReportSnapshotText"));
        _snapshotText->setContentsMargins(modm::kBoxPadding, modm::kBoxPadding, modm::kBoxPadding, modm::kBoxPadding);
        _snapshotText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        frame->setWidget(_snapshotText);
        // The viewport and the label must stay unfilled, or they would cover the rounded box that
        // SnapshotFrame paints. setWidget turns the label's fill on, so switching it off has to
        // come after that call.
        frame->viewport()->setAutoFillBackground(false);
        _snapshotText->setAutoFillBackground(false);
        _snapshot = frame;
        column->addWidget(frame);
    }

    _chipRow = new report_sheet::ChipRow(content);
    _chipRow->setObjectName(QStringLiteral("ReportReasons"));
    // The height follows from how many rows the chips wrap into, so the policy marks it as
    // dependent on the width.
    QSizePolicy chipPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    chipPolicy.setHeightForWidth(true);
    _chipRow->setSizePolicy(chipPolicy);
    // The old chips are deleted with the old content, and `_refresh` goes through every entry of
    // this map.
    _chips.clear();
    for (const ModerationCode &reason : reportReasons()) {
        // The lambda below keeps its own copy of the code, which it needs long after the loop
        // variable is gone.
        const QString code = QString::fromLatin1(reason.code);
        auto *chip = new report_sheet::Chip(
            l10n::tr(reason.label), [this, code] { _choose(code); }, _chipRow);
        chip->setProperty("reason", code);
        _chips.insert(code, chip);
    }
    column->addWidget(_chipRow);

    _comment = new StaffTextArea({.hint = l10n::tr("Что ещё важно (необязательно)"),
                                  .minLines = 2,
                                  .maxLines = 4,
                                  .limit = modm::kCommentLimit,
                                  .fill = staffFieldFill(t),
                                  .text = t.text,
                                  .soft = t.kitSoftText},
                                 content);
    // The text goes in before onChanged is attached, so restoring it can't start `_placePanel` on
    // half-built content.
    _comment->setText(typed);
    // The area may grow from two to four lines while typing, and the panel's height has to follow.
    _comment->onChanged = [this] { _placePanel(); };
    column->addWidget(_comment);

    _sendButton = new moderation::ModerationButton(
        l10n::tr("Отправить"), {.fill = t.accent, .text = fixed::kOnColor, .offFill = t.hover, .offText = t.dim},
        [this] { _send(); }, content);
    column->addWidget(_sendButton);

    // The fields set above already point into the new content when setWidget deletes the old one.
    _content = content;
    _scroll->setWidget(content);  // drops the previous content
    // setWidget switches the background fill on, so this must follow it; otherwise the content
    // would hide the panel's rounded fill.
    content->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    // The new chips have no colours yet and the new button starts out active, so both need the
    // current state applied. The panel is placed afterwards, when the content is complete.
    _refresh();
    _placePanel();
    update();
}

// Applies `_reason`, `_sending` and the theme to the existing chips and button without rebuilding,
// so the comment keeps its cursor.
void ReportSheet::_refresh() {
    if (!_sendButton) return;
    const auto tokens = _state.tokens();
    const ThemeTokens &t = *tokens;
    // An empty `_reason` equals no key, so no chip is marked until the user picks one.
    for (auto it = _chips.cbegin(); it != _chips.cend(); ++it)
        static_cast<report_sheet::Chip *>(it.value())->setLook(_reason == it.key(), t.accentText, t.text, t.hover);
    // A missing comment doesn't disable the button; `_send` checks for that and tells the user.
    _sendButton->setActive(_reason.has_value() && !_sending);
}

// There is no way back to no reason: tapping the chosen chip again leaves it chosen. A choice made
// while sending doesn't affect the filing under way, which works on copies.
void ReportSheet::_choose(const QString &code) {
    _reason = code;
    _refresh();
}

// Sizes and centres the panel for the current window and content. It runs after a build, on resize
// and when the comment changes; the order inside matters, as the snapshot's fixed height is part
// of the content height measured after it.
void ReportSheet::_placePanel() {
    if (!_content) return;
    // The inner max keeps the width from going negative in a window narrower than the two margins.
    const int width = std::min(modm::kSheetMaxWidth, std::max(0, this->width() - 2 * report_sheet::kWindowMargin));
    // The scroll area sits 1 inside the panel's border on every side.
    const int inner = std::max(0, width - 2);
    if (_snapshot) {
        // As high as the snapshot, up to a few lines; a longer one scrolls inside its box.
        const double line = QFontMetricsF(_snapshotText->font()).lineSpacing();
        // The padding is added twice because the label's own top and bottom margins are included
        // in the height it reports.
        const int most = int(std::ceil(modm::kSnapshotMaxLines * line)) + 2 * modm::kBoxPadding;
        // Measured at the width the text really gets, inside the column's left and right padding.
        // A label that can't tell its height for a width answers -1, which the max below turns
        // into 0.
        const int text = _snapshotText->heightForWidth(std::max(1, inner - 2 * modm::kSheetPadding));
        _snapshot->setFixedHeight(std::min(std::max(text, 0), most));
    }
    // Wrapped texts and chips make the height depend on the width, so the plain size hint is only
    // the fallback. The 2 added are the border insets above and below the scroll area.
    const int wanted = (_content->layout()->hasHeightForWidth() ? _content->layout()->heightForWidth(inner)
                                                                : _content->sizeHint().height()) +
                       2;
    // Content taller than this share of the window scrolls inside the panel.
    const int height = std::min(wanted, int(this->height() * modm::kSheetMaxHeight));
    _panel->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
    _scroll->setGeometry(_panel->rect().adjusted(1, 1, -1, -1));
}

void ReportSheet::paintEvent(QPaintEvent *) {
    // Without a draft the panel is hidden too, so the sheet shows nothing at all.
    if (!_draft) return;
    QPainter p(this);
    p.fillRect(rect(), _state.tokens()->scrim);
}

void ReportSheet::resizeEvent(QResizeEvent *) { _placePanel(); }

// Accepting the press stops it from passing on to the parent widget. A press on the scrim doesn't
// close the sheet.
void ReportSheet::mousePressEvent(QMouseEvent *event) { event->accept(); }

// Files the report and closes the sheet on success. Everything needed after the wait is copied
// first, because the sheet may be deleted while the answer is on its way.
QCoro::Task<> ReportSheet::_send() {
    if (!_draft || !_reason || _sending) co_return;
    const QString note = _comment->text().trimmed();
    // A message with nothing to show (no text, sticker, GIF or media) can only go with a comment.
    if (_draft->kind == QLatin1String("message") && _draft->snapshot.trimmed().isEmpty() && note.isEmpty()) {
        // Returns before `_sending` is set, so the button stays active and the user can add a
        // comment and try again.
        _state.showToast(l10n::tr("Опишите, что не так"));
        co_return;
    }
    // Becomes null when the sheet is deleted. After the co_await no member may be touched until it
    // has been checked, which is why the state is also kept as a local pointer.
    QPointer<ReportSheet> self(this);
    AppState *state = &_state;
    // Compared again after the wait, so an answer belonging to an earlier generation of the
    // service is dropped. No service counts as 0.
    const qint64 generation = state->service ? state->service->generation() : 0;
    // `_draft` and `_reason` can change during the wait; the copies keep the request and the later
    // comparison on what was actually sent.
    const ReportDraft draft = *_draft;
    const QString reason = *_reason;
    _sending = true;
    _refresh();
    // An empty chat id is passed as no value, not as an empty string.
    std::optional<QString> chatId;
    if (!draft.chatId.isEmpty()) chatId = draft.chatId;
    // Stays false when the filing throws, so the sheet remains open with the reason and comment in
    // place.
    bool filed = false;
    try {
        QCoro::Task<bool> filing =
            state->auth().fileReport(draft.kind, draft.targetId, chatId, reason, draft.snapshot, note);
        filed = co_await std::move(filing);
    } catch (const std::exception &e) {
        report_sheet::logFailure(e.what());
    }
    // Closed meanwhile (glyph, Escape, window): the answer touches nothing.
    if (!self || (state->service ? state->service->generation() : 0) != generation) co_return;
    // Reset before the result is looked at, so a failed filing makes the button active again.
    _sending = false;
    _refresh();
    // Closes only while the state still holds the draft that was filed; one opened in the meantime
    // stays. The call needs no deferring, as nothing after it uses the sheet.
    if (filed && state->screens.reportDraft == draft) state->closeReport();
}
