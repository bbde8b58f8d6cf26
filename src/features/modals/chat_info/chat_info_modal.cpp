#include "features/modals/chat_info/chat_info_modal.h"

#include "features/modals/chat_info/chat_info_metrics.h"
#include "features/modals/chat_info/chat_info_pages.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "widgets/glass_surface.h"
#include "widgets/keyboard_avoid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

// The page host: the current page fills it.
class PageHost : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent *) override {
        for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }
};

}  // namespace

ChatInfoModal::ChatInfoModal(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("ChatInfoModal"));
    _host = new PageHost;
    const ThemeTokens &t = *state.tokens();
    _panel = new GlassPanel(
        GlassPanelArgs{
            .color = t.panelStrong, .radius = chatinfo::kPanelRadius, .borderColor = t.border, .shadows = t.bigShadow},
        _host);
    _avoid = new KeyboardAvoid(_panel, this);
    watchTokens(this, state, [this](const ThemeTokens &t) {
        _panel->setArgs(GlassPanelArgs{
            .color = t.panelStrong, .radius = chatinfo::kPanelRadius, .borderColor = t.border, .shadows = t.bigShadow});
    });
    connect(&state, &AppState::changed, this, [this] { refresh(); });
    refresh();
}

void ChatInfoModal::refresh() {
    if (_state.overlays.modal != QLatin1String("chatInfo")) return;
    const std::optional<Chat> chat = chatinfo::resolveChat(_state);
    if (!chat) {
        // The chat went away while its info was open: close rather than show another chat. The
        // close runs after this notification has reached every view.
        if (!_closing) {
            _closing = true;
            QTimer::singleShot(0, this, [this] { _closeIfStillUnresolved(); });
        }
        return;
    }
    const QString key = chatinfo::pageFor(_state.admin.chatInfoView, _state.canIManage(*chat));
    if (!_page || key != _pageKey || chat->id != _chatId) {
        if (_page) {
            _page->hide();
            _page->deleteLater();
        }
        _pageKey = key;
        _chatId = chat->id;
        _page = chatinfo::makePage(_state, *chat, key, _host);
        _page->setOnHeightChanged([this] { _layoutPanel(); });
        _page->setGeometry(_host->rect());
        _page->show();
    } else {
        _page->refresh(*chat);
    }
    _layoutPanel();
}

void ChatInfoModal::_closeIfStillUnresolved() {
    _closing = false;
    if (_state.overlays.modal == QLatin1String("chatInfo") && !chatinfo::resolveChat(_state)) _state.closeModal();
}

void ChatInfoModal::_layoutPanel() {
    // The panel's box is what the user sees; the widget around it also holds the border and the
    // room its shadows need, which do not count towards the width and height caps.
    const QRectF box = _panel->panelRect();
    const QRectF content = _panel->contentRect();
    const QMarginsF shadows(box.left(), box.top(), _panel->width() - box.right(), _panel->height() - box.bottom());
    const double border = box.height() - content.height();
    const double w = std::min(chatinfo::kPanelMaxWidth, double(width()) - chatinfo::kPanelMargin);
    const double maxH = height() * chatinfo::kPanelMaxHeightFraction;
    const double pageH = _page ? _page->preferredHeight(int(w - border)) + border : 0;
    const double h = std::min(maxH, pageH);
    const QRectF panel((width() - w) / 2, _top.place(size(), h, (height() - maxH) / 2), w, h);
    _avoid->setGeometry(panel.marginsAdded(shadows).toAlignedRect());
    // Lays the panel out now; a hidden frame gets its resize only when shown. The desktop has no
    // on-screen keyboard, so the insets stay zero.
    _avoid->setInsets(0, 0);
}

void ChatInfoModal::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), _state.tokens()->scrim);
}

void ChatInfoModal::mousePressEvent(QMouseEvent *event) {
    // Presses inside the panel are the page's own; one on the scrim closes the modal.
    event->accept();
    const QRectF box = _panel->panelRect().translated(_panel->mapTo(this, QPoint()));
    if (!box.contains(event->position())) _state.closeModal();
}

void ChatInfoModal::resizeEvent(QResizeEvent *) { _layoutPanel(); }

void ChatInfoModal::showEvent(QShowEvent *) {
    // A new opening is centred.
    _top.reset();
    _layoutPanel();
}

QWidget *makeChatInfoModal(AppState &state, QWidget *parent) { return new ChatInfoModal(state, parent); }
