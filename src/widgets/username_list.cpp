/*
 * Stacks two text blocks, the user's handle above a caption of the other handles, and hides a
 * block whose text is empty. refresh sets the texts and the visibility, then places the blocks;
 * the size methods and resizeEvent read that visibility, so they agree on which rows take space. A
 * left click released inside runs the callback, if one was given.
 */
#include "widgets/username_list.h"

#include "l10n/l10n.h"
#include "util/identity.h"
#include "widgets/text_block.h"

#include <QMouseEvent>

namespace {

namespace username_list {

constexpr int kGap = 2;
constexpr int kMainMaxLines = 2;

}  // namespace username_list

}  // namespace

UsernameList::UsernameList(QString user, QStringList others, TextStyle style, TextStyle extraStyle,
                           std::function<void()> onTap, QWidget *parent)
    : QWidget(parent),
      _user(std::move(user)),
      _others(std::move(others)),
      _onTap(std::move(onTap)) {
    _main = new TextBlock(this);
    _main->setStyle(style);
    _main->setMaxLines(username_list::kMainMaxLines);
    _extra = new TextBlock(this);
    _extra->setStyle(extraStyle);
    if (_onTap) setCursor(Qt::PointingHandCursor);
    refresh();
}

QString UsernameList::mainText() const { return atHandle(_user); }

QString UsernameList::_extraHandles() const {
    QStringList rest;
    for (const QString &h : _others) {
        // A handle equal to the main one is dropped, so it does not appear in both rows.
        if (!sameHandle(h, _user)) rest.append(h);
    }
    return extraHandlesCaption(rest);
}

QString UsernameList::extraText() const {
    const QString extra = _extraHandles();
    return extra.isEmpty() ? QString() : l10n::tr("а также") + QStringLiteral(" ") + extra;
}

void UsernameList::refresh() {
    _main->setText(mainText());
    _main->setVisible(!mainText().isEmpty());
    _extra->setText(extraText());
    _extra->setVisible(!extraText().isEmpty());
    updateGeometry();
    // New texts can change the row heights while the widget keeps its size, and then Qt sends no
    // resize event. The handler ignores its argument, so null is fine here.
    resizeEvent(nullptr);
}

QSize UsernameList::sizeHint() const {
    if (isEmpty()) return {0, 0};
    int w = 0;
    // isHidden tells only whether the block itself was hidden; isVisible would also be false
    // before the parent is shown and would give a zero size.
    if (!_main->isHidden()) w = std::max(w, _main->sizeHint().width());
    if (!_extra->isHidden()) w = std::max(w, _extra->sizeHint().width());
    return {w, heightForWidth(w)};
}

int UsernameList::heightForWidth(int width) const {
    if (isEmpty()) return 0;
    int h = 0;
    if (!_main->isHidden()) h += _main->heightForWidth(width);
    // The gap counts only between two rows: heights 20 and 16 give 38, the second row alone gives
    // 16.
    if (!_extra->isHidden()) h += (_main->isHidden() ? 0 : username_list::kGap) + _extra->heightForWidth(width);
    return h;
}

void UsernameList::resizeEvent(QResizeEvent *) {
    int y = 0;
    if (!_main->isHidden()) {
        const int h = _main->heightForWidth(width());
        _main->setGeometry(0, 0, width(), h);
        y = h + username_list::kGap;
    }
    if (!_extra->isHidden()) _extra->setGeometry(0, y, width(), _extra->heightForWidth(width()));
}

// Without a callback the press is ignored, so it goes on to the parent widget.
void UsernameList::mousePressEvent(QMouseEvent *event) { event->setAccepted(bool(_onTap)); }

void UsernameList::mouseReleaseEvent(QMouseEvent *event) {
    if (!_onTap) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onTap();
}
