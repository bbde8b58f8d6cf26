// The frame of the administration pages and the text pieces they share.

#include "features/modals/chat_admin/admin_page.h"

#include "features/modals/chat_admin/chat_admin_metrics.h"
#include "features/modals/chat_admin/mod_kit.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "widgets/kit_controls.h"
#include "widgets/text_block.h"
#include "util/text_style.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace chatadmin {

namespace {

constexpr int kPadX = 16;
constexpr int kPadTop = 12;
constexpr int kPadBottom = 18;
constexpr double kCaptionSize = 12;
constexpr double kNoteSize = 11.5;
constexpr double kFadedOpacity = 0.6;

}  // namespace

AdminPage::AdminPage(AppState &state, Chat chat, QString key, const QString &title, QWidget *parent)
    : ChatInfoPage(state, std::move(chat), parent),
      _key(std::move(key)) {
    _header = modBackHeader(
        state, title, [this] { _state.setChatInfoView(u"info"_s); }, this);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No style sheets here: under one, every row added later would be polished by the style
    // sheet engine, which costs more than making the row.
    _scroll->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _column = new QWidget;
    _column->setObjectName(u"adminColumn"_s);
    _lines = new QVBoxLayout(_column);
    _lines->setContentsMargins(kPadX, kPadTop, kPadX, kPadBottom);
    _lines->setSpacing(0);
    _lines->addStretch(1);
    _scroll->setWidget(_column);
    // After setWidget, which turns the fill on: the panel shows through.
    _column->setAutoFillBackground(false);
    // The pieces are laid from the top: when the column grows or shrinks, what stays in place is
    // not painted again (pieces that move or change repaint themselves).
    _column->setAttribute(Qt::WA_StaticContents);
    // Pieces added to the shown column are shown by their layout a turn later, and a layout
    // leaves hidden pieces out of its height: so the height is told again once they show.
    _column->installEventFilter(this);
}

bool AdminPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _column && event->type() == QEvent::LayoutRequest) _heightChanged();
    return ChatInfoPage::eventFilter(watched, event);
}

int AdminPage::preferredHeight(int width) const {
    const int body = _column->hasHeightForWidth() ? _column->heightForWidth(width) : _column->sizeHint().height();
    return int(modkit::kHeaderHeight) + std::max(body, _column->minimumSizeHint().height());
}

void AdminPage::resizeEvent(QResizeEvent *) {
    _header->setGeometry(0, 0, width(), int(modkit::kHeaderHeight));
    _scroll->setGeometry(0, int(modkit::kHeaderHeight), width(), std::max(0, height() - int(modkit::kHeaderHeight)));
}

void AdminPage::_clearColumn(bool deferred) {
    while (_lines->count() > 1) {
        QLayoutItem *item = _lines->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            if (deferred) {
                // Out of the page at once, so nothing finds it; deleted once its events are over.
                w->setParent(nullptr);
                w->deleteLater();
            } else {
                delete w;
            }
        }
        delete item;
    }
}

void AdminPage::_add(QWidget *piece, int gapBefore) {
    const int at = _lines->count() - 1;  // before the closing stretch
    if (gapBefore > 0 && at > 0) {
        _lines->insertSpacing(at, gapBefore);
        _lines->insertWidget(at + 1, piece);
    } else {
        _lines->insertWidget(at, piece);
    }
}

void AdminPage::_addGap(int height) { _lines->insertSpacing(_lines->count() - 1, height); }

bool AdminPage::_stillShown() const {
    return _state.overlays.modal == "chatInfo"_L1 && _state.admin.chatInfoChatId == _chat.id &&
           _state.admin.chatInfoView == _key;
}

TextBlock *adminCaption(TokenSource &tokens, const QString &text, QWidget *parent) {
    auto *block = new TextBlock(parent);
    const ThemeTokens &t = *tokens.tokens();
    block->setStyle(ts(t.dim, {.size = kCaptionSize * t.fontScale, .weight = 600}));
    block->setText(text);
    block->setPadding(QMarginsF(2, 0, 2, 6));
    return block;
}

TextBlock *adminNote(TokenSource &tokens, const QString &text, QWidget *parent) {
    auto *block = new TextBlock(parent);
    const ThemeTokens &t = *tokens.tokens();
    block->setStyle(ts(t.faint, {.size = kNoteSize * t.fontScale}));
    block->setText(text);
    block->setPadding(QMarginsF(2, 6, 2, 0));
    return block;
}

QWidget *adminSegment(TokenSource &tokens, const QStringList &labels, int selected, std::function<void(int)> onChanged,
                      QWidget *parent) {
    KitSegmented<int>::Options options;
    for (qsizetype i = 0; i < labels.size(); ++i) options.append({int(i), l10n::tr(labels.at(i))});
    return new KitSegmented<int>(
        tokens, options, selected,
        [onChanged = std::move(onChanged)](const int &index) {
            if (onChanged) onChanged(index);
        },
        parent);
}

QWidget *adminSaveButton(TokenSource &tokens, const QString &label, bool faded, std::function<void()> onTap,
                         QWidget *parent) {
    QWidget *button = modPrimaryButton(tokens, label, std::move(onTap), parent);
    setAdminFaded(button, faded);
    return button;
}

void setAdminFaded(QWidget *view, bool faded) {
    // The effect stays once made; only its strength changes.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    if (!effect) {
        if (!faded) return;
        effect = new QGraphicsOpacityEffect;
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(faded ? kFadedOpacity : 1.0);
}

}  // namespace chatadmin
