// Gallery views of the phone layout: the shell on its chats tab, with the home search open, with
// the conversation layer dragged half way and under a morph, the tab bar on each tab with badges,
// the guild member sheet, the phone kit's parts, and the phone home (its list, archive entry,
// placeholder, empty text, an open swipe row, the compose menu, the chat peek and the search),
// each in both themes.

#include "gallery.h"
#include "gallery_chats.h"

#include "src/features/mobile/chat_peek.h"
#include "src/features/mobile/mobile_home.h"
#include "src/features/mobile/mobile_kit.h"
#include "src/features/mobile/mobile_search.h"
#include "src/features/mobile/swipe_actions.h"
#include "src/features/mobile/mobile_member_sheet.h"
#include "src/features/mobile/mobile_shell.h"
#include "src/features/mobile/mobile_tab_bar.h"
#include "src/features/mobile/press_scale.h"
#include "src/state/app_state.h"
#include "src/state/guild_state.h"
#include "src/state/typing_state.h"
#include "src/widgets/root_overlay.h"
#include "src/widgets/swipe_controller.h"
#include "src/widgets/virtual_list.h"
#include "src/util/text_style.h"
#include "src/widgets/spring.h"
#include "src/widgets/svg_icon.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QVBoxLayout>

// The shell's friend here: puts the conversation layer and the morph where a picture shows them.
struct MobileShellTestAccess {
    // Marks the chat open before moving its layer, so the position and the layer sync both work on
    // an open conversation. The value is the layer's position; the drag picture passes 0.5 for
    // half way.
    static void putChat(MobileShell &s, double value) {
        s._chatOpen = true;
        s._putChat(value);
        s._syncLayers();
    }
    // Takes the painter for the shell's current generation and runs it at once, so a single frame
    // can be drawn without starting a flight.
    static void paintMorph(MobileShell &s, QPainter &p, double t, const QRectF &rect) {
        s._morphPainter(s._morphGeneration)(p, t, rect);
    }
};

