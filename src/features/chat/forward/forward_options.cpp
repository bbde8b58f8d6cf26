#include "features/chat/forward/forward_options.h"

#include "features/chat/forward/forward_metrics.h"
#include "features/chat/forward/forward_paint.h"
#include "features/chat/forward/forward_tokens.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/label_text.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/hover_button.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

const QString kArrowPath = QStringLiteral("M14 9V5l7 7-7 7v-4c-5 0-8.5 1.6-11 5 1-5 4-10 11-11z");
const QString kEyeOffPath = QStringLiteral(
    "M17.94 17.94A10.07 10.07 0 0 1 12 20c-7 0-11-8-11-8a18.45 18.45 0 0 1 5.06-5.94M9.9 4.24A9.12 9.12 0 0 1 12 4"
    "c7 0 11 8 11 8a18.5 18.5 0 0 1-2.16 3.19m-6.72-1.07a3 3 0 1 1-4.24-4.24M1 1l22 22");
const QString kRecipientPath =
    QStringLiteral("M16 21v-2a4 4 0 0 0-4-4H6a4 4 0 0 0-4 4v2M9 11a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM19 8v6M22 11h-6");
const QString kTrashPath = QStringLiteral(
    "M3 6h18M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2m3 0v14a2 2 0 0 1-2 2H7a2 "
    "2 0 0 1-2-2V6M10 11v6M14 11v6");
constexpr double kOptionsBarHeight = 52;
constexpr double kBarButtonHeight = 34;
constexpr double kBarButtonPadX = 14;
constexpr double kBarRight = 12;
constexpr double kOptionsBarGap = 4;

// A row of the sheet, 44 high: an icon, the label and, for a switch row, the pill at the right.
// A tap anywhere on it runs its action; it fills with the hover colour under the mouse.
class SheetRow : public QWidget {
public:
    enum class Kind { toggle, action, danger };
    SheetRow(AppState &state, Kind kind, QString icon, QString label, std::function<void()> act, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _kind(kind),
          _icon(std::move(icon)),
          _label(std::move(label)),
          _act(std::move(act)) {
        setFixedHeight(int(forward_metrics::kSheetRowHeight));
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(l10n::tr(_label));
    }
    void setOn(bool on) {
        if (on == _on) return;
        _on = on;
        update();
    }
    bool isOn() const { return _on; }

protected:
    void enterEvent(QEnterEvent *) override { _setHovered(true); }
    void leaveEvent(QEvent *) override { _setHovered(false); }
    void mousePressEvent(QMouseEvent *event) override {
        _pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        const bool tapped = std::exchange(_pressed, false) && event->button() == Qt::LeftButton &&
                            rect().contains(event->position().toPoint());
        event->accept();
        if (tapped && _act) _act();  // last: the action may close the sheet
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.hover);
            p.drawRoundedRect(QRectF(rect()), forward_metrics::kRowRadius, forward_metrics::kRowRadius);
        }
        const QColor color = _kind == Kind::danger ? forward_colors::kDanger : t.text;
        const QRectF icon(forward_metrics::kSheetRowPadX, (height() - forward_metrics::kSheetIcon) / 2,
                          forward_metrics::kSheetIcon, forward_metrics::kSheetIcon);
        SvgIcon::paint(p, icon,
                       {.path = _icon,
                        .size = forward_metrics::kSheetIcon,
                        .color = color,
                        .strokeWidth = forward_metrics::kSheetIconStroke});
        double right = width() - forward_metrics::kSheetRowPadX;
        if (_kind == Kind::toggle) {
            const QRectF pill(right - forward_metrics::kSwitchWidth, (height() - forward_metrics::kSwitchHeight) / 2,
                              forward_metrics::kSwitchWidth, forward_metrics::kSwitchHeight);
            forward_paint::switchPill(p, pill, _on, t);
            right = pill.left() - forward_metrics::kSheetGap;
        }
        const double x = icon.right() + forward_metrics::kSheetGap;
        const QFont font = forward_paint::font(t, forward_metrics::kSheetLabel, 500);
        p.setFont(font);
        p.setPen(color);
        const QRectF box(x, 0, std::max(0.0, right - x), height());
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(l10n::tr(_label), Qt::ElideRight, box.width()));
    }

private:
    void _setHovered(bool hovered) {
        if (hovered == _hovered) return;
        _hovered = hovered;
        update();
    }

    AppState &_state;
    Kind _kind;
    QString _icon;
    QString _label;  // the source text, translated at paint
    std::function<void()> _act;
    bool _on = false;
    bool _hovered = false;
    bool _pressed = false;
};

