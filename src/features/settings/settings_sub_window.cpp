// The settings sub-window: the header and the chat-folders page, full screen on a narrow phone
// window and a floating panel over the scrim everywhere else.

#include "features/settings/settings.h"

#include "features/settings/folders_sub.h"
#include "features/settings/settings_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "util/text_style.h"
#include "widgets/glass_surface.h"
#include "widgets/hover_button.h"
#include "widgets/kit_style.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

/// The Russian source of a sub-page's title; empty for a key that has none.
QString subPageTitleSource(const QString &key) {
    if (key == QLatin1String("folders")) return QStringLiteral("Папки с чатами");
    return {};
}

// The bar over the page: back chevron, centred title, a slot as wide as the button on the right,
// a hairline under it.
class SubWindowHeader : public QWidget {
public:
    SubWindowHeader(AppState &state, QString title, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _title(std::move(title)) {
        setObjectName(QStringLiteral("SettingsSubHeader"));
        const ThemeTokens &t = *state.tokens();
        auto *chevron = new SvgIcon(
            {.path = QString::fromLatin1(settingsm::kBackPath), .size = foldersubm::kBackGlyph, .color = t.accentText});
        QPointer<AppState> guard(&state);
        _back = new HoverButton(chevron,
                                {.onTap =
                                     [guard] {
                                         if (guard) guard->closeSettingsSub();
                                     },
                                 .hover = t.hover,
                                 .radius = foldersubm::kBackRadius,
                                 .width = foldersubm::kBackWidth,
                                 .height = foldersubm::kBackHeight},
                                this);
        _back->setObjectName(QStringLiteral("SettingsSubBack"));
        _back->setAccessibleName(l10n::tr("Назад"));
    }

    const QString &title() const { return _title; }

    QSize sizeHint() const override {
        return {foldersubm::kHeaderPad.left() + 2 * foldersubm::kBackWidth + foldersubm::kHeaderPad.right(),
                foldersubm::kHeaderPad.top() + foldersubm::kBackHeight + foldersubm::kHeaderPad.bottom()};
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        _back->setGeometry(foldersubm::kHeaderPad.left(), foldersubm::kHeaderPad.top(), foldersubm::kBackWidth,
                           foldersubm::kBackHeight);
    }
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        const TextStyle style = ts(t.text, {.size = foldersubm::kHeaderTitle, .weight = 600});
        p.setFont(style.font());
        p.setPen(style.color);
        const QRectF box(foldersubm::kHeaderPad.left() + foldersubm::kBackWidth, foldersubm::kHeaderPad.top(),
                         std::max(0, width() - foldersubm::kHeaderPad.left() - foldersubm::kHeaderPad.right() -
                                         2 * foldersubm::kBackWidth),
                         foldersubm::kBackHeight);
        p.drawText(box, Qt::AlignCenter, QFontMetricsF(style.font()).elidedText(_title, Qt::ElideRight, box.width()));
        p.fillRect(QRectF(0, height() - foldersubm::kHeaderHairline, width(), foldersubm::kHeaderHairline),
                   kitHairline(t));
    }

private:
    AppState &_state;
    QString _title;
    HoverButton *_back;
};

// The column inside the panel: the header over the scrolled page.
class SubWindowColumn : public QWidget {
public:
    SubWindowColumn(QScrollArea *scroll, QWidget *parent = nullptr)
        : QWidget(parent),
          _scroll(scroll) {
        _scroll->setParent(this);
    }
    void setHeader(QWidget *header) {
        _header = header;
        if (_header) _header->setParent(this);
        _layout();
    }
    /// The column's height at `width` with the whole page shown.
    int contentHeight(int width) const {
        const int header = _header ? _header->sizeHint().height() : 0;
        QWidget *page = _scroll->widget();
        const int body = !page                       ? 0
                         : page->hasHeightForWidth() ? page->heightForWidth(width)
                                                     : page->sizeHint().height();
        return header + std::max(0, body);
    }

protected:
    void resizeEvent(QResizeEvent *) override { _layout(); }

private:
    void _layout() {
        const int header = _header ? _header->sizeHint().height() : 0;
        if (_header) {
            _header->setGeometry(0, 0, width(), header);
            _header->show();
        }
        _scroll->setGeometry(0, header, width(), std::max(0, height() - header));
    }