namespace phone_views {

namespace {

const char *suffix(AppTheme theme) { return theme == AppTheme::dark ? "dark" : "light"; }

// Adds a preview text and an unread count to the shared builder of the same name, which is why the
// call inside is qualified.
Chat demoChat(const char *id, const char *name, const char *av, const char *initials, qint64 unread,
              const char *kind = "") {
    Chat c = gallery::demoChat(id, name, av, initials, kind);
    c.prev = QStringLiteral("До встречи завтра");
    c.unread = unread;
    return c;
}

// The state becomes a child of the owner and is deleted with it. Later helpers reach the chats by
// position, so the order matters: 0 mira, 1 oleg, 2 team, 3 news, 4 lev. The unread total is 5
// plus extraUnread, which is added to oleg alone.
AppState *seededState(QObject *owner, AppTheme theme, qint64 extraUnread = 0) {
    auto *state = new AppState(owner);
    state->settings.reduceMotion = true;
    state->appearance.theme = theme;
    // Without this the home would show its placeholder; the skeleton view switches it off for that
    // purpose.
    state->sync.chatsLoaded = true;
    state->chats = {
        demoChat("mira", "Мира Соколова", "linear-gradient(135deg,#FF9F0A,#FF375F)", "МС", 2),
        demoChat("oleg", "Олег Петров", "linear-gradient(135deg,#30B0C7,#0A84FF)", "ОП", 3 + extraUnread),
        demoChat("team", "Команда дизайна", "linear-gradient(135deg,#34C759,#30B0C7)", "КД", 0, "group"),
        demoChat("news", "Вестник", "linear-gradient(135deg,#BF5AF2,#5E5CE6)", "В", 0, "channel"),
        demoChat("lev", "Лев Орлов", "linear-gradient(135deg,#FFD60A,#FF9F0A)", "ЛО", 0),
    };
    // Announces the list that was assigned directly above. Helpers that edit chats afterwards have
    // to do the same.
    state->_bumpChats();
    return state;
}

// Shows the plain shell when search is false and chatAt is empty. Otherwise the shell is built
// first and then changed, as both changes need it to exist.
QWidget *shellView(AppTheme theme, bool search, std::optional<double> chatAt) {
    auto *host = new QWidget;
    host->resize(420, 820);
    AppState *state = seededState(host, theme);
    auto *shell = new MobileShell(*state, false, host);
    shell->setGeometry(host->rect());
    if (search) {
        shell->host().openSearch();
        // The shell may have no tab bar, hence the check; the update asks for a repaint in the
        // search state.
        if (QWidget *bar = shell->tabBar()) bar->update();
    }
    if (chatAt) {
        // The state opens the chat first, so the layer placed on the next line has a conversation
        // to show.
        state->openChatWith(QStringLiteral("mira"), false);
        MobileShellTestAccess::putChat(*shell, *chatAt);
    }
    QCoreApplication::processEvents();
    return host;
}

// The shell with the chat in place and the morph's box drawn over it at t = 0.4, as the flight
// from a preview card draws it.
class MorphPicture : public QWidget {
public:
    // The chat is opened before the shell is built, unlike in shellView(), so the shell starts
    // with it. The overlay comes last and is raised, which puts the morph's box above everything
    // the shell draws.
    explicit MorphPicture(AppTheme theme) {
        resize(420, 820);
        AppState *state = seededState(this, theme);
        state->openChatWith(QStringLiteral("mira"), false);
        _shell = new MobileShell(*state, true, this);
        _shell->setGeometry(rect());
        _overlay = new Overlay(*this);
        _overlay->setGeometry(rect());
        _overlay->raise();
    }

private:
    // Draws through the owner's shell. It is a child of that owner, so the reference cannot
    // outlive it, and it is created only after the shell pointer is set.
    class Overlay : public QWidget {
    public:
        explicit Overlay(MorphPicture &owner)
            : QWidget(&owner),
              _owner(owner) {
            // Lets mouse events through to the shell beneath.
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent *) override {
            const double t = 0.4;
            const QRectF from(24, 180, 372, 300), to(rect());
            // Each side moves in a straight line from the card to the full area. With t = 0.4 in a
            // 420 by 820 picture, left is 14.4, top is 108, width is 372 + 48 * 0.4 = 391.2 and
            // height is 300 + 520 * 0.4 = 508.
            const QRectF box(from.left() + (to.left() - from.left()) * t, from.top() + (to.top() - from.top()) * t,
                             from.width() + (to.width() - from.width()) * t,
                             from.height() + (to.height() - from.height()) * t);
            QPainter p(this);
            MobileShellTestAccess::paintMorph(*_owner._shell, p, t, box);
        }