// The preview line: the forward arrow and a text of at most two lines, the second elided.
class PreviewLine : public QWidget {
public:
    PreviewLine(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    void setText(const QString &text) {
        if (text == _text) return;
        _text = text;
        updateGeometry();
        update();
    }
    const QString &text() const { return _text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(_lines(width).second)); }
    QSize sizeHint() const override {
        return {int(forward_metrics::kPanelMaxWidth), heightForWidth(int(forward_metrics::kPanelMaxWidth))};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFontMetricsF metrics(forward_paint::font(t, forward_metrics::kPreviewSize));
        const QRectF icon(0, (metrics.height() - forward_metrics::kPreviewIcon) / 2, forward_metrics::kPreviewIcon,
                          forward_metrics::kPreviewIcon);
        SvgIcon::paint(
            p, icon, {.path = kArrowPath, .size = forward_metrics::kPreviewIcon, .color = t.faint, .strokeWidth = 1.8});
        p.setFont(forward_paint::font(t, forward_metrics::kPreviewSize));
        p.setPen(t.dim);
        const QStringList lines = _lines(width()).first;
        const double x = forward_metrics::kPreviewIcon + forward_metrics::kPreviewGap;
        for (qsizetype i = 0; i < lines.size(); ++i)
            p.drawText(QRectF(x, i * metrics.height(), width() - x, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       lines[i]);
    }

private:
    // The two lines for `width` and their height.
    std::pair<QStringList, double> _lines(int width) const {
        const ThemeTokens &t = *_state.tokens();
        const QFont font = forward_paint::font(t, forward_metrics::kPreviewSize);
        const QFontMetricsF metrics(font);
        const double room = std::max(1.0, width - forward_metrics::kPreviewIcon - forward_metrics::kPreviewGap);
        const QString text = label_text::singleLine(_text);
        QTextLayout layout(text, font);
        layout.beginLayout();
        QStringList lines;
        while (lines.size() < 2) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(room);
            if (lines.size() == 1) {
                lines.append(metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, room));
                break;
            }
            lines.append(text.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        if (lines.isEmpty()) lines.append(QString());
        return {lines, lines.size() * metrics.height()};
    }

    AppState &_state;
    QString _text;
};

}  // namespace

struct ForwardOptions::Slice {
    QString author;
    QString summary;
    bool hideSender = false;
    bool hideCaption = false;
    bool canHideCaption = false;
    int locale = 0;
    bool operator==(const Slice &) const = default;
};

struct ForwardOptions::Parts {
    GlassPanel *panel = nullptr;
    QWidget *body = nullptr;
    QScrollArea *scroll = nullptr;
    QWidget *content = nullptr;
    QLabel *title = nullptr;
    PreviewLine *preview = nullptr;
    SheetRow *hideSender = nullptr;
    QLabel *note = nullptr;
    SheetRow *hideCaption = nullptr;
    QWidget *separator = nullptr;
    SheetRow *recipient = nullptr;
    SheetRow *drop = nullptr;
    HoverButton *cancel = nullptr;
    QLabel *cancelLabel = nullptr;
    HoverButton *save = nullptr;
    QLabel *saveLabel = nullptr;
};

namespace {

// The separator line in the border colour.
class Separator : public QWidget {
public:
    Separator(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setFixedHeight(int(forward_metrics::kSeparator + 2 * forward_metrics::kSeparatorPadY));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(QRectF(0, forward_metrics::kSeparatorPadY, width(), forward_metrics::kSeparator),
                   _state.tokens()->border);
    }

private:
    AppState &_state;
};

}  // namespace

QString ForwardOptions::previewLine(const QString &author, const QString &summary) {
    QStringList parts;
    if (!author.isEmpty()) parts << author;
    if (!summary.isEmpty()) parts << summary;
    return parts.isEmpty() ? QStringLiteral("Сообщение") : parts.join(QStringLiteral(" · "));
}

