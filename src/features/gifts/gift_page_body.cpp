/*
 * Switches a page body between spinner, retry view and content, which share the same rectangle.
 * apply() sets what is shown and _place() lays it out, again on each resize.
 */
#include "features/gifts/gift_page_body.h"

#include "features/gifts/gift_kit.h"
#include "features/gifts/gift_tokens.h"
#include "state/gifts_api.h"
#include "widgets/spin_arc.h"

namespace gift_page_body {

constexpr int kSpinner = 32;
constexpr double kStroke = 3;

}  // namespace gift_page_body

GiftPageBody::GiftPageBody(QWidget *content, QWidget *parent)
    : QWidget(parent),
      _content(content),
      _spinner(new ArcSpinner(QSize(gift_page_body::kSpinner, gift_page_body::kSpinner),
                              QColor::fromRgba(gift_tokens::kAccent), gift_page_body::kStroke, this)) {
    _content->setParent(this);
}

void GiftPageBody::apply(bool loaded, const std::exception_ptr &error, std::function<void()> retry) {
    _spinner->setVisible(!loaded && !error);
    if (!loaded && error) {
        // While a retry view exists, another failed load keeps it, with its first text and action.
        if (!_retry) {
            _retry = new GiftRetry(giftErrorText(error), std::move(retry), this);
            _retry->show();
        }
    } else if (_retry) {
        // A later failure never brings the retry view back once something is shown.
        _retry->hide();
        // Deferred, so that a call coming from the view's own action can return before the view
        // goes.
        _retry->deleteLater();
        _retry = nullptr;
    }
    _content->setVisible(loaded);
    _place();
}

// Asks isHidden() because isVisible() would also be false while a parent is not shown.
bool GiftPageBody::spinnerShown() const { return !_spinner->isHidden(); }

void GiftPageBody::resizeEvent(QResizeEvent *) { _place(); }

void GiftPageBody::_place() {
    _content->setGeometry(rect());
    const QSize s = _spinner->sizeHint();
    _spinner->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    if (_retry) _retry->setGeometry(rect());
}