    private:
        MorphPicture &_owner;
    };
    MobileShell *_shell;
    Overlay *_overlay;
};

QWidget *tabBarView(AppTheme theme) {
    auto *host = new QWidget;
    // Four bars of 84 each make 336, the height this view is registered with; a further row has to
    // change both.
    host->resize(420, 4 * 84);
    AppState *state = seededState(host, theme);      // 5 unread on the chats tab
    AppState *busy = seededState(host, theme, 200);  // 205: "99+"
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    struct Row {
        AppState *state;
        MobileTab tab;
        bool searching;
    } const rows[] = {{state, MobileTab::chats, false},
                      {busy, MobileTab::servers, false},
                      {state, MobileTab::profile, false},
                      {state, MobileTab::chats, true}};
    // One bar for each row of the table, all independent of each other. The first and last share a
    // state and a tab and differ only in the search flag.
    for (const Row &row : rows) {
        auto *bar = new MobileTabBar(*row.state, row.tab, row.searching, {}, host);
        bar->setFixedHeight(84);
        // Runs the spring far ahead, so the lens is drawn at rest instead of at the start of its
        // movement.
        bar->lens().spring().stepTo(100000);
        column->addWidget(bar);
    }
    // A plain widget paints its Window colour only with this flag set, so the flag and the palette
    // are both needed to put the phone background behind the bars.
    host->setAutoFillBackground(true);
    QPalette palette = host->palette();
    palette.setColor(QPalette::Window, mobileBackground(*state->tokens()));
    host->setPalette(palette);
    return host;
}

QWidget *memberSheetView(AppTheme theme) {
    auto *host = new QWidget;
    host->resize(420, 820);
    AppState *state = seededState(host, theme);
    // The guild and the open flag are set before the sheet is built, because it is created
    // directly here and no shell opens it.
    state->guilds().activeGuildId = QStringLiteral("g1");
    state->guilds().membersSheetOpen = true;
    auto *sheet = new MobileMemberSheet(*state, host);
    sheet->setGeometry(host->rect());
    return host;
}

// The kit's parts on the shell's background: an app bar, plates, tap fills (one pressed), a
// press scale and a bottom sheet half way up.
class KitPicture : public QWidget {
public:
    // Places the parts by hand in two columns that fill the width: 16 + 190 + 8 + 190 + 16 = 420.
    // A wider part in the left column would run into the right one.
    explicit KitPicture(AppTheme theme) {
        resize(420, 820);
        _state = seededState(this, theme);
        const ThemeTokens &t = *_state->tokens();
        const MobileTokens m(t);
        auto *bar = new MobileAppBar(
            t, 0, [] {}, QStringLiteral("Чаты"), this);
        bar->setGeometry(0, 0, width(), bar->sizeHint().height());
        // The labels are made without a parent and belong to whichever part they are handed to.
        // The lambda captures by reference, so it must not be kept beyond the constructor.
        const auto label = [&](const QString &text, const QColor &color) {
            auto *l = new QLabel(text);
            l->setTextFormat(Qt::PlainText);
            l->setFont(mts(color, {.size = 15, .weight = 600}).font());
            // Only the font is taken from the text style, so the colour has to be set through the
            // palette.
            QPalette palette = l->palette();
            palette.setColor(QPalette::WindowText, color);
            l->setPalette(palette);
            l->setAlignment(Qt::AlignCenter);
            return l;
        };
        auto *card = new MGlass(label(QStringLiteral("mCardBg"), t.text),
                                {.color = m.mCardBg, .radius = 18, .border = t.border}, this);
        card->setGeometry(16, 80, 190, 64);
        auto *input = new MGlass(label(QStringLiteral("mInputBg"), t.dim), {.color = m.mInputBg, .radius = 14}, this);
        input->setGeometry(214, 80, 190, 64);
        auto *lens = new MGlass(label(QStringLiteral("mLensBg"), t.text),
                                {.color = m.mLensBg, .radius = 22, .border = m.mLensBord}, this);
        lens->setGeometry(16, 156, 190, 48);
        auto *soft =
            new MGlass(label(QStringLiteral("mAccentSoft"), t.text), {.color = m.mAccentSoft, .radius = 14}, this);
        soft->setGeometry(214, 156, 190, 48);
        // The fill gets its size from its options, so it is only moved, while the plates above are
        // given a full geometry.
        auto *fill = new TapFill(label(QStringLiteral("TapFill"), t.text),
                                 {.fill = m.mHover, .radius = 12, .width = 190, .height = 48}, this);
        fill->move(16, 216);
        auto *pressed = new TapFill(label(QStringLiteral("pressed"), t.text),
                                    {.fill = m.mHover, .radius = 12, .width = 190, .height = 48}, this);
        pressed->move(214, 216);
        // Kept for showEvent(), which presses this fill. The QPointer turns null if the fill is
        // deleted, and the check there relies on it.
        _pressed = pressed;
        auto *press = new PressScale(new MGlass(label(QStringLiteral("PressScale 0.97"), t.text),
                                                {.color = m.mCardBg, .radius = 16, .border = t.border}),
                                     {}, 0.97, this);
        press->setGeometry(16, 276, 388, 56);
        auto *content = label(QStringLiteral("MobileSheet"), t.text);
        content->setFixedHeight(260);
        auto *sheet = new MobileSheet(t, {}, content, 0, 22, this);
        // The sheet gets the lower 460 of the picture, from 360 to the bottom edge, so it covers
        // none of the parts above.
        sheet->setGeometry(0, 360, width(), height() - 360);
        // Set directly, so the picture does not depend on an entrance animation.
        sheet->setProgress(0.8);
    }

protected:
    void showEvent(QShowEvent *) override {
        // A pressed fill: the press shows from tap down until the tap ends.
        if (_pressed) {
            // sendEvent() delivers before it returns, so an event on the stack is enough. No
            // release follows, which keeps the fill pressed, and the point lies inside its 190 by
            // 48 area.
            QMouseEvent down(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                             {});
            QCoreApplication::sendEvent(_pressed, &down);
        }
    }
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), mobileBackground(*_state->tokens())); }