ForwardOptions::ForwardOptions(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _parts(std::make_unique<Parts>()) {
    setObjectName(QStringLiteral("ForwardOptions"));
    Parts &ps = *_parts;
    ps.body = new QWidget;
    ps.panel = new GlassPanel({}, ps.body, this);
    ps.panel->setObjectName(QStringLiteral("ForwardOptionsPanel"));
    ps.scroll = new QScrollArea(ps.body);
    ps.scroll->setFrameShape(QFrame::NoFrame);
    ps.scroll->setWidgetResizable(true);
    ps.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ps.scroll->viewport()->setAutoFillBackground(false);
    ps.content = new QWidget;
    auto *column = new QVBoxLayout(ps.content);
    column->setContentsMargins(int(forward_metrics::kSheetMargin), int(forward_metrics::kSheetMargin),
                               int(forward_metrics::kSheetMargin), int(forward_metrics::kSheetBottom));
    column->setSpacing(0);
    ps.title = forward_paint::plainLabel(ps.content, "ForwardOptionsTitle");
    column->addWidget(ps.title);
    column->addSpacing(int(forward_metrics::kSheetTitleBelow));
    ps.preview = new PreviewLine(state, ps.content);
    ps.preview->setObjectName(QStringLiteral("ForwardOptionsPreview"));
    column->addWidget(ps.preview);
    column->addSpacing(int(forward_metrics::kSheetTitleBelow));
    AppState *s = &state;
    ps.hideSender = new SheetRow(
        state, SheetRow::Kind::toggle, kEyeOffPath, QStringLiteral("Скрыть имя отправителя"),
        [s, this] { s->setForwardHideSender(!_parts->hideSender->isOn()); }, ps.content);
    ps.hideSender->setObjectName(QStringLiteral("ForwardHideSender"));
    column->addWidget(ps.hideSender);
    ps.note = forward_paint::plainLabel(ps.content, "ForwardOptionsNote");
    ps.note->setWordWrap(true);
    ps.note->setContentsMargins(int(forward_metrics::kSheetRowPadX), 0, int(forward_metrics::kSheetRowPadX), 0);
    column->addWidget(ps.note);
    column->addSpacing(int(forward_metrics::kNoteBelow));
    ps.hideCaption = new SheetRow(
        state, SheetRow::Kind::toggle, kEyeOffPath, QStringLiteral("Скрыть подпись"),
        [s, this] { s->setForwardHideCaption(!_parts->hideCaption->isOn()); }, ps.content);
    ps.hideCaption->setObjectName(QStringLiteral("ForwardHideCaption"));
    column->addWidget(ps.hideCaption);
    ps.separator = new Separator(state, ps.content);
    column->addWidget(ps.separator);
    ps.recipient = new SheetRow(
        state, SheetRow::Kind::action, kRecipientPath, QStringLiteral("Изменить получателя"),
        [s] { s->forwardChangeRecipient(); }, ps.content);
    ps.recipient->setObjectName(QStringLiteral("ForwardChangeRecipient"));
    column->addWidget(ps.recipient);
    ps.drop = new SheetRow(
        state, SheetRow::Kind::danger, kTrashPath, QStringLiteral("Не пересылать"), [s] { s->cancelForward(); },
        ps.content);
    ps.drop->setObjectName(QStringLiteral("ForwardDrop"));
    column->addWidget(ps.drop);
    ps.scroll->setWidget(ps.content);
    ps.content->setAutoFillBackground(false);  // the scroll area turns it on; the panel shows through

    ps.cancelLabel = forward_paint::plainLabel(nullptr, "ForwardOptionsCancelLabel");
    ps.cancel = new HoverButton(ps.cancelLabel, {}, ps.body);
    ps.cancel->setObjectName(QStringLiteral("ForwardOptionsCancel"));
    ps.saveLabel = forward_paint::plainLabel(nullptr, "ForwardOptionsSaveLabel");
    ps.save = new HoverButton(ps.saveLabel, {}, ps.body);
    ps.save->setObjectName(QStringLiteral("ForwardOptionsSave"));

    watchTokens(this, state, [this, s](const ThemeTokens &t) {
        Parts &p = *_parts;
        p.panel->setArgs({.color = t.panelStrong,
                          .radius = forward_metrics::kPanelRadius,
                          .borderColor = t.borderHi,
                          .shadows = t.bigShadow});
        forward_paint::styleLabel(p.title, forward_paint::font(t, forward_metrics::kTitleSize, 700), t.text);
        forward_paint::styleLabel(p.note, forward_paint::font(t, forward_metrics::kNoteSize), t.faint);
        forward_paint::styleLabel(p.cancelLabel, forward_paint::font(t, forward_metrics::kFooterButton, 600), t.dim);
        forward_paint::styleLabel(p.saveLabel, forward_paint::font(t, forward_metrics::kFooterButton, 700), t.accent);
        // Both buttons only close the sheet: the switches took effect when they were switched.
        const HoverButtonArgs button{.onTap = [s] { s->closeForwardOptions(); },
                                     .hover = t.hover,
                                     .radius = 10,
                                     .padding = QMarginsF(kBarButtonPadX, 0, kBarButtonPadX, 0),
                                     .height = kBarButtonHeight};
        p.cancel->setArgs(button);
        p.save->setArgs(button);
        p.title->setText(l10n::tr("Переслать сообщение"));
        p.note->setText(l10n::tr("Можно убрать имя отправителя, чтобы сообщение выглядело отправленным вами."));
        p.cancelLabel->setText(l10n::tr("Отмена"));
        p.saveLabel->setText(l10n::tr("Сохранить"));
        p.cancelLabel->adjustSize();
        p.saveLabel->adjustSize();
        _layoutPanel();
    });
    observeSlice(
        this, &state,
        [](const AppState &st) {
            return Slice{st.viewer.forwardAuthorName.value_or(QString()),
                         st.forwardPreview(),
                         st.viewer.forwardHideSender,
                         st.viewer.forwardHideCaption,
                         st.forwardCanHideCaption(),
                         st.localeVersion()};
        },
        [this](const Slice &slice) { _refresh(slice); });
}

ForwardOptions::~ForwardOptions() = default;

QWidget *ForwardOptions::panel() const { return _parts->panel; }

QString ForwardOptions::previewText() const { return _parts->preview->text(); }

bool ForwardOptions::showsCaptionRow() const { return _parts->hideCaption->isVisibleTo(_parts->content); }

void ForwardOptions::_refresh(const Slice &slice) {
    Parts &p = *_parts;
    const QString line = previewLine(slice.author, slice.summary);
    p.preview->setText(line == QLatin1String("Сообщение") ? l10n::tr(line) : line);
    p.hideSender->setOn(slice.hideSender);
    p.hideCaption->setOn(slice.hideCaption);
    p.hideCaption->setVisible(slice.canHideCaption);
    _layoutPanel();
}

void ForwardOptions::_layoutPanel() {
    Parts &p = *_parts;
    const double width =
        std::min(forward_metrics::kPanelMaxWidth, std::max(0.0, this->width() - 2 * forward_metrics::kWindowMargin));
    const double maxHeight = this->height() * forward_metrics::kOptionsMaxHeightShare;
    p.content->layout()->activate();
    const double contentH = p.content->heightForWidth(int(width)) > 0 ? p.content->heightForWidth(int(width))
                                                                      : p.content->sizeHint().height();
    const double height = std::min(maxHeight, contentH + kOptionsBarHeight);
    p.scroll->setGeometry(QRectF(0, 0, width, height - kOptionsBarHeight).toRect());
    const QSize save = p.save->sizeHint(), cancel = p.cancel->sizeHint();
    const double barTop = height - kOptionsBarHeight;
    const double saveX = width - kBarRight - save.width();
    p.save->setGeometry(
        QRectF(saveX, barTop + (kOptionsBarHeight - save.height()) / 2, save.width(), save.height()).toRect());
    p.cancel->setGeometry(QRectF(saveX - kOptionsBarGap - cancel.width(),
                                 barTop + (kOptionsBarHeight - cancel.height()) / 2, cancel.width(), cancel.height())
                              .toRect());
    forward_paint::placePanel(*p.panel,
                              QRectF((this->width() - width) / 2, (this->height() - height) / 2, width, height));
    update();
}

void ForwardOptions::resizeEvent(QResizeEvent *) { _layoutPanel(); }

void ForwardOptions::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    p.fillRect(event->rect(), _state.tokens()->scrim);
}

void ForwardOptions::mousePressEvent(QMouseEvent *event) {
    const QRectF panel = _parts->panel->panelRect().translated(_parts->panel->pos());
    _pressOutside = !panel.contains(event->position());
    event->accept();
}

void ForwardOptions::mouseReleaseEvent(QMouseEvent *event) {
    const QRectF panel = _parts->panel->panelRect().translated(_parts->panel->pos());
    event->accept();
    if (std::exchange(_pressOutside, false) && !panel.contains(event->position())) _state.closeForwardOptions();
}

QWidget *makeForwardOptions(AppState &state, QWidget *parent) { return new ForwardOptions(state, parent); }
