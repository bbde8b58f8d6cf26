/*
 * Starts an installation for the views and reports its failure, and supplies their fonts, labels
 * and column layout. The layout helpers belong together: a view takes columnWidth(), measures its
 * texts with wrappedHeight() at that width and passes the heights to stackCentred(), which
 * computes the same width again.
 */
#include "features/chat/update/update_install.h"

#include "features/chat/update/update_views.h"
#include "l10n/l10n.h"
#include "services/update_service.h"
#include "state/app_state.h"
#include "util/colour.h"
#include "util/log.h"
#include "util/text_style.h"

#include <QFontMetricsF>
#include <QLabel>

#include <algorithm>
#include <cmath>

QString updateFailedToastText() { return l10n::tr("Не удалось скачать обновление — попробуйте позже"); }

namespace update_views {
namespace {

// The guarded pointers are taken by value so that they live in the coroutine's own frame across
// the wait. The view or the state may be destroyed meanwhile, so both are tested after it. An
// exception counts as a failed installation.
QCoro::Task<> install(QPointer<QWidget> view, QPointer<AppState> state, QPointer<UpdateService> updates) {
    if (!updates) co_return;
    bool installed = false;
    try {
        installed = co_await updates->apply();
    } catch (...) {
        installed = false;
    }
    // On success the program is ending; a failure is told only while its button is on screen.
    if (installed || !view || !view->isVisible() || !state || state->disposed) co_return;
    state->showToast(updateFailedToastText());
}

}  // namespace

void startInstall(QPointer<QWidget> view, QPointer<AppState> state, QPointer<UpdateService> updates) {
    install(std::move(view), std::move(state), std::move(updates));
}

QFont font(double size, int weight) { return ts(QColor(), {.size = size, .weight = weight}).font(); }

QLabel *plainLabel(QWidget *parent, const char *objectName) {
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void setTextColor(QLabel *label, const QColor &color) {
    // Changes a copy of the palette, so the label's other colours are kept.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

PaintedButton::PaintedButton(AppState &state, const char *objectName, const QFont &font, QWidget *parent)
    : QAbstractButton(parent),
      _state(state) {
    setObjectName(QLatin1String(objectName));
    setCursor(Qt::PointingHandCursor);
    setFont(font);
}

double wrappedHeight(const QLabel *label, double width) {
    // The box is 1e6 tall so that the height never limits the wrapping; rounding up keeps the last
    // line whole.
    const QRectF box = QFontMetricsF(label->font())
                           .boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignCenter | Qt::TextWordWrap, label->text());
    return std::ceil(box.height());
}

double columnWidth(const QWidget *host, double maxWidth, double pad) {
    // With a limit of 380 and a pad of 24, a host 500 wide gives 380, one 300 wide 252, and one 40
    // wide 0 instead of -8.
    return std::min(maxWidth, std::max(0.0, host->width() - 2 * pad));
}

QList<QRectF> stackCentred(QWidget *host, double maxWidth, double pad, const QList<ColumnPart> &parts) {
    const double column = columnWidth(host, maxWidth, pad);
    const double x = (host->width() - column) / 2;
    double total = 0;
    for (const ColumnPart &part : parts) total += part.height + part.gapAfter;
    // Content taller than the host starts at the pad and runs over the bottom, so its top stays
    // visible: a total of 300 in a height of 200 gives max(24, -50) = 24.
    double y = std::max(pad, (host->height() - total) / 2);
    QList<QRectF> boxes;
    for (const ColumnPart &part : parts) {
        const QRectF box(x, y, column, part.height);
        if (part.widget) part.widget->setGeometry(box.toRect());
        boxes.append(box);
        y += part.height + part.gapAfter;
    }
    return boxes;
}

}  // namespace update_views