private:
    AppState *_state;
    QPointer<QWidget> _pressed;
};

// The phone home over a seeded state, arranged by `before` ahead of its build and by `after` on
// the home itself.
QWidget *homeView(AppTheme theme, std::function<void(AppState &)> before,
                  std::function<void(MobileHome &)> after = {}) {
    auto *host = new QWidget;
    host->resize(420, 820);
    AppState *state = seededState(host, theme);
    // Runs ahead of the home, so that the first build already sees the changed state.
    if (before) before(*state);
    auto *home = new MobileHome(*state, host);
    home->setGeometry(host->rect());
    home->show();
    // Lets the home build and lay out its rows before `after` opens menus or drags them.
    QCoreApplication::processEvents();
    if (after) after(*home);
    QCoreApplication::processEvents();
    return host;
}

// The home's list with pinned, unread, muted, draft and typing rows.
void richChats(AppState &s) {
    // The positions are those of seededState(): mira and team are pinned, oleg is muted, news is
    // unread and lev is online with the last message his reader's own.
    s.chats[0].pin = true;
    s.chats[2].pin = true;
    s.chats[1].mute = true;
    s.chats[3].unread = 12;
    s.chats[4].online = true;
    s.chats[4].lastOut = true;
    // Drafts are looked up by chat id, not by position, so this must stay the id of the row meant
    // to show one.
    s.openChat.drafts.insert(QStringLiteral("lev"), QStringLiteral("Завтра в десять?"));
    s._bumpChats();
    // Typing is kept apart from the chat list and is recorded by chat id, here for the group.
    s.typing().record(QStringLiteral("team"), QStringLiteral("Аня"), QString());
}

// The flag on the chat and the set of archived ids must describe the same chat: position 3 is
// "news". Changing one alone would leave the two in conflict.
void archived(AppState &s) {
    s.chats[3].archived = true;
    s.chatList.archivedIds.insert(QStringLiteral("news"));
    s._bumpChats();
}

// The id must be one of the seeded chats, since the row looked up for it is dereferenced. It is
// kept as a bare pointer until the home is built, which is fine for the string literals passed
// here.
QWidget *peekView(AppTheme theme, const char *chatId) {
    return homeView(
        theme,
        [](AppState &s) {
            richChats(s);
            s.chats[2].ownerId = QStringLiteral("me");
            Message m;
            m.id = QStringLiteral("m1");
            m.text = QStringLiteral("Макеты готовы, смотрим в пятницу");
            m.time = QStringLiteral("12:40");
            // Copied from the first message, so the time is the same; only the id, the side and
            // the text change.
            Message n = m;
            n.id = QStringLiteral("m2");
            n.out = true;
            n.text = QStringLiteral("Отлично, спасибо!");
            // Only the group gets messages, so a peek at "mira" opens on a chat with none.
            s.msgs.insert(QStringLiteral("team"), {m, n});
        },
        [chatId](MobileHome &home) {
            // The state is taken from the home, because the two callbacks share nothing else.
            AppState &s = home.chats()->state();
            // The cast gives access to settle(), which brings the peek to rest for the picture. If
            // no peek comes back, the cast gives null and the step is skipped.
            if (auto *peek = dynamic_cast<ChatPeek *>(
                    showMobileChatPeek(s, &home, *s._chatListRow(QString::fromLatin1(chatId)), {})))
                peek->settle();
        });
}

