// The frame pieces of the chat info pages: the page base, the media page, the named page that
// stands for pages of later topics, and the page table.

#include "features/modals/chat_info/chat_info_pages.h"

#include "features/modals/chat_admin/admin_pages.h"
#include "features/modals/chat_admin/chat_admin_metrics.h"
#include "features/modals/chat_admin/chat_admin_pages.h"
#include "features/modals/chat_admin/mod_kit.h"
#include "features/modals/chat_info/chat_info_metrics.h"
#include "features/modals/chat_info/chat_info_standins.h"
#include "features/modals/profile/shared_media_browser.h"
#include "l10n/l10n.h"
#include "state/app_state.h"

#include <QHash>
#include <QScrollArea>

using namespace Qt::Literals::StringLiterals;

namespace chatinfo {

namespace {

struct StandInInfo {
    const char *view;
    const char *title;
};

const QHash<QString, StandInInfo> &standInPages() {
    static const QHash<QString, StandInInfo> pages{};
    return pages;
}

}  // namespace

// The page keeps a reference to the state, which must outlive it, but its own copy of the chat,
// which the derived pages replace in refresh.
ChatInfoPage::ChatInfoPage(AppState &state, Chat chat, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _chat(std::move(chat)) {}

// ---- Media ------------------------------------------------------------------------------------

MaterialsPage::MaterialsPage(AppState &state, Chat chat, QWidget *parent)
    : ChatInfoPage(state, std::move(chat), parent) {
    setObjectName(u"MaterialsPage"_s);
    _header = modBackHeader(
        state, l10n::tr("Медиа"), [this] { _state.setChatInfoView(u"info"_s); }, this);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The area resizes the browser to the width of its viewport, so the browser needs no geometry
    // from resizeEvent.
    _scroll->setWidgetResizable(true);
    _scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    _scroll->viewport()->setAutoFillBackground(false);
    // No title and no secondary action: the browser shows the chat's media lookup.
    _scroll->setWidget(new SharedMediaBrowser(state, QString(), {}));
    // QScrollArea::setWidget turns the widget's background fill on, so this has to come after it;
    // set earlier, it would be undone and the browser would paint over the transparent area.
    _scroll->widget()->setAutoFillBackground(false);
}

int MaterialsPage::preferredHeight(int width) const {
    // The browser's chips and grid take their heights from its width: lay them out for the
    // width the page is given before taking its height.
    if (auto *browser = qobject_cast<SharedMediaBrowser *>(_scroll->widget())) browser->layoutForWidth(width);
    // The larger of the size hint and the minimum size counts: a hint of 300 with a minimum of 400
    // gives 400 plus the header. An invalid hint of -1 gives way to the minimum in the same
    // manner.
    return int(modkit::kHeaderHeight) +
           _scroll->widget()->sizeHint().expandedTo(_scroll->widget()->minimumSize()).height();
}

void MaterialsPage::resizeEvent(QResizeEvent *) {
    _header->setGeometry(0, 0, width(), int(modkit::kHeaderHeight));
    // A page shorter than its header would give a negative height here; the area then gets 0.
    _scroll->setGeometry(0, int(modkit::kHeaderHeight), width(), std::max(0, height() - int(modkit::kHeaderHeight)));
}

// ---- Pages of later topics --------------------------------------------------------------------

StandInPage::StandInPage(AppState &state, Chat chat, QString key, QWidget *parent)
    : ChatInfoPage(state, std::move(chat), parent) {
    setObjectName(u"StandInPage"_s);
    const StandInInfo info = standInPages().value(key, {"", ""});
    // The back target is worked out once from the key and captured by value, so the button needs
    // neither the key nor the page table later.
    _header = modBackHeader(
        state, l10n::tr(QString::fromUtf8(info.title)),
        [this, back = backPageOf(key)] { _state.setChatInfoView(back); }, this);
    _body = new QWidget(this);
    _body->setObjectName(QString::fromLatin1(info.view));
}

QString StandInPage::viewName(const QString &key) { return QString::fromLatin1(standInPages().value(key).view); }

// The body has no content to wrap, so the height is the same at any width.
int StandInPage::preferredHeight(int) const { return int(modkit::kHeaderHeight + kEmptyHeight); }

void StandInPage::resizeEvent(QResizeEvent *) {
    _header->setGeometry(0, 0, width(), int(modkit::kHeaderHeight));
    _body->setGeometry(0, int(modkit::kHeaderHeight), width(), std::max(0, height() - int(modkit::kHeaderHeight)));
}

// The first match wins, so the order of the tests is part of the result. The page comes back as a
// raw pointer with `parent` as its Qt parent, which deletes it unless it is deleted sooner.
ChatInfoPage *makePage(AppState &state, const Chat &chat, const QString &key, QWidget *parent) {
    if (key == "materials"_L1) return new MaterialsPage(state, chat, parent);
    if (key == "members"_L1) return new MembersView(state, chat, false, parent);
    if (key == "admins"_L1) return new MembersView(state, chat, true, parent);
    if (key == "banned"_L1) return new BannedView(state, chat, parent);
    // makeAdminPage is asked by key and answers null for a key it does not serve, which lets the
    // tests below go on. A key it does serve never reaches them.
    if (ChatInfoPage *admin = chatadmin::makeAdminPage(state, chat, key, parent)) return admin;
    if (key == "chatSettings"_L1) return new chatadmin::ChatSettingsView(state, chat, parent);
    if (key == "editInfo"_L1) return new chatadmin::EditInfoView(state, chat, parent);
    if (key == "invites"_L1) return new chatadmin::InviteLinksView(state, chat, parent);
    if (key == "recent"_L1) return new chatadmin::RecentActionsView(state, chat, parent);
    if (key == "stats"_L1) return new chatadmin::ChannelStatisticsView(state, chat, parent);
    if (standInPages().contains(key)) return new StandInPage(state, chat, key, parent);
    // "info" has no test of its own: it lands here together with any key that nothing above took.
    return new InfoView(state, chat, parent);
}

}  // namespace chatinfo
