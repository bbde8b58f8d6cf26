/*
 * Shows the user's own reports as a column of cards and keeps them in step with the app state. A
 * change of the reports or the language arrives as a new slice, which is stored in `_reports`
 * before the base class rebuilds; a theme change rebuilds from the reports already stored. The
 * rebuild comes back through `_fill`, which throws the old cards away and makes new ones. Cards
 * and pills take their texts and colours once, at construction, so replacing them is the way they
 * get updated.
 */
#include "features/moderation/my_reports_screen.h"

#include "features/moderation/moderation_metrics.h"
#include "features/moderation/staff_kit.h"
#include "l10n/l10n.h"
#include "models/moderation_vocabulary.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "theme/watch_tokens.h"
#include "util/label_text.h"
#include "util/text_style.h"
#include "util/time_stamp.h"
#include "widgets/slice_builder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace my_reports_screen {

// The part of the state the screen depends on. The locale version counts in the comparison because
// the cards hold translated texts: after a language change the reports are equal, yet the slice
// differs.
struct Slice {
    QList<MyReport> reports;
    int localeVersion = 0;
    bool operator==(const Slice &) const = default;
};

// The cast is there to call auth() on a const state; the list is only copied out.
Slice select(const AppState &state) { return {const_cast<AppState &>(state).auth().myReports, state.localeVersion()}; }

// The status pill: the label in its colour on the colour at 0.16, fully rounded.
class Pill : public QWidget {
public:
    Pill(MyReportsScreen::Status status, QWidget *parent)
        : QWidget(parent),
          _status(std::move(status)) {
        setObjectName(QStringLiteral("ReportStatus"));
        setAccessibleName(_status.label);
        // The pill paints its text itself and its class is local to this file, so these properties
        // let outside code read the label and colour.
        setProperty("statusLabel", _status.label);
        setProperty("statusColour", _status.colour);
        setFont(ts(QColor(), {.size = modm::kMetaSize, .weight = 600}).font());
        // Comes after setFont, since sizeHint measures with the widget's current font.
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override {
        // Uses the same single-line form and limit of 40 as paintEvent; change both together, or
        // the text no longer fits the measured width.
        const double text = QFontMetricsF(font()).horizontalAdvance(label_text::singleLine(_status.label, 40));
        return QSizeF(text + 2 * modm::kPillPaddingX, modm::kPillHeight).toSize();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A copy is made translucent, so the label below is still drawn in the full colour.
        QColor fill = _status.colour;
        fill.setAlphaF(modm::kPillAlpha);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(shape, fill);
        p.setPen(_status.colour);
        p.drawText(rect(), Qt::AlignCenter, label_text::singleLine(_status.label, 40));
    }

private:
    MyReportsScreen::Status _status;
};

class ReportCard : public QWidget {
public:
    // Lays out one report: the plate, the two text lines and the pill in a row, then the answer or
    // the waiting line below. The surface colour is copied, so the card doesn't depend on `t`
    // after construction.
    ReportCard(const MyReport &report, const ThemeTokens &t, QWidget *parent)
        : QWidget(parent),
          _surface(t.kitSurface) {
        setObjectName(QStringLiteral("MyReportCard"));
        setProperty("caseId", report.caseId);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(modm::kCardPadding, modm::kCardPadding, modm::kCardPadding, modm::kCardPadding);
        column->setSpacing(10);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(staffPlateView(staffCasePlate(report.kind, report.category), modm::kPlateRow, this), 0,
                       Qt::AlignTop);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(2);
        QLabel *title = moderation::plainLabel(label_text::isolated(l10n::tr(staffCategoryLabel(report.category))),
                                               ts(t.text, {.size = modm::kTitleSize, .weight = 600}), false, this);
        title->setObjectName(QStringLiteral("ReportTitle"));
        titles->addWidget(title);
        QLabel *meta = moderation::plainLabel(label_text::isolated(l10n::tr(staffKindLabel(report.kind))) +
                                                  QStringLiteral(" · ") + time_stamp::shortStamp(report.createdAt),
                                              ts(t.kitSoftText, {.size = modm::kMetaSize}), false, this);
        meta->setObjectName(QStringLiteral("ReportMeta"));
        titles->addWidget(meta);
        // The stretch of 1 gives the spare width to the titles, which keeps the pill at the card's
        // far edge.
        row->addLayout(titles, 1);
        row->addWidget(new Pill(MyReportsScreen::statusOf(report.status, t), this), 0, Qt::AlignTop);
        column->addLayout(row);
        // A reply is shown whatever the status is. Without one, only an "open" report gets the
        // waiting line; an "action" report with an empty reply ends after the top row.
        if (!report.reply.isEmpty()) {
            column->addWidget(moderation::answerBox(t, l10n::tr("Ответ"), report.reply, this));
        } else if (report.status == QLatin1String("open")) {
            QLabel *waiting = moderation::plainLabel(l10n::tr("Ответа пока нет"),
                                                     ts(t.kitSoftText, {.size = modm::kBodySize}), false, this);
            waiting->setObjectName(QStringLiteral("ReportWaiting"));
            column->addWidget(waiting);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), modm::kCardRadius, modm::kCardRadius);
        p.fillPath(shape, _surface);
    }

private:
    QColor _surface;
};

}  // namespace my_reports_screen

// Only the "open" colour comes from the theme; the other two are the same in every theme. The
// label is translated at the call, so a kept Status goes stale when the language changes.
MyReportsScreen::Status MyReportsScreen::statusOf(const QString &status, const ThemeTokens &tokens) {
    if (status == QLatin1String("open")) return {l10n::tr(myReportStatusLabel(status)), tokens.accentText};
    if (status == QLatin1String("action")) return {l10n::tr(myReportStatusLabel(status)), modm::kOrange};
    return {l10n::tr(myReportStatusLabel(status)), modm::kGreen};
}

MyReportsScreen::MyReportsScreen(AppState &state, QWidget *parent)
    : ModerationListScreen(state, QStringLiteral("MyReportsScreen"), "Мои жалобы", &AppState::closeMyReports, parent) {
    // `_reports` must be set before `_rebuild`, which reads it through `_fill`.
    observeSlice(this, &state, &my_reports_screen::select, [this](const my_reports_screen::Slice &slice) {
        _reports = slice.reports;
        _rebuild();
    });
    // The slice holds no colours, so a theme change has to trigger the rebuild separately.
    watchTokens(this, state, [this](const ThemeTokens &) { _rebuild(); });
}

bool MyReportsScreen::_fill(const ThemeTokens &tokens, QWidget *list, QVBoxLayout *column) {
    // The cards are children of `list` and outlive their place in the column, so they are deleted
    // here by object name. The name must match the one ReportCard sets, or old cards would pile
    // up. This runs before the emptiness check, so an emptied list loses its cards too.
    for (QWidget *old : list->findChildren<QWidget *>(QStringLiteral("MyReportCard"), Qt::FindDirectChildrenOnly))
        delete old;
    for (const MyReport &report : std::as_const(_reports)) {
        auto *card = new my_reports_screen::ReportCard(report, tokens, list);
        column->addWidget(card);
        // A child created under a visible parent starts hidden, and layouts leave hidden widgets
        // out of their measurements.
        card->show();
    }
    return !_reports.isEmpty();
}