// Runs during static initialization; the value itself carries nothing.
const bool kPhoneViewsAdded = [] {
    for (AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        const QString s = QString::fromLatin1(suffix(theme));
        // The name suffix is captured by reference and used up at once, but the builders are
        // stored and run later, so they copy the theme. The size is passed in because the tab bar
        // picture is shorter than the rest.
        const auto add = [&s](const char *name, QSize size, std::function<QWidget *()> make) {
            Gallery::add({QStringLiteral("%1_%2").arg(QLatin1String(name), s), size, std::move(make)});
        };
        add("phone_shell_chats", {420, 820}, [theme] { return shellView(theme, false, std::nullopt); });
        add("phone_shell_search", {420, 820}, [theme] { return shellView(theme, true, std::nullopt); });
        add("phone_shell_chat_drag", {420, 820}, [theme] { return shellView(theme, false, 0.5); });
        add("phone_shell_morph", {420, 820}, [theme] { return new MorphPicture(theme); });
        add("phone_tab_bar", {420, 336}, [theme] { return tabBarView(theme); });
        add("phone_member_sheet", {420, 820}, [theme] { return memberSheetView(theme); });
        add("phone_kit", {420, 820}, [theme] { return new KitPicture(theme); });
        add("phone_home", {420, 820}, [theme] { return homeView(theme, richChats); });
        add("phone_home_archive", {420, 820}, [theme] {
            return homeView(theme, [](AppState &s) {
                // Gives "news" 12 unread messages before it is archived, so the archive entry has
                // a count to show.
                richChats(s);
                archived(s);
            });
        });
        add("phone_home_archive_folded", {420, 820}, [theme] {
            return homeView(theme, [](AppState &s) {
                archived(s);
                // Folding is a setting and leaves the archived chat itself as it is.
                s.settings.archiveCollapsed = true;
            });
        });
        add("phone_home_archive_view", {420, 820}, [theme] {
            return homeView(theme, [](AppState &s) {
                archived(s);
                s.chatList.archivedView = true;
            });
        });
        add("phone_home_skeleton", {420, 820}, [theme] {
            return homeView(theme, [](AppState &s) {
                s.chats = {};
                s._bumpChats();
                // An empty list that is not yet loaded gives the placeholder. The empty view below
                // clears the list in the same way but leaves it loaded, and so gets the empty
                // text.
                s.sync.chatsLoaded = false;
            });
        });
        add("phone_home_empty", {420, 820}, [theme] {
            return homeView(theme, [](AppState &s) {
                s.chats = {};
                s._bumpChats();
            });
        });
        add("phone_row_swipe_open", {420, 820}, [theme] {
            return homeView(theme, richChats, [](MobileHome &home) {
                // The key is "sw_" followed by the chat id. The same key must go to the controller
                // and to the drag, or the two would refer to different rows.
                home.chats()->swipe().open(QStringLiteral("sw_oleg"));
                SwipeActions &swipes = home.chats()->list()->swipes();
                swipes.dragStart(QStringLiteral("sw_oleg"));
                swipes.dragUpdate(-152);
                // Ends the drag with no further push, so the outcome rests on the distance already
                // covered.
                swipes.dragEnd(0);
            });
        });
        add("phone_compose_menu", {420, 820}, [theme] {
            // A new home starts with the menu closed, so one toggle opens it.
            return homeView(theme, richChats, [](MobileHome &home) { home.chats()->toggleComposeMenu(); });
        });
        add("phone_chat_peek", {420, 820}, [theme] { return peekView(theme, "mira"); });
        add("phone_chat_peek_group", {420, 820}, [theme] { return peekView(theme, "team"); });
        add("phone_search_recent", {420, 820}, [theme] {
            return homeView(
                theme,
                [](AppState &s) {
                    // Recents are pushed before the home is built; the search is opened afterwards
                    // on the live home.
                    s.pushRecent(QStringLiteral("mira"));
                    s.pushRecent(QStringLiteral("news"));
                },
                [](MobileHome &home) { home.setNav(MobileTab::chats, true); });
        });
        add("phone_search_results", {420, 820}, [theme] {
            // Of the seeded names only "Мира Соколова" contains this text, in another letter case.
            // The query is set in the state first, so the search opens with it in place.
            return homeView(
                theme, [](AppState &s) { s.setChatSearch(QStringLiteral("мир")); },
                [](MobileHome &home) { home.setNav(MobileTab::chats, true); });
        });
    }
    return true;
}();

}  // namespace

}  // namespace phone_views
