/*
 * Makes the zero-height widgets that InfoView places for the gift strip and the wallet button.
 * Each factory call first appends an entry to the shared state's list, so a column that is built
 * twice leaves two entries.
 */
#include "features/modals/chat_info/chat_info_standins.h"

#include "features/modals/chat_info/chat_info_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/kit_style.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace chatinfo {

namespace {

class Invisible : public QWidget {
public:
    Invisible(const char *name, QWidget *parent)
        : QWidget(parent) {
        setObjectName(QLatin1String(name));
        // Lets pointer events through to whatever lies beneath, even if a layout gives the widget
        // an area.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(0);
    }
};

}  // namespace

// For chat id 7 named News, InfoView passes the key "channel:7" and the entry reads
// "ProfileGifts:channel:7|News".
QWidget *makeProfileGifts(AppState &state, const QString &ownerKey, const QString &name, QWidget *parent) {
    state.standInCalls.append(u"ProfileGifts:"_s + ownerKey + u'|' + name);
    return new Invisible("ProfileGifts", parent);
}

QWidget *makeChannelWalletButton(AppState &state, const QString &chatId, QWidget *parent) {
    state.standInCalls.append(u"ChannelWalletButton:"_s + chatId);
    return new Invisible("ChannelWalletButton", parent);
}

}  // namespace chatinfo