    QScrollArea *_scroll;
    QPointer<QWidget> _header;
};

}  // namespace

SettingsSubWindow::SettingsSubWindow(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("SettingsSubWindow"));
    setAttribute(Qt::WA_TranslucentBackground);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("SettingsSubScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setAttribute(Qt::WA_TranslucentBackground);
    _column = new SubWindowColumn(_scroll);
    _panel = new GlassPanel({}, _column, this);
    _panel->setObjectName(QStringLiteral("SettingsSubPanel"));
    // The panel and header follow the key, the theme and the language; the page follows the
    // folders itself.
    observeSlice(
        this, &state,
        [](const AppState &s) {
            return std::make_tuple(s.overlays.settingsSubPage, s.tokens(), s.language.localeVersion);
        },
        [this](const auto &) { _rebuild(); });
}

void SettingsSubWindow::_rebuild() {
    const std::optional<QString> key = _state.overlays.settingsSubPage;
    auto *column = static_cast<SubWindowColumn *>(_column);
    if (_header) _header->deleteLater();
    // A tap inside the old page may have led here: it goes later, the new one shows at once.
    if (QWidget *old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _page = nullptr;
    if (!key) {
        column->setHeader(nullptr);
        _panel->hide();
        update();
        return;
    }
    auto *header = new SubWindowHeader(_state, l10n::tr(subPageTitleSource(*key)), column);
    _header = header;
    column->setHeader(header);
    QPointer<SettingsSubWindow> self(this);
    // The page's new rows show only once the event loop has run their pending shows, and a
    // hidden row takes no room: the panel is fitted to the page after that.
    auto *page = new settings::FoldersSub(_state, this, [self] {
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self) self->_place();
            },
            Qt::QueuedConnection);
    });
    page->setAttribute(Qt::WA_TranslucentBackground);
    _page = page;
    _scroll->setWidget(page);
    _scroll->widget()->setAutoFillBackground(false);
    _panel->show();
    _place();
}

void SettingsSubWindow::_place() {
    const ThemeTokens &t = *_state.tokens();
    _filling = kitIsPhoneWidth(width()) && width() < foldersubm::kFullBelowWidth;
    GlassPanelArgs args{.color = t.panelStrong, .clip = true};
    if (_filling) {
        args.width = width();
        args.height = height();
        _panel->setArgs(args);
        _panel->setGeometry(rect());
    } else {
        args.radius = foldersubm::kDialogRadius;
        args.borderColor = t.borderHi;
        args.shadows = t.bigShadow;
        const int panelWidth = int(std::min<double>(foldersubm::kDialogMaxWidth, width()));
        const int inner = std::max(0, panelWidth - 2 * int(GlassPanel::kBorderWidth));
        const int content = static_cast<SubWindowColumn *>(_column)->contentHeight(inner);
        const double most = std::floor(height() * foldersubm::kDialogMaxHeight);
        args.width = panelWidth;
        args.height = std::min<double>(content + 2 * GlassPanel::kBorderWidth, most);
        _panel->setArgs(args);
        const QSize hint = _panel->sizeHint();
        _panel->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height());
    }
    update();
}

void SettingsSubWindow::resizeEvent(QResizeEvent *) { _place(); }

void SettingsSubWindow::paintEvent(QPaintEvent *) {
    if (!_page || _filling) return;
    QPainter(this).fillRect(rect(), _state.tokens()->scrim);
}

// A press on the panel where no child takes it comes here too: only the scrim around the panel's
// rounded box (its shadow included) closes.
void SettingsSubWindow::mousePressEvent(QMouseEvent *event) {
    event->accept();
    const QRectF box = _panel->panelRect().translated(_panel->pos());
    _scrimPressed = _page && !_filling && event->button() == Qt::LeftButton && !box.contains(event->position());
}

void SettingsSubWindow::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    const QRectF box = _panel->panelRect().translated(_panel->pos());
    const bool tapped = _scrimPressed && !box.contains(event->position());
    _scrimPressed = false;
    if (tapped) _state.closeSettingsSub();
}

QWidget *makeSettingsSubWindow(AppState &state, QWidget *parent) { return new SettingsSubWindow(state, parent); }
